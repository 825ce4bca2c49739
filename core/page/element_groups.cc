// SPDX-License-Identifier: MIT
// The HTML standard's element groups, and each tag's.

#include "page/element_groups.h"

#include <cstddef>

#include "base/text.h"

namespace core {

const Groups& groups() {
  static const Groups kGroups;
  return kGroups;
}

const GroupBits& group_bits() {
  static const GroupBits kBits = [] {
    const Groups& g = groups();
    const TagSet sets[kGroupCount] = {
        g.scope,       g.button_scope, g.list_scope,
        g.table_scope, g.special,      g.special_but_address_div_p};
    GroupBits bits{};
    for (int group = 0; group < kGroupCount; ++group) {
      for (size_t tag = 0; tag < bits.size(); ++tag) {
        if (sets[group][tag]) bits[tag] |= uint8_t{1} << group;
      }
    }
    return bits;
  }();
  return kBits;
}

// The tag named at "name" (up to white space, "/" or ">").
GumboTag tag_named(std::string_view name) {
  char lower[16];
  if (name.size() > sizeof lower) return GUMBO_TAG_UNKNOWN;
  for (size_t i = 0; i < name.size(); ++i) lower[i] = ascii_lower(name[i]);
  return gumbo_tagn_enum(lower, static_cast<unsigned>(name.size()));
}

}  // namespace core
