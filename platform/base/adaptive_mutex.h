#pragma once

#include <pthread.h>

namespace base {

// A mutex for very short critical sections that many threads pass through
// (the logger's write, the render-buffer pool): a waiter spins briefly before
// it sleeps, which under load costs far less than being put to sleep and
// woken up again. Meets the Lockable requirements (std::lock_guard).
class AdaptiveMutex {
 public:
  AdaptiveMutex() = default;
  AdaptiveMutex(const AdaptiveMutex&) = delete;
  AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;
  ~AdaptiveMutex() { pthread_mutex_destroy(&mu_); }

  void lock() { pthread_mutex_lock(&mu_); }
  bool try_lock() { return pthread_mutex_trylock(&mu_) == 0; }
  void unlock() { pthread_mutex_unlock(&mu_); }

 private:
  pthread_mutex_t mu_ = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
};

}  // namespace base
