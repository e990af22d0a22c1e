/*
 * Holds the roots in which context chains end: one shared by the whole process and one made per
 * Root. A context reaches its root's state through its node, so a cancellation or a probe's answer
 * shows in every context derived from that root. err() is built on done() and may therefore run
 * the probe as well.
 */
#include "platform/context/context.h"

#include <mutex>

namespace context {

namespace {

class CanceledCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "context"; }
  std::string message(int) const override { return "context canceled"; }
};

// The background arena grows for the life of the process: start-up and tests only.
class LockedArena final : public std::pmr::memory_resource {
  void* do_allocate(std::size_t bytes, std::size_t align) override {
    // A monotonic_buffer_resource does no locking of its own, and any thread may derive from the
    // background context.
    std::lock_guard lock(mu_);
    return arena_.allocate(bytes, align);
  }
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
  std::mutex mu_;
  std::pmr::monotonic_buffer_resource arena_;
};

struct Background {
  LockedArena arena;
  detail::RootState state;
  detail::RootNode node;
  Background() {
    state.arena = &arena;
    state.name = "context.Background";
    node.root = &state;
  }
};

Background& background() {
  static Background* b = new Background();  // never destroyed: contexts may be used at exit
  return *b;
}

}  // namespace

std::error_code Canceled() {
  static const CanceledCategory category;
  // The value must not be 0, which an error_code treats as success.
  return std::error_code(1, category);
}

Context::Context() : node_(&background().node) {}

bool Context::done() const {
  detail::RootState* s = node_->root;
  if (s->canceled.load(std::memory_order_relaxed)) return true;
  if (s->probe && s->probe(s->probe_arg)) {
    // Remembering the answer makes it final: later calls return above without probing. Threads
    // that arrive before this store may each run the probe.
    s->canceled.store(true, std::memory_order_relaxed);
    return true;
  }
  return false;
}

base::Error Context::err() const {
  if (!done()) return {};
  return base::Error(Canceled());
}

std::string Context::describe() const {
  std::string out;
  node_->describe(out);
  return out;
}

Root::Root(std::pmr::memory_resource* arena) {
  if (!arena) {
    // 512 is the size of the first buffer only; the resource grows when it is used up.
    own_ = std::make_unique<std::pmr::monotonic_buffer_resource>(512);
    arena = own_.get();
  }
  state_.arena = arena;
  state_.name = "context.Background.WithCancel";
  node_.root = &state_;
}

}  // namespace context
