// SPDX-License-Identifier: MIT
// The readings of a parsed page: the 720-wide channel tables of
// parse_html_text, and the channel pages of four sites, each read by the
// structure of its own tables. A site reading claims only the tables that
// carry its site's marks together and gives their channel rows by SID.

#ifndef PELMORA_CORE_PAGE_PAGE_READINGS_H_
#define PELMORA_CORE_PAGE_PAGE_READINGS_H_

#include <vector>

#include "page/page_tables.h"
#include "processing.h"

namespace core {

// The map of parse_html_text from the page's tree.
SidMap read_channel_tables(const GumboNode* root);

// The site readings give every channel row they find.
ChannelRows read_lyngsat_page(const std::vector<const GumboNode*>& tables);
ChannelRows read_kingofsat_page(const std::vector<const GumboNode*>& tables);
ChannelRows read_flysat_page(const std::vector<const GumboNode*>& tables);
ChannelRows read_satbeams_page(const std::vector<const GumboNode*>& tables);

// Any table whose header row names a SID and a channel-name column.
ChannelRows read_headed_tables(const std::vector<const GumboNode*>& tables);

}  // namespace core

#endif  // PELMORA_CORE_PAGE_PAGE_READINGS_H_
