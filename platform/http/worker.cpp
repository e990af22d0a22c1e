#include "platform/http/worker.h"

#include <utility>

#include "platform/http/connection.h"

namespace http::detail {

void Worker::stop(std::function<void()> done) {
  stopping = true;
  on_drained = std::move(done);
  // A connection's stop only cancels waits, whose handlers run later, so the
  // list does not change under this walk.
  for (ConnectionLink& link : connections) link.connection->stop();
  check_drained();
}

void Worker::closed(bool finished_answer) {
  if (finished_answer) ++drained;
  check_drained();
}

void Worker::check_drained() {
  if (stopping && connections.empty() && on_drained) std::exchange(on_drained, nullptr)();
}

}  // namespace http::detail
