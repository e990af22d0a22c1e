#pragma once

#include <cstddef>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/writer.h"
#include "platform/context/context.h"
#include "platform/html/buffer.h"
#include "platform/html/escape.h"

// HTML components: values that render themselves into a writer.
//
// A template is written as a class whose body streams its markup into an Out,
// top to bottom:
//
//   out << R"(<h2 class="title">)" << html::Text(title_) << R"(</h2>)" << child;
//
// String literals are fixed markup. Everything else must say what it is:
// html::Text (escaped), html::URL (link target: URL-tested, then escaped),
// html::Raw (trusted markup, unchanged), a nested component, or
// html::WithChild (a component with a child handed to it).
namespace html {

class Component {
 public:
  // Writes the component's markup into `w`. Rendering changes nothing in the
  // component, so it may be rendered any number of times.
  virtual base::Error render(const context::Context& ctx, base::Writer& w) const = 0;

 protected:
  ~Component() = default;
};

// Writes nothing and succeeds.
class Empty final : public Component {
 public:
  base::Error render(const context::Context&, base::Writer&) const override { return {}; }
};

// Trusted markup, written byte for byte. The text must outlive the component.
class Raw final : public Component {
 public:
  explicit Raw(std::string_view markup) : markup_(markup) {}
  base::Error render(const context::Context&, base::Writer& w) const override {
    return w.write(markup_);
  }

 private:
  std::string_view markup_;
};

// The child slot: one component a parent hands to the child-taking component
// it renders next. It lives in a render state hung off the context, shared by
// every component of one render.
//
// Puts `child` into the slot of the context's render state (deriving a context
// with a new one when it has none) and returns the context to render with.
// `child` must stay alive until it has been taken and rendered.
context::Context SetChild(const context::Context& ctx, const Component& child);
// The component in the slot, or an Empty one when there is none; the slot is
// empty afterwards.
const Component& TakeChild(const context::Context& ctx);

// A dynamic value written as text or inside an attribute value: escaped,
// unless it is text that was escaped when it was made (Escaped: a site
// build's texts, escaped when the site was built), which is copied.
struct Text {
  explicit Text(std::string_view v) : value(v) {}
  static Text Escaped(std::string_view v) {
    Text t(v);
    t.escaped = true;
    return t;
  }
  std::string_view value;
  bool escaped = false;
};

// A link target built at render time: replaced by kUnsafeURL when it fails
// the URL test, then escaped. The two-part form tests and writes `prefix`
// followed by `rest` without joining them first.
struct URL {
  explicit URL(std::string_view v) : rest(v) {}
  URL(std::string_view prefix, std::string_view rest) : prefix(prefix), rest(rest) {}
  std::string_view prefix, rest;
};

// `component`, rendered with `child` set into the child slot just before.
struct WithChild {
  WithChild(const Component& component, const Component& child)
      : component(component), child(child) {}
  const Component& component;
  const Component& child;
};

// The markup stream of one body. The first write or nested render that fails
// ends the body: its error is kept and everything streamed after it is dropped.
class Out {
 public:
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  template <std::size_t N>
  Out& operator<<(const char (&markup)[N]) {
    return write({markup, N - 1});
  }
  Out& operator<<(Text text) {
    return text.escaped ? write(text.value) : write_escaped(text.value);
  }
  Out& operator<<(URL url);
  Out& operator<<(const Component& component);
  Out& operator<<(WithChild nested);

  // The context of this render, carrying its render state.
  const context::Context& context() const { return ctx_; }
  const base::Error& err() const { return err_; }

 private:
  friend class Template;
  friend class ChildContent;
  Out(const context::Context& ctx, RenderBuffer& buf) : ctx_(ctx), buf_(buf) {}
  Out& write_escaped(std::string_view text);
  Out& write(std::string_view markup) {
    if (!err_ && !buf_.append(markup)) err_ = buf_.write(markup);
    return *this;
  }

  context::Context ctx_;
  RenderBuffer& buf_;
  base::Error err_;
};

// A template. Its render is the body every template shares: it gives up at
// once when the request has ended, takes the render buffer (its own from the
// pool when it is the outermost component), takes the child from the slot,
// writes its markup and, when the buffer is its own, flushes it and pushes the
// target writer on, whatever happened before.
class Template : public Component {
 public:
  base::Error render(const context::Context& ctx, base::Writer& w) const final;

 protected:
  ~Template() = default;
  // `child` is what the slot held; a template that nests nothing ignores it.
  virtual void body(Out& out, const Component& child) const = 0;
};

// Content a template builds on the spot to hand to another component as its
// child. Like a template, but it never tests for cancellation and never
// touches the child slot.
class ChildContent : public Component {
 public:
  base::Error render(const context::Context& ctx, base::Writer& w) const final;

 protected:
  ~ChildContent() = default;
  virtual void body(Out& out) const = 0;
};

}  // namespace html
