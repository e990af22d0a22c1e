#include "platform/http/server/worker.h"

#include <boost/asio/post.hpp>
#include <utility>

#include "platform/http/server/socket.h"
#include "platform/log/lines.h"

namespace http::detail {

void Worker::run() {
  BlockSigpipe();
  // The first line of a turn posts the flush. A handler posted from the loop's
  // own thread runs after what the event loop has ready now and before the loop
  // blocks again, which it does only with no handler left to run.
  logging::GatherLines(
      [](void* self) {
        boost::asio::post(static_cast<Worker*>(self)->ioc, [] { logging::FlushLines(); });
      },
      this);
  ioc.run();
  logging::StopGathering();
}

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
