// SPDX-License-Identifier: MIT
// The character set a saved page declares, and decoding with it.

#include "page/charset.h"

#include <algorithm>

#include "base/text.h"

namespace core {

namespace {

// Turns a saved page's raw bytes into text, or finds that they are UTF-8 already. decode_page
// looks for a byte-order mark first, then asks whether the bytes are valid UTF-8, and goes by the
// declared label last. The label comes from a plain scan for meta tags, not from an HTML parser;
// where a mark or valid UTF-8 has settled the encoding, it serves just to word the note. The
// decoders report what they cannot read through a reference, and that count goes into the note
// too.
constexpr size_t kPrescanBytes = 1024;

// Where "word" (lower case) starts in "text" at or after "from", ignoring
// case, or npos.
size_t find_ignoring_case(std::string_view text, std::string_view word,
                          size_t from = 0) {
  // The start is clamped because callers go on from at + 1, and beginning past the end would be
  // undefined. Only "text" is lowered, so a capital in "word" would never match.
  const auto found = std::search(
      text.begin() + std::min(from, text.size()), text.end(), word.begin(),
      word.end(), [](char a, char b) { return ascii_lower(a) == b; });
  return found == text.end() ? std::string_view::npos
                             : static_cast<size_t>(found - text.begin());
}

// The label after "charset" in one meta tag's text, such as
// ' charset="UTF-8"' or ' content="text/html; charset=iso-8859-1"'.
std::optional<std::string> label_in(std::string_view tag) {
  // A "charset" without "=" after it, as in content="charset", is passed over and the next one in
  // the tag is tried.
  for (size_t at = find_ignoring_case(tag, "charset");
       at != std::string_view::npos;
       at = find_ignoring_case(tag, "charset", at + 1)) {
    size_t i = at + 7;
    while (i < tag.size() && is_ascii_space(tag[i])) ++i;
    if (i == tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() &&
           (is_ascii_space(tag[i]) || tag[i] == '"' || tag[i] == '\'')) {
      ++i;
    }
    std::string label;
    for (; i < tag.size() && !is_ascii_space(tag[i]) &&
           std::string_view("\"';/>").find(tag[i]) == std::string_view::npos;
         ++i) {
      label += ascii_lower(tag[i]);
    }
    if (!label.empty()) return label;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> declared_charset(std::string_view raw) {
  const std::string_view head = raw.substr(0, kPrescanBytes);
  for (size_t at = find_ignoring_case(head, "<meta");
       at != std::string_view::npos;
       at = find_ignoring_case(head, "<meta", at + 1)) {
    const size_t end = head.find('>', at);
    // Without a ">" in the head, "end" is npos and the length stays huge, which substr cuts to
    // what is left. A ">" that is found lies at or beyond at + 5, so the subtraction cannot wrap.
    const std::string_view tag = head.substr(at + 5, end - (at + 5));
    if (std::optional<std::string> label = label_in(tag)) return label;
  }
  return std::nullopt;
}

namespace {

// "raw" in "charset"; "undecodable" counts the bytes it has no character
// for, read as U+FFFD.
std::string decode_single_byte(std::string_view raw,
                               const SingleByteCharset& charset,
                               size_t& undecodable) {
  std::string text;
  // Non-ASCII characters take two or three bytes in UTF-8, so an eighth is added: 1000 bytes
  // reserve 1125. The string still grows if that falls short.
  text.reserve(raw.size() + raw.size() / 8);
  for (char byte : raw) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80) {
      text += byte;
      continue;
    }
    const char16_t c = (*charset.upper_half)[value - 0x80];
    undecodable += c == 0xFFFD;
    append_utf8(c, text);
  }
  return text;
}

// "raw", UTF-16 after its byte-order mark; "undecodable" counts the code
// units that pair with no other (and an odd last byte), read as U+FFFD.
std::string decode_utf16(std::string_view raw, bool big_endian,
                         size_t& undecodable) {
  std::string text;
  text.reserve(raw.size());
  // Callers must make sure that i + 1 is inside "raw". The bytes go through unsigned char, since a
  // negative char would set the high bits of the result.
  const auto unit = [&](size_t i) -> char16_t {
    const auto first = static_cast<unsigned char>(raw[i]);
    const auto second = static_cast<unsigned char>(raw[i + 1]);
    return static_cast<char16_t>(big_endian ? first << 8 | second
                                            : second << 8 | first);
  };
  size_t i = 0;
  for (; i + 1 < raw.size(); i += 2) {
    const char16_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < raw.size()) {
      const char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Ten bits come from each half: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        append_utf8(0x10000 + ((char32_t{c} - 0xD800) << 10) + (low - 0xDC00),
                    text);
        i += 2;
        continue;
      }
    }
    // A high surrogate without its low one replaces just itself, and the unit after it is read
    // afresh: a, 0xD800, b gives a, U+FFFD, b.
    const bool lone_surrogate = c >= 0xD800 && c <= 0xDFFF;
    undecodable += lone_surrogate;
    append_utf8(lone_surrogate ? char32_t{0xFFFD} : char32_t{c}, text);
  }
  if (i < raw.size()) {
    ++undecodable;
    append_utf8(0xFFFD, text);
  }
  return text;
}

bool means_utf8(std::string_view label) {
  return label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8" ||
         label == "unicode11utf8" || label == "unicode20utf8" ||
         label == "x-unicode20utf8";
}

bool has_non_ascii(std::string_view raw) {
  for (char byte : raw) {
    if (static_cast<unsigned char>(byte) >= 0x80) return true;
  }
  return false;
}

// What the note says of "count" bytes (or UTF-16 "units") read as no
// character.
std::string undecodable_words(size_t count, std::string_view unit,
                              std::string_view what) {
  return std::to_string(count) + " " + std::string(unit) +
         (count == 1 ? " that could not be read is "
                     : "s that could not be read are ") +
         std::string(what);
}

}  // namespace

size_t invalid_utf8_bytes(std::string_view raw) {
  std::string valid;
  // The count relies on append_valid_utf8 dropping bytes and adding none: C3 A9 FF keeps two of
  // three, so the result is 1.
  append_valid_utf8(raw, valid);
  return raw.size() - valid.size();
}

namespace {

// "first" and "then", the parts of one note, with "; " between them.
std::string joined(std::string first, const std::string& then) {
  if (!first.empty() && !then.empty()) first += "; ";
  return first + then;
}

PageText after_utf8_mark(std::string_view raw,
                         const std::optional<std::string>& declared) {
  const std::string_view rest = raw.substr(3);
  std::string note;
  if (declared && !means_utf8(*declared)) {
    note = "read as UTF-8, as its byte-order mark says, not as the " +
           *declared + " it declares";
  }
  if (const size_t invalid = invalid_utf8_bytes(rest); invalid > 0) {
    note = joined(note, undecodable_words(invalid, "byte", "left out"));
  }
  // The invalid bytes are still in this text; the note just counts them. "as_is" is false because
  // the mark has been cut off.
  return {std::string(rest), false, "UTF-8", note};
}

PageText after_utf16_mark(std::string_view raw, bool big_endian) {
  const std::string_view encoding = big_endian ? "UTF-16BE" : "UTF-16LE";
  size_t undecodable = 0;
  std::string text = decode_utf16(raw.substr(2), big_endian, undecodable);
  // The declaration sits in the UTF-16 text, not in the bytes.
  const std::optional<std::string> declared = declared_charset(text);
  std::string note;
  // The prefix accepts utf-16le and utf-16be as well as utf-16, without comparing their byte order
  // with the mark's.
  if (declared && !declared->starts_with("utf-16")) {
    note = "read as " + std::string(encoding) +
           ", as its byte-order mark says, not as the " + *declared +
           " it declares";
  }
  if (undecodable > 0) {
    note = joined(
        note, undecodable_words(undecodable, "unit", "shown as \"\uFFFD\""));
  }
  return {std::move(text), false, encoding, note};
}

// A page without a byte-order mark that is not UTF-8.
PageText by_declaration(std::string_view raw,
                        const std::optional<std::string>& declared) {
  const SingleByteCharset* charset =
      declared ? single_byte_charset(*declared) : nullptr;
  std::string note;
  if (charset == nullptr) {
    charset = &windows_1252();
    // The null test must come first, as the other branches read *declared. A label such as
    // shift_jis, neither a single-byte set nor UTF-8, takes the last branch.
    note = !declared               ? "declares no character set and is not "
                                     "UTF-8; read as windows-1252"
           : means_utf8(*declared) ? "is not UTF-8 as it declares; read as "
                                     "windows-1252"
                                   : "declares " + *declared +
                                         ", which is not read here; read as "
                                         "windows-1252";
  }
  size_t undecodable = 0;
  std::string text = decode_single_byte(raw, *charset, undecodable);
  if (undecodable > 0) {
    note = joined(
        note, undecodable_words(undecodable, "byte", "shown as \"\uFFFD\"") +
                  " (" + std::string(charset->name) +
                  " has no character for them)");
  }
  return {std::move(text), false, charset->name, note};
}

}  // namespace

PageText decode_page(std::string_view raw) {
  // UTF-16 is settled before the raw bytes are searched for a declaration, because there a zero
  // byte stands beside each ASCII letter and "<meta" would not match.
  if (raw.starts_with("\xFF\xFE")) return after_utf16_mark(raw, false);
  if (raw.starts_with("\xFE\xFF")) return after_utf16_mark(raw, true);
  const std::optional<std::string> declared = declared_charset(raw);
  if (raw.starts_with("\xEF\xBB\xBF")) return after_utf8_mark(raw, declared);
  if (!is_valid_utf8(raw)) return by_declaration(raw, declared);
  std::string note;
  // A page of ASCII alone reads the same either way, so it gets no note; nor does a label that
  // names no single-byte set.
  if (declared && single_byte_charset(*declared) != nullptr &&
      has_non_ascii(raw)) {
    note =
        "read as UTF-8, which it is, not as the " + *declared + " it declares";
  }
  // No copy is made here, so callers must test "as_is" and not whether "text" is empty: a page
  // that is just a UTF-8 mark has empty text as well.
  return {{}, true, "UTF-8", note};
}

}  // namespace core
