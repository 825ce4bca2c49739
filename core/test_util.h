// SPDX-License-Identifier: MIT
// Helpers shared by the core's tests: a self-cleaning temporary directory and
// the message of a Failure.

#ifndef PELMORA_CORE_TEST_UTIL_H_
#define PELMORA_CORE_TEST_UTIL_H_

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "log/pair_table.h"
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

// How a failed expectation shows a channel row.
inline void PrintTo(const ChannelRow& row, std::ostream* out) {
  const auto list = [out](const std::vector<std::string>& items) {
    *out << "{";
    for (const std::string& item : items) *out << "\"" << item << "\" ";
    *out << "}";
  };
  *out << "{\"" << row.name << "\" ";
  list(row.ca_systems);
  *out << (row.free_to_air ? " free " : " ");
  list(row.packages);
  *out << " \"" << row.transponder << "\"}";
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
  std::optional<ReaderChannels> channels;
  if (page != nullptr) channels.emplace(*page);
  std::vector<std::string> notes = write_services(
      stats, channels ? &*channels : nullptr, writer, log_name, out);
  return {std::move(out.text), std::move(notes)};
}

// A SID for each reader, scattered so that the pairs of readers 0, 1, 2 ...
// with theirs have fingerprints as good as random: those of one SID with
// readers in a row never share one.
inline uint16_t scattered_sid(uint32_t reader) {
  return static_cast<uint16_t>(uint64_t{reader} * reader * 2654435761u >> 7);
}

// Two reader indexes, the first the lower, whose pairs with their
// scattered_sid have one fingerprint in a PairTable; found by search, some
// 70,000 readers deep.
inline std::pair<uint32_t, uint32_t> readers_of_one_fingerprint() {
  std::unordered_map<uint32_t, uint32_t> reader_of;
  for (uint32_t reader = 0;; ++reader) {
    const auto [it, added] = reader_of.try_emplace(
        PairTable::fingerprint_of(reader, scattered_sid(reader)), reader);
    if (!added) return {it->second, reader};
  }
}

}  // namespace core

#endif  // PELMORA_CORE_TEST_UTIL_H_
