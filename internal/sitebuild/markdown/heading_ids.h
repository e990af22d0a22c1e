#pragma once

#include <set>
#include <string>
#include <string_view>

namespace sitebuild {

// The address of a heading within its page, made from its text as GitHub
// makes it: lower case, each space a "-", letters, digits, marks, "-" and
// "_" of any script kept, everything else dropped ("Über den Fluss!" gives
// "über-den-fluss"), in Unicode's composed form.
std::string Slug(std::string_view text);

// The ids of one page's headings: a heading whose slug is taken already
// gets "-1", "-2", … after it. The ids the layout gives its own elements
// are taken from the start.
class HeadingIds {
 public:
  HeadingIds();
  std::string add(std::string_view text);

 private:
  std::set<std::string, std::less<>> taken_;
};

// `fragment`, a link's text after "#", as an id: percent-decoded where it
// is encoded, in Unicode's composed form.
std::string FragmentId(std::string_view fragment);

}  // namespace sitebuild
