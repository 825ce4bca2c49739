// SPDX-License-Identifier: MIT

#include "base/name_index.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(NameIndex, FindsEachNameAddedAndAddsEachNewOneAtItsIndex) {
  // Enough names that some share the top 32 bits of their hash, and the
  // table grows many times; names a byte apart, and the empty name.
  std::vector<std::string> names = {"", "a", "b", "ab", "ba", "a,b"};
  for (int i = 0; i < 300000; ++i)
    names.push_back("reader" + std::to_string(i));
  NameIndex index;
  std::vector<std::string> list;
  const auto name_of = [&list](uint32_t i) -> std::string_view {
    return list[i];
  };
  for (const std::string& name : names) {
    const auto [at, added] =
        index.find_or_add(name, static_cast<uint32_t>(list.size()), name_of);
    ASSERT_TRUE(added) << name;
    ASSERT_EQ(at, list.size()) << name;
    list.push_back(name);
  }
  for (uint32_t i = 0; i < names.size(); ++i) {
    const auto [at, added] = index.find_or_add(names[i], 7, name_of);
    ASSERT_FALSE(added) << names[i];
    ASSERT_EQ(at, i) << names[i];
  }
  EXPECT_TRUE(index.find_or_add("reader300000", 9, name_of).second);
}

}  // namespace
}  // namespace core
