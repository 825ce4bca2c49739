// SPDX-License-Identifier: MIT
// The CA_system_id ranges of DVB (ETSI TS 101 162, "Allocation of
// identifiers and codes for DVB systems", the CA_system_id table), each with
// the words the channel sites write for its system.

#include "page/ca_systems.h"

#include <array>
#include <string_view>

#include "base/text.h"

namespace core {

namespace {

struct Range {
  uint16_t first, last;
  std::array<std::string_view, 3> words;  // lower case; "" for none
};

// The blocks of 256 and the smaller ranges are those ETSI TS 101 162 gives
// each vendor. The 0x4Axx block holds one or two ids a vendor; for the four
// marked "one id" the id is the one card servers are asked under for that
// system. The words are those the KingOfSat, LyngSat, SatBeams and FlySat
// pages of 2019-2020 print for each system.
constexpr std::array<Range, 17> kRanges = {{
    {0x0100, 0x01FF, {"seca", "mediaguard", ""}},    // Canal+ (SECA)
    {0x0500, 0x05FF, {"viaccess", "", ""}},          // France Telecom
    {0x0600, 0x06FF, {"irdeto", "", ""}},            // Irdeto
    {0x0900, 0x09FF, {"videoguard", "nds", ""}},     // News Datacom
    {0x0B00, 0x0BFF, {"conax", "", ""}},             // Norwegian Telekom
    {0x0D00, 0x0DFF, {"cryptoworks", "", ""}},       // Philips
    {0x0E00, 0x0EFF, {"powervu", "", ""}},           // Scientific Atlanta
    {0x1010, 0x1010, {"tandberg", "", ""}},          // Tandberg Television
    {0x1700, 0x17FF, {"betacrypt", "", ""}},         // BetaTechnik
    {0x1800, 0x18FF, {"nagravision", "nagra", ""}},  // Kudelski
    {0x2600, 0x2610, {"biss", "", ""}},    // European Broadcasting Union
    {0x4A30, 0x4A30, {"xcrypt", "", ""}},  // one id
    {0x4ADA, 0x4ADA, {"compel", "", ""}},  // one id
    {0x4AE0,
     0x4AE1,
     {"dre-crypt", "dre", "drecrypt"}},         // Digi Raum Electronics
    {0x4AE4, 0x4AE4, {"logiways", "", ""}},     // one id
    {0x4AF8, 0x4AF8, {"cryptoguard", "", ""}},  // one id
    {0x5601, 0x5604, {"verimatrix", "", ""}},   // Verimatrix
}};

bool starts_with_word(std::string_view text, std::string_view word) {
  if (word.empty() || text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (ascii_lower(text[i]) != word[i]) return false;
  }
  if (text.size() == word.size()) return true;
  const char next = ascii_lower(text[word.size()]);
  return next < 'a' || next > 'z';
}

}  // namespace

std::optional<CaSystem> ca_system_of(uint16_t caid) {
  for (size_t i = 0; i < kRanges.size(); ++i) {
    if (caid >= kRanges[i].first && caid <= kRanges[i].last) {
      return static_cast<CaSystem>(i);
    }
  }
  return std::nullopt;
}

bool names_ca_system(std::string_view text, CaSystem system) {
  text = trim(text);
  for (const std::string_view word : kRanges[system].words) {
    if (starts_with_word(text, word)) return true;
  }
  return false;
}

}  // namespace core
