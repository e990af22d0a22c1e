/*
 * Runs a worker's loop and tracks its connections through closing and stopping. A closed
 * connection moves from the open list to a closed list, which is freed in the function handed to
 * the loop or by the destructor. stop() asks each open connection to stop, and whichever call
 * finds the open list empty reports the end.
 */
#include "platform/http/server/worker.h"

#include <utility>

#include "platform/http/server/socket.h"
#include "platform/log/lines.h"

namespace http::detail {

void ConnectionList::push_back(ConnectionLink& l) {
  l.prev = tail_;
  l.next = nullptr;
  (tail_ ? tail_->next : head_) = &l;
  tail_ = &l;
}

void ConnectionList::erase(ConnectionLink& l) {
  (l.prev ? l.prev->next : head_) = l.next;
  (l.next ? l.next->prev : tail_) = l.prev;
  l.prev = l.next = nullptr;
}

Worker::~Worker() {
  free_closed();
  while (ConnectionLink* l = open.front()) {
    open.erase(*l);
    l->connection->release();
  }
}

void Worker::run() {
  BlockSigpipe();
  logging::GatherLines([](void* self) { static_cast<Worker*>(self)->lines_waiting_ = true; }, this);
  loop.run([this] {
    free_closed();
    if (lines_waiting_) {
      lines_waiting_ = false;
      logging::FlushLines();
    }
  });
  logging::StopGathering();
}

void Worker::closed(ConnectionLink& link, bool finished_answer) {
  open.erase(link);
  closed_.push_back(link);
  if (finished_answer) ++drained;
  check_drained();
}

void Worker::free_closed() {
  while (ConnectionLink* l = closed_.front()) {
    closed_.erase(*l);
    l->connection->release();
  }
}

void Worker::stop(std::function<void()> done) {
  stopping = true;
  on_drained = std::move(done);
  // A connection that closes at its stop leaves the list under this walk.
  for (ConnectionLink* l = open.front(); l;) {
    // Read before stop(), because closed() puts the link at the tail of the other list and clears
    // its `next`, which would end the walk early.
    ConnectionLink* next = l->next;
    l->connection->stop();
    l = next;
  }
  check_drained();
}

void Worker::check_drained() {
  // Emptied before it is called, so that it runs once even when the last connection closes inside
  // stop()'s walk and the check is made again after it.
  if (stopping && open.empty() && on_drained) std::exchange(on_drained, nullptr)();
}

}  // namespace http::detail
