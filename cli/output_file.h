// SPDX-License-Identifier: MIT
// -o FILE: an output that replaces its file whole or not at all, so that a
// failed run never leaves an operator's working file empty or cut short.

#ifndef PELMORA_CLI_OUTPUT_FILE_H_
#define PELMORA_CLI_OUTPUT_FILE_H_

#include <string>
#include <string_view>

namespace cli {

// Writes "text" to a new file beside "path" (beside the file it links to,
// when it is a symbolic link), with the mode of the file it replaces or, for
// a new one, the mode the umask gives, then renames it over "path". On any
// failure "path" is as it was, the new file is removed, and
// core::Failure("<path>: <reason>") is thrown.
void replace_file(const std::string& path, std::string_view text);

}  // namespace cli

#endif  // PELMORA_CLI_OUTPUT_FILE_H_
