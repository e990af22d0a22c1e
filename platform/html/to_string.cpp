/*
 * Collects a component's markup in a string through a writer that reports no errors, so a failure
 * comes from the rendering itself.
 */
#include "platform/html/to_string.h"

#include "platform/base/writer.h"

namespace html {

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

std::string ToString(const Component& component, const context::Context& ctx) {
  StringWriter w;
  // Markup written before the failure is dropped with the writer.
  if (base::Error err = component.render(ctx, w)) return "<!-- " + err.message() + " -->";
  // Returning a member does not move it implicitly; a plain return would copy the text.
  return std::move(w.text);
}

std::string ToString(const Component& component) {
  context::Root root;
  return ToString(component, root.context());
}

}  // namespace html
