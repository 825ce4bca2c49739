// SPDX-License-Identifier: MIT
// The text rules of a saved channel page: how the file becomes the parser's
// text, which tables hold channels, and how a cell's text and a SID key are
// made. Shared by the page reader and the fuzzer's slow reference reader.

#ifndef PELMORA_CORE_PAGE_PAGE_TEXT_H_
#define PELMORA_CORE_PAGE_PAGE_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

#include <gumbo.h>

namespace core {

// The page as the parser sees it: valid UTF-8 only, LF alone ending lines,
// and two things the parser gets wrong mended before it sees them:
// - a numeric character reference above U+10FFFF, which HTML decodes to
//   U+FFFD, is written as "&#xFFFD;": gumbo wraps one of 2^31 or more
//   around to a small number (a digit, a NUL, a byte of invalid UTF-8);
// - a raw control character or noncharacter, which HTML keeps (a parse
//   error only) and gumbo turns into U+FFFD, is written as a marker of two
//   private-use characters that append_piece turns back into it.
// "valid_utf8" says "raw" is valid UTF-8 already, which spares a check.
std::string normalize_page(std::string_view raw, bool valid_utf8 = false);

// Only the content tables of the page: width exactly "720" and a border
// attribute that is absent or has no value.
bool is_channel_table(const GumboNode* table);

// "piece", as the parser gave it, with each marker of normalize_page turned
// back into its raw character: "piece" itself when it holds no marker, else
// the text kept in "restored".
std::string_view restore_raw_characters(std::string_view piece,
                                        std::string& restored);

// Appends a cell's text piece, as the parser gave it, to "text": its raw
// characters restored (see normalize_page), trimmed, with every run of
// white space that breaks a line turned into one space, so that a report
// line does not break where the page's source did.
void append_piece(std::string_view piece, std::string& text);

// The map key for a SID cell's text: a text with a hex letter is read as a
// hexadecimal number ("-0x1F" -> "-31", up to 1000 significant digits), any
// other text is the key as it stands. Nothing when it has a hex letter but
// is no such number.
std::optional<std::string> sid_key(std::string_view sid_text);

}  // namespace core

#endif  // PELMORA_CORE_PAGE_PAGE_TEXT_H_
