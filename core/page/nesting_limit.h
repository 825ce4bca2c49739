// SPDX-License-Identifier: MIT
// A bound on how deeply a page's elements nest before the parser sees them.
//
// gumbo looks down its stack of open elements for much of what it does (is a
// <p> open to close? a list item? a formatting element?), so a page of
// 100,000 nested <div> takes time quadratic in its depth: some 20 s for
// 500 KB. Browsers and libxml2 bound the depth; gumbo cannot. So a pass
// before it follows the tree the page builds, as the HTML standard's tree
// building shapes it where depth is concerned (an element's end tag closes
// it and what it holds, a <td>, <tr>, <li>, <dd>, <p> or <option> closes the
// one before it, void elements hold nothing, script and style hold only
// text), and leaves out the start and end tags of every element that would
// open deeper than kMaxNesting (a table's rows and cells a few levels more,
// so that a channel table after a runaway nest is still read). What such an
// element holds stays, in the element at the limit. Real pages nest a few
// dozen deep.
//
// The pass follows the standard closely enough to count high rather than
// low: where it keeps an element open that the parser closes, the page is
// cut a little early; an element it closes that the parser keeps could let
// depth through, so it closes an element only where the parser must.

#ifndef PELMORA_CORE_PAGE_NESTING_LIMIT_H_
#define PELMORA_CORE_PAGE_NESTING_LIMIT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace core {

inline constexpr size_t kMaxNesting = 400;

struct NestingLimited {
  std::string text;
  size_t elements_left_out;
};

// "html" with the elements deeper than "max_depth" left out, or nothing
// where none is.
std::optional<NestingLimited> limit_nesting(std::string_view html,
                                            size_t max_depth = kMaxNesting);

}  // namespace core

#endif  // PELMORA_CORE_PAGE_NESTING_LIMIT_H_
