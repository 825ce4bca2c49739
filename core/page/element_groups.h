// SPDX-License-Identifier: MIT
// The HTML standard's groups of elements, as far as how deeply they nest
// goes: which hold nothing, which close what, which bound a scope; the
// page's nesting limit (nesting_limit.h) follows a page's tree by them.

#ifndef PELMORA_CORE_PAGE_ELEMENT_GROUPS_H_
#define PELMORA_CORE_PAGE_ELEMENT_GROUPS_H_

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include <gumbo.h>

namespace core {

using TagSet = std::bitset<GUMBO_TAG_LAST + 1>;

inline TagSet tag_set(std::initializer_list<GumboTag> tags) {
  TagSet set;
  for (GumboTag tag : tags) set.set(tag);
  return set;
}

// The standard's groups of elements, as far as depth goes.
struct Groups {
  TagSet hold_nothing =
      tag_set({GUMBO_TAG_AREA,   GUMBO_TAG_BASE,     GUMBO_TAG_BR,
               GUMBO_TAG_COL,    GUMBO_TAG_EMBED,    GUMBO_TAG_HR,
               GUMBO_TAG_IMG,    GUMBO_TAG_IMAGE,    GUMBO_TAG_INPUT,
               GUMBO_TAG_KEYGEN, GUMBO_TAG_LINK,     GUMBO_TAG_META,
               GUMBO_TAG_PARAM,  GUMBO_TAG_SOURCE,   GUMBO_TAG_TRACK,
               GUMBO_TAG_WBR,    GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,
               GUMBO_TAG_FRAME,  GUMBO_TAG_MENUITEM, GUMBO_TAG_ISINDEX});
  // The parser keeps one of each, wherever their tags stand.
  TagSet once = tag_set({GUMBO_TAG_HTML, GUMBO_TAG_HEAD, GUMBO_TAG_BODY});
  // Text up to their own end tag.
  TagSet text_only =
      tag_set({GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_XMP,
               GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES,
               GUMBO_TAG_NOSCRIPT, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE});
  TagSet scope =
      tag_set({GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML,
               GUMBO_TAG_TABLE, GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_MARQUEE,
               GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE});
  TagSet button_scope = scope | tag_set({GUMBO_TAG_BUTTON});
  TagSet list_scope = scope | tag_set({GUMBO_TAG_OL, GUMBO_TAG_UL});
  TagSet table_scope =
      tag_set({GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE});
  TagSet table_parts =
      tag_set({GUMBO_TAG_TABLE, GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP,
               GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TR,
               GUMBO_TAG_TD, GUMBO_TAG_TH});
  TagSet formatting =
      tag_set({GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE,
               GUMBO_TAG_EM, GUMBO_TAG_FONT, GUMBO_TAG_I, GUMBO_TAG_NOBR,
               GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG,
               GUMBO_TAG_TT, GUMBO_TAG_U});
  TagSet closes_p =
      tag_set({GUMBO_TAG_ADDRESS,    GUMBO_TAG_ARTICLE,    GUMBO_TAG_ASIDE,
               GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,     GUMBO_TAG_DETAILS,
               GUMBO_TAG_DIR,        GUMBO_TAG_DIV,        GUMBO_TAG_DL,
               GUMBO_TAG_FIELDSET,   GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
               GUMBO_TAG_FOOTER,     GUMBO_TAG_HEADER,     GUMBO_TAG_HGROUP,
               GUMBO_TAG_MAIN,       GUMBO_TAG_MENU,       GUMBO_TAG_NAV,
               GUMBO_TAG_OL,         GUMBO_TAG_P,          GUMBO_TAG_SECTION,
               GUMBO_TAG_SUMMARY,    GUMBO_TAG_UL,         GUMBO_TAG_H1,
               GUMBO_TAG_H2,         GUMBO_TAG_H3,         GUMBO_TAG_H4,
               GUMBO_TAG_H5,         GUMBO_TAG_H6,         GUMBO_TAG_PRE,
               GUMBO_TAG_LISTING,    GUMBO_TAG_FORM,       GUMBO_TAG_PLAINTEXT,
               GUMBO_TAG_LI,         GUMBO_TAG_DD,         GUMBO_TAG_DT,
               GUMBO_TAG_XMP});
  TagSet headings = tag_set({GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3,
                             GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6});
  // The standard's "special" elements: where an unknown end tag stops
  // looking for its element.
  TagSet special = hold_nothing | once | text_only | scope | table_parts |
                   closes_p |
                   tag_set({GUMBO_TAG_BUTTON, GUMBO_TAG_FRAMESET,
                            GUMBO_TAG_SELECT, GUMBO_TAG_TEMPLATE});
  // Those a new list item does not look past for the one before it.
  TagSet special_but_address_div_p =
      special & ~tag_set({GUMBO_TAG_ADDRESS, GUMBO_TAG_DIV, GUMBO_TAG_P});
};

// The groups whose topmost open element the rules ask for.
enum Group : uint8_t {
  kScope,
  kButtonScope,
  kListScope,
  kTableScope,
  kSpecial,
  kSpecialButAddressDivP,
  kGroupCount
};

// Each tag's groups, bit "g" for group "g".
using GroupBits = std::array<uint8_t, GUMBO_TAG_LAST + 1>;

const Groups& groups();
const GroupBits& group_bits();

// The tag named at "name" (up to white space, "/" or ">").
GumboTag tag_named(std::string_view name);

}  // namespace core

#endif  // PELMORA_CORE_PAGE_ELEMENT_GROUPS_H_
