// SPDX-License-Identifier: MIT
// What pelmora-report does once its command line is read.

#ifndef PELMORA_CLI_REPORT_COMMAND_H_
#define PELMORA_CLI_REPORT_COMMAND_H_

#include <string>

#include "command_line.h"

namespace cli {

// Reads the log and the page of "options" and writes the chosen output to
// standard output, then the statistics line to standard error. Throws
// core::Failure, also when standard output cannot be written.
void run_report(const Options& options);

// The line pelmora-report prints for a failure with "message". The core names
// a path that is no regular file by the path alone, which on a terminal reads
// like a stray echo, so the reason from the file system joins it here:
// "pelmora-report: <path>: is a directory".
std::string failure_line(const std::string& message, const Options& options);

}  // namespace cli

#endif  // PELMORA_CLI_REPORT_COMMAND_H_
