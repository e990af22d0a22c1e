#pragma once

#include "platform/html/component.h"

namespace site {

// A site's page for an address that it no longer has (410 Gone), so that a
// search engine drops it: in the language it is rendered in, with the way
// home.
class Gone final : public html::Template {
 private:
  void body(html::Out& out, const html::Component& child) const override;
};

}  // namespace site
