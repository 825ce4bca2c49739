// SPDX-License-Identifier: MIT
// The character set a saved page declares, for the pages that are not
// UTF-8: LyngSat's declare ISO-8859-1 and are Windows-1252.

#ifndef PELMORA_CORE_PAGE_CHARSET_H_
#define PELMORA_CORE_PAGE_CHARSET_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// The label of the character set that "raw" declares in a "meta charset" or
// an "http-equiv" Content-Type within its first 1024 bytes, where browsers
// look for it, in lower case: "iso-8859-1".
std::optional<std::string> declared_charset(std::string_view raw);

// The code points of bytes 0x80-0xFF in the single-byte set of "label" (in
// lower case), as browsers decode it: ISO-8859-1 and its aliases mean
// Windows-1252. Knows Windows-1250/1251/1252, ISO-8859-2/5/15 and KOI8-R;
// nullptr for any other label.
const std::array<char16_t, 128>* single_byte_upper_half(std::string_view label);

// "raw", a page that is not valid UTF-8, decoded as UTF-8 text as a browser
// decodes it when it declares one of the single-byte sets above; nothing
// otherwise.
std::optional<std::string> decode_declared_charset(std::string_view raw);

}  // namespace core

#endif  // PELMORA_CORE_PAGE_CHARSET_H_
