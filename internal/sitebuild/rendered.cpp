/*
 * Renders an HTML component into a string in memory, with the caller's context or a fresh root
 * one.
 */
#include "internal/sitebuild/rendered.h"

#include "platform/base/writer.h"

namespace sitebuild {

namespace {

class StringWriter final : public base::Writer {
 public:
  base::Error write(std::string_view data) override {
    text += data;
    return {};
  }
  std::string text;
};

}  // namespace

std::string Rendered(const html::Component& component, const context::Context& ctx) {
  StringWriter w;
  // A failure comes back as an HTML comment and the text written so far is dropped.
  if (base::Error err = component.render(ctx, w)) return "<!-- " + err.message() + " -->";
  return std::move(w.text);
}

std::string Rendered(const html::Component& component) {
  context::Root root;
  return Rendered(component, root.context());
}

}  // namespace sitebuild
