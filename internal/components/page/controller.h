#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/context/context.h"

// The page records, and the sample's source of them.
namespace page {

// What the home page needs to list one page.
//
// UID is the record's own copy of the identifier, so a record never depends
// on the text it was asked for with. Title and CoverImageUID view constant
// data of the page source, which lives as long as the program.
struct PageHeader {
  std::string UID;
  std::string_view Title;
  std::string_view CoverImageUID;
};

// One whole page: its header's fields, read as the page's own, and its body,
// an HTML fragment trusted as markup (a view of constant data, like Title).
struct Page : PageHeader {
  std::string_view Content;
};

// A value together with the error of the call that produced it; the value is
// meaningful only when err is empty.
template <class T>
struct Result {
  T value;
  base::Error err;
};

// The sample's pages: a fixed sample that holds no state and never fails.
class Service {
 public:
  // A new list of every page's header, the caller's to keep.
  Result<std::vector<PageHeader>> GetPages() const;
  // The page with identifier `uid`; every identifier names one.
  Result<Page> GetPage(const context::Context& ctx, std::string_view uid) const;
};

}  // namespace page
