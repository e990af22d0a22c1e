#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/context/context.h"

// The page records and the page source behind the site's pages.
namespace page {

struct Picture;

// What the home page needs to list one page.
//
// UID is the record's own copy of the identifier, so a record never depends
// on the text it was asked for with. Title and CoverImageUID view constant
// data of the page source, which lives as long as the program.
//
// The last three fields come from a site build's page source only
// (site_source.h): where the page's tile leads ("/de/about"), its cover
// picture (null: none) and the cover's alt text. The sample leaves Link
// empty; its tiles show the placeholder picture and lead to "/" + UID. A
// site build's texts (Title, CoverAlt, Page's Description) are escaped
// already (site.h); the sample's are plain.
struct PageHeader {
  std::string UID;
  std::string_view Title;
  std::string_view CoverImageUID;
  std::string_view Link = {};
  const Picture* Cover = nullptr;
  std::string_view CoverAlt = {};
};

// One whole page: its header's fields, read as the page's own, and its body,
// an HTML fragment trusted as markup (a view of constant data, like Title).
// Description is a site build's, "" in the sample.
struct Page : PageHeader {
  std::string_view Content;
  std::string_view Description = {};
};

// A value together with the error of the call that produced it; the value is
// meaningful only when err is empty.
template <class T>
struct Result {
  T value;
  base::Error err;
};

// The page source: a fixed sample that holds no state and never fails.
class Service {
 public:
  // A new list of every page's header, the caller's to keep.
  Result<std::vector<PageHeader>> GetPages() const;
  // The page with identifier `uid`; every identifier names one.
  Result<Page> GetPage(const context::Context& ctx, std::string_view uid) const;
};

}  // namespace page
