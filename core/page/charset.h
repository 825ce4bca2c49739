// SPDX-License-Identifier: MIT
// How a saved page's bytes become text: its byte-order mark, the character
// set it declares, or the HTML standard's default for pages that are not
// UTF-8.

#ifndef PELMORA_CORE_PAGE_CHARSET_H_
#define PELMORA_CORE_PAGE_CHARSET_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// The label of the character set that "raw" declares in a "meta charset" or
// an "http-equiv" Content-Type within its first 1024 bytes, where browsers
// look for it, in lower case: "iso-8859-1".
std::optional<std::string> declared_charset(std::string_view raw);

// One of the HTML standard's single-byte sets: the code points of bytes
// 0x80-0xFF, as browsers decode them, U+FFFD where the set has none.
struct SingleByteCharset {
  std::string_view name;  // the standard's: "windows-1252", "ISO-8859-7"
  const std::array<char16_t, 128>* upper_half;
};

// The set a label (in lower case) names, as the standard reads labels:
// "iso-8859-1" and "latin1" mean windows-1252, "iso-8859-9" windows-1254;
// nullptr for a label of no single-byte set.
const SingleByteCharset* single_byte_charset(std::string_view label);

// The set the standard reads a page in that is not UTF-8 and declares no
// set it knows.
const SingleByteCharset& windows_1252();

// A page's text, as the HTML standard's encoding sniffing has a browser read
// it, but for step 2:
// 1. a byte-order mark: UTF-8, UTF-16LE or UTF-16BE, whatever it declares;
// 2. a page that is valid UTF-8 is UTF-8, as saved pages are, whatever it
//    declares (a browser would follow a declared single-byte set);
// 3. the single-byte set it declares;
// 4. windows-1252, for a page that declares nothing, a set not read here,
//    or UTF-8 that it is not.
struct PageText {
  std::string text;  // UTF-8 but for invalid sequences after a UTF-8 mark
  bool as_is;        // "text" is empty: the page's own bytes are the text
  std::string_view encoding;  // "UTF-8", "UTF-16LE", "windows-1252", ...
  // Where the page was read other than as it declares or some bytes could
  // not be read: what was done ("is not UTF-8 as it declares; read as
  // windows-1252"). Empty otherwise.
  std::string note;
};
PageText decode_page(std::string_view raw);

// The bytes of "raw" that no valid UTF-8 sequence holds.
size_t invalid_utf8_bytes(std::string_view raw);

}  // namespace core

#endif  // PELMORA_CORE_PAGE_CHARSET_H_
