#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace http::detail {

// Values a worker keeps for its connections' next exchanges, so that idle
// connections hold none and busy ones stop allocating once warmed up.
template <class T>
class FreeList {
 public:
  // Kept values beyond this many are dropped when given back.
  static constexpr std::size_t kKept = 32;

  // A kept value, or a default-made one when none is kept.
  T take() {
    if (kept_.empty()) return T{};
    T v = std::move(kept_.back());
    kept_.pop_back();
    return v;
  }
  void give(T v) {
    if (kept_.size() < kKept) kept_.push_back(std::move(v));
  }
  std::size_t size() const { return kept_.size(); }

 private:
  std::vector<T> kept_;
};

}  // namespace http::detail
