// SPDX-License-Identifier: MIT

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "log/entries.h"
#include "page/ca_systems.h"
#include "processing.h"
#include "test_util.h"

namespace core {
namespace {

// Tests how a reader's channel is picked when several channels share a SID, and how CAIDs and page
// wording map to CA systems. The two helpers build small channel pages by hand, and most tests
// pass such a page with each reader's SIDs and CAIDs to ReaderChannels, then ask it for names. Two
// tests go through recorded entries instead, so that the choice of CAID and the detection of
// shared SIDs are covered as well. A row built without CA systems counts as free to air.
ChannelRow row(std::string name, std::vector<std::string> ca_systems,
               std::vector<std::string> packages, std::string transponder) {
  ChannelRow r;
  r.name = std::move(name);
  r.ca_systems = std::move(ca_systems);
  r.free_to_air = r.ca_systems.empty();
  r.packages = std::move(packages);
  r.transponder = std::move(transponder);
  return r;
}

// The map gets the last row's name for each SID, so a lookup that falls back to the map yields the
// last channel listed. Each SID needs at least one row.
ChannelPage page_of(ChannelRows rows) {
  ChannelPage page{{}, PageLayout::kKingOfSat, 0, std::move(rows), {}};
  for (const auto& [sid, sid_rows] : page.rows) {
    page.sid_map[std::to_string(sid)] = sid_rows.back().name;
  }
  return page;
}

// SID 1 shared by four channels on three transponders; SIDs 2 and 3 of one
// channel each, for the votes.
const ChannelPage& shared_page() {
  // Static because ReaderChannels keeps pointers to the page's map and rows, so the page must
  // outlive every object built from it.
  static const ChannelPage page = page_of({
      {1,
       {row("Antena 1", {"Conax"}, {"Freesat"}, "11131 V"),
        row("TVR 1", {"Conax"}, {"SRTV"}, "11512 V"),
        row("Pink Plus", {"Irdeto 2", "VideoGuard"}, {"Total TV"}, "11177 V"),
        row("Al Jazeera", {}, {}, "11304 H")}},
      {2, {row("Happy", {"Conax"}, {"Freesat"}, "11131 V")}},
      // On Antena 1's transponder, so that only a package counted twice
      // outvotes SID 2.
      {3, {row("TVR 2", {"Conax"}, {"SRTV", "SRTV"}, "11131 V")}},
      {4, {row("Kanal D", {"BISS"}, {}, "12564 V")}},
  });
  return page;
}

// Votes compare in order: package, then transponder, from SIDs with one row, then the same two
// from shared SIDs. With SIDs 2 and 3, Freesat and SRTV have one vote each and 11131 V has two, so
// Antena 1 scores {1,2,1,1} against {1,0,1,1} for TVR 1. Were the repeated SRTV counted twice, TVR
// 1 would lead with 2. With SID 3 alone, TVR 1 wins on its package although the transponder vote
// goes to Antena 1.
TEST(ReaderChannels, TheCaidsSystemThenThePackagesThenTheLaterRow) {
  const struct {
    const char* why;
    uint16_t caid;
    std::vector<uint16_t> other_sids;  // the reader's, besides SID 1
    const char* channel;
  } cases[] = {
      {"one row of the CAID's system", 0x0604, {}, "Pink Plus"},
      {"the package most of the reader's SIDs share", 0x0B00, {2}, "Antena 1"},
      {"the other package", 0x0B00, {3}, "TVR 1"},
      {"a package named twice is one SID's vote", 0x0B00, {2, 3}, "Antena 1"},
      {"a tie: the later row", 0x0B00, {}, "TVR 1"},
      {"no row of its system: the encrypted rows, by package",
       0x1843,
       {2},
       "Antena 1"},
      {"no system known: the encrypted rows", 0x0000, {}, "Pink Plus"},
      {"a SID without votes counts for nothing", 0x0B00, {4}, "TVR 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // SID 1 belongs to the reader too, but its own candidates each gain one shared vote from it,
    // so it tips no case.
    std::vector<uint16_t> sids{1};
    sids.insert(sids.end(), c.other_sids.begin(), c.other_sids.end());
    const ReaderChannels channels(shared_page(), {sids},
                                  {{pair_key(0, 1), c.caid}});
    EXPECT_EQ(channels.channel(0, 1), c.channel);
    // A SID of one channel keeps it, and so does a pair not chosen for.
    EXPECT_EQ(channels.channel(0, 2), "Happy");
    // Reader 1 has no CAID recorded for SID 1, so the name comes from the map, which holds the
    // last row.
    EXPECT_EQ(channels.channel(1, 1), "Al Jazeera");
  }
}

TEST(ReaderChannels, TransponderVotesWhereNoPackageDecides) {
  const ChannelPage page = page_of({
      {1,
       {row("Unire TV", {"PowerVu"}, {}, "12654 H"),
        row("Prima TV", {"PowerVu"}, {}, "12643 V")}},
      {2, {row("Unire Blu", {"PowerVu"}, {}, "12654 H")}},
      {3, {row("Boomerang", {"Conax"}, {"Freesat"}, "12643 V")}},
  });
  // SID 2 gives 12654 H one vote, enough for the earlier row to beat the later one, which would
  // win a tie.
  const ReaderChannels by_transponder(page, {{1, 2}},
                                      {{pair_key(0, 1), 0x0E00}});
  EXPECT_EQ(by_transponder.channel(0, 1), "Unire TV");
  // SID 3 votes for Freesat, which neither candidate carries, and for 12643 V, which is Prima TV's
  // transponder.
  const ReaderChannels later(page, {{1, 3}}, {{pair_key(0, 1), 0x0E00}});
  EXPECT_EQ(later.channel(0, 1), "Prima TV");
}

TEST(ReaderChannels, ReadersOfSharedSidsVoteWhereNoneHasOneRow) {
  // Every SID of both packages is shared: what the candidates of the
  // reader's other SIDs have in common decides.
  const ChannelPage page = page_of({
      {1,
       {row("Italia Uno", {"Nagravision 3"}, {"Mediaset"}, "11919 V"),
        row("MTV Live", {"Nagravision 3"}, {"Polsat"}, "12015 H")}},
      {2,
       {row("Canale 5", {"Nagravision 3"}, {"Mediaset"}, "11919 V"),
        row("MTV Music", {"Nagravision 3"}, {"Polsat"}, "12015 H")}},
      {4,
       {row("Iris", {"Nagravision 3"}, {"Mediaset"}, "11919 V"),
        row("Sport", {"FTA"}, {"Other"}, "10000 H")}},
  });
  const PairCaids caids{{pair_key(0, 1), 0x1843},
                        {pair_key(0, 2), 0x1843},
                        {pair_key(0, 4), 0x1843}};
  // SID 4 adds only Iris, the one row of the CAID's system, so Mediaset has three shared votes and
  // Polsat two. Without SID 4 the packages would tie at two and the later rows, MTV Live and MTV
  // Music, would win.
  const ReaderChannels channels(page, {{1, 2, 4}}, caids);
  EXPECT_EQ(channels.channel(0, 1), "Italia Uno");
  EXPECT_EQ(channels.channel(0, 2), "Canale 5");
}

TEST(ReaderChannels, ServiceFileNamesEachCaidByThePairsAskedUnderIt) {
  // Reader 0 has SID 2 to vote for Freesat; readers 1 and 2 have no SID besides the shared one.
  const ReaderChannels channels(shared_page(), {{1, 2}, {1}, {1}},
                                {{pair_key(0, 1), 0x0B00},
                                 {pair_key(1, 1), 0x0B00},
                                 {pair_key(2, 1), 0x0604}});
  // Two pairs under 0B00 chose Antena 1 and TVR 1: the later on a tie.
  EXPECT_EQ(channels.channel(0, 1), "Antena 1");
  EXPECT_EQ(channels.channel(1, 1), "TVR 1");
  EXPECT_EQ(channels.channel_for_ca(1, 0x0B00), "TVR 1");
  EXPECT_EQ(channels.channel_for_ca(1, 0x0604), "Pink Plus");
  // No pair asked under it: by its system alone.
  EXPECT_EQ(channels.channel_for_ca(1, 0x0963), "Pink Plus");
  // SID 4 has a single row, so its name comes straight from the map and the CAID plays no part.
  EXPECT_EQ(channels.channel_for_ca(4, 0x2600), "Kanal D");
}

TEST(ReaderChannels, EntriesAskUnderTheirMostFrequentCaid) {
  Entries entries;
  EntriesWriter writer(entries);
  // The lower CAID is also the first one added here; the second reader shows that frequency
  // outweighs both, since 0B00 comes first there but 0604 comes twice.
  for (const uint16_t caid : {0x0604, 0x0B00, 0x0B00, 0x0604}) {
    writer.add(1, "even", caid);  // two each: the lower
  }
  for (const uint16_t caid : {0x0B00, 0x0604, 0x0604}) {
    writer.add(1, "more", caid);
  }
  writer.add(2, "more", 0x0B00);
  EXPECT_THAT(
      entries.most_asked_caids(SidSet().set(1)),
      testing::UnorderedElementsAre(testing::Pair(pair_key(0, 1), 0x0604),
                                    testing::Pair(pair_key(1, 1), 0x0604)));
  // This overload finds the shared SIDs itself. Only SID 1 has rows of differing names, so only
  // its pairs get a chosen channel, and SID 2 is answered from the map.
  const ReaderChannels channels = reader_channels(shared_page(), entries);
  EXPECT_EQ(channels.channel(0, 1), "Pink Plus");
  EXPECT_EQ(channels.channel(1, 2), "Happy");
}

TEST(ReaderChannels, ASidOfOneNameIsTheMapsWhateverItsRows) {
  const ChannelPage page = page_of({
      {7,
       {row("Sky Prima Fila", {"VideoGuard"}, {"Sky"}, "11000 V"),
        row("Sky Prima Fila", {}, {}, "12000 V")}},
  });
  // Sharing is judged by name and not by the number of rows, so two rows of the same name need no
  // vote.
  EXPECT_TRUE(shared_sids(page).none());
  Entries entries;
  EntriesWriter(entries).add(7, "r", 0x0963);
  EXPECT_EQ(reader_channels(page, entries).channel(0, 7), "Sky Prima Fila");
}

// The table takes values from inside the known ranges and some just outside, such as 0x2610
// against 0x2611. The words show that letter case and a trailing version number do not matter.
TEST(CaSystems, EachCaidRangeAndTheSitesWordsForIt) {
  const struct {
    uint16_t caid;
    const char* page_word;  // "" for a CAID of no system known
  } cases[] = {
      {0x0100, "Mediaguard 3"},
      {0x01FF, "SECA"},
      {0x0500, "Viaccess 3.0"},
      {0x05FF, "viaccess"},
      {0x0604, "Irdeto 2"},
      {0x098C, "VideoGuard"},
      {0x0963, "NDS"},
      {0x0B00, "Conax"},
      {0x0D00, "Cryptoworks"},
      {0x0E00, "PowerVu"},
      {0x1010, "Tandberg"},
      {0x1702, "Betacrypt"},
      {0x1843, "Nagravision 3"},
      {0x1830, "Nagra"},
      {0x2600, "BISS"},
      {0x2610, "BISS"},
      {0x4AE0, "DRE-Crypt"},
      {0x4AE1, "DRE"},
      {0x5601, "VeriMatrix"},
      {0x5604, "Verimatrix"},
      {0x4AF8, "Cryptoguard"},
      {0x4A30, "Xcrypt"},
      {0x4ADA, "Compel"},
      {0x4AE4, "Logiways"},
      {0x0000, ""},
      {0x1011, ""},
      {0x2611, ""},
      {0x5600, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.caid);
    const std::optional<CaSystem> system = ca_system_of(c.caid);
    // Checks both directions: a CAID with a word must have a system, and one without a word must
    // have none.
    ASSERT_EQ(system.has_value(), *c.page_word != '\0');
    if (system) {
      EXPECT_TRUE(names_ca_system(c.page_word, *system));
    }
  }
  // A word of another system, or one that only starts like it, is none.
  EXPECT_FALSE(names_ca_system("Conax", *ca_system_of(0x0500)));
  // The system's name must be a whole word, not merely the start of a longer one, though spaces
  // around it are allowed.
  EXPECT_FALSE(names_ca_system("Nagravisionary", *ca_system_of(0x1843)));
  EXPECT_FALSE(names_ca_system("DREAM", *ca_system_of(0x4AE0)));
  EXPECT_TRUE(names_ca_system(" Irdeto ", *ca_system_of(0x0600)));
}

}  // namespace
}  // namespace core
