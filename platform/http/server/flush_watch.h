#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/error.h"
#include "platform/http/wire/output_queue.h"
#include "platform/http/wire/response_serializer.h"

namespace http::detail {

class FlushWatch;

// What a handler has flushed and not yet sent. A page's flush and the end of
// its answer, which follows as soon as the handler returns, leave together
// in one send; should the handler keep running instead, the watch sends the
// flushed bytes after a millisecond or two. A worker runs one handler at a
// time, so one slot serves it. The handler's side takes no lock and makes no
// system call.
class FlushSlot {
 public:
  // The handler flushed `out`. It leaves `out` alone until take_back().
  void offer(ResponseSerializer::Transport& transport, OutputQueue& out);
  // Before the handler changes `out` again: returns the error of a send the
  // watch made meanwhile.
  base::Error take_back();

 private:
  friend class FlushWatch;
  enum Phase : std::uint64_t { kIdle = 0, kOffered = 1, kSending = 2, kSent = 3 };
  static constexpr std::uint64_t kPhase = 3;
  void send(std::uint64_t offered);

  // The number of offers so far, shifted left by two, and the phase.
  alignas(64) std::atomic<std::uint64_t> state_{kIdle};
  std::uint64_t offers_ = 0;  // the handler's own count
  // Written by the handler before it offers, read by the watch after.
  ResponseSerializer::Transport* transport_ = nullptr;
  OutputQueue* out_ = nullptr;
  // Written by the watch before kSent, read by the handler after.
  base::Error sent_;
  FlushWatch* watch_ = nullptr;
};

// The one thread that sends the offers of every worker whose handler keeps
// running after a flush. It looks at the slots once a millisecond while
// offers come, and sleeps when none has come for a while.
class FlushWatch {
 public:
  // The slots must outlive the watch.
  explicit FlushWatch(std::vector<FlushSlot*> slots);
  ~FlushWatch();
  FlushWatch(const FlushWatch&) = delete;
  FlushWatch& operator=(const FlushWatch&) = delete;

 private:
  friend class FlushSlot;
  void run();
  bool any_offered() const;
  void wake();

  std::vector<FlushSlot*> slots_;
  std::atomic<bool> asleep_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;  // guarded by mu_
  bool stop_ = false;   // guarded by mu_
  std::thread thread_;
};

}  // namespace http::detail
