/*
 * Runs the rendering of components: each body streams into an Out that stops at the first error,
 * over a buffer shared by nested components. A child travels beside the calls, in a one-place slot
 * reached through the context. SetChild() fills the slot just before a component renders, and
 * Template::render() empties it before its body runs, so the two must stay paired.
 */
#include "platform/html/component.h"

#include <new>
#include <string>

namespace html {

namespace {

struct RenderState {
  const Component* child = nullptr;
  friend void DescribeContextValue(RenderState* const&, std::string& out) {
    out += "html.renderState";
  }
};

// Private to this file, so no other code can reach the render state.
struct renderStateKey {
  int v = 0;
  friend bool operator==(renderStateKey, renderStateKey) = default;
  friend void DescribeContextKey(renderStateKey, std::string& out) { out += "html.renderStateKey"; }
};

RenderState* StateOf(const context::Context& ctx) {
  RenderState* const* state = ctx.value<RenderState*>(renderStateKey{});
  return state ? *state : nullptr;
}

// A context that already carries a render state is used unchanged, so every
// component of one render shares the same record.
context::Context WithRenderState(const context::Context& ctx) {
  if (StateOf(ctx)) return ctx;
  // Memory from the context's arena, with no destructor call; the record holds just a borrowed
  // pointer.
  void* mem = ctx.arena().allocate(sizeof(RenderState), alignof(RenderState));
  return context::WithValue(ctx, renderStateKey{}, new (mem) RenderState());
}

const Empty kEmpty;

}  // namespace

context::Context SetChild(const context::Context& ctx, const Component& child) {
  context::Context with = WithRenderState(ctx);
  // Replaces a child that was set but not taken.
  StateOf(with)->child = &child;
  return with;
}

const Component& TakeChild(const context::Context& ctx) {
  RenderState* state = StateOf(ctx);
  if (!state || !state->child) return kEmpty;
  const Component* child = state->child;
  // Emptied on taking, so a component nested deeper does not receive the same child again.
  state->child = nullptr;
  return *child;
}

Out& Out::write_escaped(std::string_view text) {
  if (!err_) err_ = buf_.write_escaped(text);
  return *this;
}

Out& Out::operator<<(URL url) {
  if (err_) return *this;
  // Both parts are tested before either is written, so no piece of a refused link gets out.
  if (!IsSafeURL(url.prefix, url.rest)) return write(kUnsafeURL);
  err_ = buf_.write_escaped(url.prefix);
  if (!err_) err_ = buf_.write_escaped(url.rest);
  return *this;
}

Out& Out::operator<<(const Component& component) {
  // Passing the buffer itself makes the nested lease use it without flushing.
  if (!err_) err_ = component.render(ctx_, buf_);
  return *this;
}

Out& Out::operator<<(WithChild nested) {
  if (!err_) err_ = nested.component.render(SetChild(ctx_, nested.child), buf_);
  return *this;
}

base::Error Template::render(const context::Context& ctx, base::Writer& w) const {
  // Tested before the lease, so a render that has already ended neither writes to nor flushes the
  // target.
  if (ctx.done()) return ctx.err();
  BufferLease lease(w);
  const context::Context with_state = WithRenderState(ctx);
  // Must come before body(): a component nested there without a child would otherwise take this
  // one's.
  const Component& child = TakeChild(with_state);
  Out out(with_state, lease.buffer());
  body(out, child);
  return lease.release(out.err());
}

base::Error ChildContent::render(const context::Context& ctx, base::Writer& w) const {
  BufferLease lease(w);
  // Rendered on its own, the content gets a fresh render state, so components nested in it still
  // have a slot.
  Out out(WithRenderState(ctx), lease.buffer());
  body(out);
  return lease.release(out.err());
}

}  // namespace html
