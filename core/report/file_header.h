// SPDX-License-Identifier: MIT
// The first line of a file written for the card server, which names the
// files it came from.

#ifndef PELMORA_CORE_REPORT_FILE_HEADER_H_
#define PELMORA_CORE_REPORT_FILE_HEADER_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace core {

// The card server cuts a line of its files after this many bytes and reads
// the rest as a line of its own.
constexpr size_t kServerLineLimit = 16383;

// "# {file} written by {writer} from {source}[ and {source}]: {count}
// {noun}s" ("1 {noun}" for one), every control character, line separator
// and invalid UTF-8 byte of a source's name made "?", so that no name can
// start a line of its own.
std::string file_header(std::string_view file, std::string_view writer,
                        std::initializer_list<std::string_view> sources,
                        size_t count, std::string_view noun);

// "text" with every control character (C0, DEL, C1), line or paragraph
// separator and invalid UTF-8 byte made "?".
std::string one_line(std::string_view text);

}  // namespace core

#endif  // PELMORA_CORE_REPORT_FILE_HEADER_H_
