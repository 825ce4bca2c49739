// SPDX-License-Identifier: MIT
// -o FILE: an output written as the shell's ">" writes it, except that a
// regular file is replaced whole or not at all, so that a failed run never
// leaves an operator's working file empty or cut short.

#ifndef PELMORA_CLI_OUTPUT_FILE_H_
#define PELMORA_CLI_OUTPUT_FILE_H_

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "processing.h"

namespace cli {

// Throws core::Failure("<path>: is also an input") when "path" names the
// same file (device and inode, through any links) as one of "input_paths"
// or, with "standard_input", as standard input. To be called before any
// input is read.
void check_not_an_input(const std::string& path,
                        const std::vector<std::string>& input_paths,
                        bool standard_input);

// Output to "path", written as it is formatted:
// - the file standard output or standard error writes to (/dev/stdout,
//   ">> r.txt" and -o r.txt) is written as that stream;
// - a file that is no regular file (a terminal, a FIFO, a device) is opened
//   and written, as ">" would;
// - a regular file, new or old, is written as a new file beside it (beside
//   the file its symbolic links end at, dangling or not, so that links stay
//   links), with the old file's mode and, where the user may set them, its
//   owner and group, or the mode the umask gives, and renamed over it by
//   commit(). An old file the user may not write is refused, as ">"
//   refuses it. The new file is removed when the output ends without
//   commit(), and when SIGINT, SIGTERM or SIGHUP ends the program.
// Any failure throws core::Failure("<path>: <reason>"), a regular "path"
// as it was.
class OutputFile : public core::OutputSink {
 public:
  explicit OutputFile(const std::string& path);
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::string_view text) override;
  // Writes out what is buffered; a regular file then replaces "path".
  void commit();

 private:
  class NewFile;
  void flush();

  std::string path_;
  FILE* stream_ = nullptr;  // for standard output or standard error
  int fd_ = -1;             // for a file written directly
  std::unique_ptr<NewFile> new_file_;
  std::string target_;  // what the new file replaces
  std::string buffer_;
};

}  // namespace cli

#endif  // PELMORA_CLI_OUTPUT_FILE_H_
