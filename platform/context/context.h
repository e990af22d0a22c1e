#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/error.h"

// A request context: an immutable chain of key/value pairs ending in a root
// that knows whether the request is still wanted. Adding a value derives a new
// context; a lookup compares both the key's type and its value, so a key type
// private to a package can be neither read nor written by another.
//
// Nodes live in the arena of their root (for a request: a buffer the
// connection reuses), so deriving a context allocates nothing from the heap in
// the steady state. A context must not outlive its root.
namespace context {

// The error of a context that is done.
std::error_code Canceled();

class Context;

namespace detail {

template <class T>
struct Tag {
  static constexpr char id = 0;
};
template <class T>
constexpr const void* tag_of() {
  return &Tag<T>::id;
}

struct RootState {
  using Probe = bool (*)(void*);
  std::atomic<bool> canceled{false};
  Probe probe = nullptr;
  void* probe_arg = nullptr;
  std::pmr::memory_resource* arena = nullptr;
  std::string_view name;
};

struct Node {
  const Node* parent = nullptr;
  RootState* root = nullptr;
  // The value stored under a key of type key_tag equal to *key, or null.
  virtual const void* match(const void* key_tag, const void* key, const void** value_tag) const = 0;
  virtual void describe(std::string& out) const = 0;

 protected:
  ~Node() = default;
};

struct RootNode final : Node {
  const void* match(const void*, const void*, const void**) const override { return nullptr; }
  void describe(std::string& out) const override { out += root->name; }
};

// Hooks for the textual form of a context; a key or value type may provide
// DescribeContextKey / DescribeContextValue (found by argument-dependent lookup).
template <class T>
void describe_key(const T& key, std::string& out) {
  if constexpr (requires { DescribeContextKey(key, out); })
    DescribeContextKey(key, out);
  else if constexpr (std::is_integral_v<T>)
    out += std::to_string(key);
  else if constexpr (std::is_convertible_v<T, std::string_view>)
    out += std::string_view(key);
  else
    out += "key";
}

template <class T>
void describe_value(const T& value, std::string& out) {
  if constexpr (requires { DescribeContextValue(value, out); })
    DescribeContextValue(value, out);
  else if constexpr (std::is_same_v<T, std::string_view>)
    out += value;
  else if constexpr (std::is_integral_v<T>)
    out += std::to_string(value);
  else
    out += "<value>";
}

template <class K, class V>
struct ValueNode final : Node {
  K key;
  V value;
  ValueNode(const K& k, const V& v) : key(k), value(v) {}
  const void* match(const void* key_tag, const void* k, const void** value_tag) const override {
    if (key_tag != tag_of<K>() || !(key == *static_cast<const K*>(k))) return nullptr;
    *value_tag = tag_of<V>();
    return &value;
  }
  void describe(std::string& out) const override {
    parent->describe(out);
    out += ".WithValue(";
    describe_key(key, out);
    out += ", ";
    describe_value(value, out);
    out += ')';
  }
};

}  // namespace detail

class Context {
 public:
  // The background context: never done, values allocated from a process-wide
  // arena. For start-up and tests; requests carry their own root.
  Context();

  // True once the request has ended (the client went away, or cancel()).
  bool done() const;
  // Empty while not done, "context canceled" after.
  base::Error err() const;

  // The value stored under `key`, when there is one and it has type V.
  template <class V, class K>
  const V* value(const K& key) const {
    for (const detail::Node* n = node_; n; n = n->parent) {
      const void* vt = nullptr;
      if (const void* v = n->match(detail::tag_of<K>(), &key, &vt))
        return vt == detail::tag_of<V>() ? static_cast<const V*>(v) : nullptr;
    }
    return nullptr;
  }

  std::pmr::memory_resource& arena() const { return *node_->root->arena; }

  // A textual form for log lines, e.g.
  // context.Background.WithCancel.WithValue(templer.ctxKey, /en/asdf)
  std::string describe() const;

 private:
  explicit Context(const detail::Node* n) : node_(n) {}
  template <class K, class V>
  friend Context WithValue(const Context& parent, const K& key, const V& value);
  friend class Root;
  const detail::Node* node_;
};

// Derives a context that also holds `value` under `key`. Texts are copied into
// the root's arena and stored as std::string_view.
template <class K, class V>
Context WithValue(const Context& parent, const K& key, const V& value) {
  static_assert(std::is_trivially_copyable_v<K> && std::equality_comparable<K>,
                "context keys are small comparable values");
  if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    std::string_view text(value);
    auto& arena = parent.arena();
    char* copy = static_cast<char*>(arena.allocate(text.size() + 1, 1));
    text.copy(copy, text.size());
    using N = detail::ValueNode<K, std::string_view>;
    auto* n =
        new (arena.allocate(sizeof(N), alignof(N))) N(key, std::string_view(copy, text.size()));
    n->parent = parent.node_;
    n->root = parent.node_->root;
    return Context(n);
  } else {
    static_assert(std::is_trivially_destructible_v<V>,
                  "context values must not need destruction (store a pointer instead)");
    auto& arena = parent.arena();
    using N = detail::ValueNode<K, V>;
    auto* n = new (arena.allocate(sizeof(N), alignof(N))) N(key, value);
    n->parent = parent.node_;
    n->root = parent.node_->root;
    return Context(n);
  }
}

// The root of one request's contexts: its cancellation and its arena. Not
// movable, because every derived context points at it.
class Root {
 public:
  // A root over the given arena (which must outlive it), or over an arena of
  // its own when none is given.
  explicit Root(std::pmr::memory_resource* arena = nullptr);
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;

  Context context() const { return Context(&node_); }

  // Thread-safe; every context of this root is done from now on.
  void cancel() { state_.canceled.store(true, std::memory_order_relaxed); }

  // A check that done() runs while the root is not canceled, for instance a
  // look at whether the client has closed its connection. It should be cheap.
  void set_probe(detail::RootState::Probe probe, void* arg) {
    state_.probe = probe;
    state_.probe_arg = arg;
  }

 private:
  detail::RootState state_;
  detail::RootNode node_;
  std::unique_ptr<std::pmr::monotonic_buffer_resource> own_;  // when no arena was given
};

}  // namespace context
