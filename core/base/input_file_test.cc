// SPDX-License-Identifier: MIT
// The failure texts of the two input files: one implementation behind both,
// so one table of every kind of path for either.

#include "base/input_file.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

TEST(InputFile, FailureTextForEveryKindOfPathAndEitherFile) {
  ScopedTempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string locked = dir.write("locked.txt", "(1@2/3/0001/ by r (\n");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  struct Case {
    const char* kind;
    std::string path;
    std::string message;
  };
  std::vector<Case> cases = {
      {"missing", dir.path() + "/нет файла", dir.path() + "/нет файла"},
      {"directory", dir.path(), dir.path()},
      {"empty path", "", ""},
      {"FIFO", fifo, fifo},
      {"device", "/dev/zero", "/dev/zero"},
      {"empty device", "/dev/null", "/dev/null"},
      // A regular file whose read fails even for root.
      {"read error", "/proc/self/mem", "/proc/self/mem: Input/output error"},
  };
  if (::geteuid() != 0) {  // root reads files without permission
    cases.push_back({"no permission", locked, locked + ": Permission denied"});
  }
  const struct {
    const char* name;
    std::function<void(const std::string&)> read;
  } files[] = {
      {"log",
       [](const std::string& p) {
         parse_log_file(p, /*dreambox_mode=*/false);
       }},
      {"old layout log",
       [](const std::string& p) { parse_log_file(p, /*dreambox_mode=*/true); }},
      {"page", [](const std::string& p) { parse_html_mapping(p); }},
  };
  for (const auto& c : cases) {
    for (const auto& file : files) {
      SCOPED_TRACE(std::string(c.kind) + ", " + file.name);
      EXPECT_EQ(failure_message([&] { file.read(c.path); }), c.message);
    }
  }
}

// A log cut while it is read (copytruncate rotation) is told from one read
// to its end, grown or not, its second kilobyte read in turn or at its
// place (as threads share a read).
TEST(InputFile, ShrankOnlyWhenCutWhileRead) {
  ScopedTempDir dir;
  const std::string text(3000, 'x');
  for (const bool at_its_place : {false, true}) {
    for (const long cut_to : {-1L, 0L, 1000L, 2500L, 4000L}) {
      SCOPED_TRACE(testing::Message() << at_its_place << " " << cut_to);
      const std::string path = dir.write("log.txt", text);
      InputFile file(path);
      char buffer[1000];
      EXPECT_EQ(file.read(buffer, sizeof buffer), sizeof buffer);
      if (at_its_place) {
        ASSERT_EQ(file.position(), std::optional<uint64_t>(1000));
        EXPECT_EQ(file.read_at(buffer, sizeof buffer, 1000), sizeof buffer);
        file.skip(sizeof buffer);
      } else {
        EXPECT_EQ(file.read(buffer, sizeof buffer), sizeof buffer);
      }
      if (cut_to >= 0) {
        ASSERT_EQ(::truncate(path.c_str(), cut_to), 0);
      }
      while (file.read(buffer, sizeof buffer) > 0) {
      }
      EXPECT_EQ(file.shrank(), cut_to >= 0 && cut_to < 2000);
    }
  }
}

}  // namespace
}  // namespace core
