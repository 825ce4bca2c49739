// SPDX-License-Identifier: MIT
// -o FILE: an output written as the shell's ">" writes it, except that a
// regular file is replaced whole or not at all, so that a failed run never
// leaves an operator's working file empty or cut short.

#ifndef PELMORA_CLI_OUTPUT_FILE_H_
#define PELMORA_CLI_OUTPUT_FILE_H_

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Throws core::Failure("<path>: is also an input") when "path" names the
// same file (device and inode, through any links) as one of "input_paths"
// or, with "standard_input", as standard input. To be called before any
// input is read.
void check_not_an_input(const std::string& path,
                        const std::vector<std::string>& input_paths,
                        bool standard_input);

// Writes "text" to "path":
// - the file standard output or standard error writes to (/dev/stdout,
//   ">> r.txt" and -o r.txt) is written as that stream;
// - a file that is no regular file (a terminal, a FIFO, a device) is opened
//   and written, as ">" would;
// - a regular file, new or old, is written as a new file beside it (beside
//   the file its symbolic links end at, dangling or not, so that links stay
//   links), with the old file's mode and, where the user may set them, its
//   owner and group, or the mode the umask gives, then renamed over it. An
//   old file the user may not write is refused, as ">" refuses it. SIGINT,
//   SIGTERM and SIGHUP remove the new file before the program ends.
// On any failure a regular "path" is as it was and
// core::Failure("<path>: <reason>") is thrown.
void write_output_file(const std::string& path, std::string_view text);

}  // namespace cli

#endif  // PELMORA_CLI_OUTPUT_FILE_H_
