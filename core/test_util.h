// SPDX-License-Identifier: MIT
// Helpers shared by the core's tests: a self-cleaning temporary directory and
// the message of a Failure.

#ifndef PELMORA_CORE_TEST_UTIL_H_
#define PELMORA_CORE_TEST_UTIL_H_

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "processing.h"

namespace core {

class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pelmora-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScopedTempDir() { std::filesystem::remove_all(path_); }

  // Writes "content" to "name" in the directory and returns its path.
  std::string write(const std::string& name, std::string_view content) const {
    const std::string file = (path_ / name).string();
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The message of the Failure that "call" throws; fails the test otherwise.
inline std::string failure_message(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.what();
  }
  ADD_FAILURE() << "no Failure thrown";
  return "";
}

// What write_services writes and the notes it returns.
struct ServicesFile {
  std::string text;
  std::vector<std::string> notes;
};
inline ServicesFile services_of(const AnswerStats& stats, const SidMap* page,
                                std::string_view writer,
                                std::string_view log_name) {
  StringSink out;
  std::vector<std::string> notes =
      write_services(stats, page, writer, log_name, out);
  return {std::move(out.text), std::move(notes)};
}

}  // namespace core

#endif  // PELMORA_CORE_TEST_UTIL_H_
