// SPDX-License-Identifier: MIT
// A page parsed by gumbo, with its memory held by the document.

#include "page/html_document.h"

#include <optional>
#include <utility>

#include "page/nesting_limit.h"

namespace core {

HtmlDocument::HtmlDocument(std::string_view html) {
  if (std::optional<NestingLimited> limited = limit_nesting(html)) {
    limited_ = std::move(limited->text);
    elements_left_out_ = limited->elements_left_out;
    html = limited_;
  }
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &ParserPool::allocate_for;
  options.deallocator = &ParserPool::deallocate_for;
  options.userdata = &pool_;
  // Each recorded parse error copies the open-element stack, which makes
  // deeply nested tables cost memory quadratic in their depth.
  options.max_errors = 0;
  output_ = gumbo_parse_with_options(&options, html.data(), html.size());
}

}  // namespace core
