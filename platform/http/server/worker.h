#pragma once

// One worker: its event loop, what it lends its connections, and the list of
// them that a stop walks. Internal to the server sources.

#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>

#include "platform/http/header.h"
#include "platform/http/server/event_loop.h"
#include "platform/http/server/flush_watch.h"
#include "platform/http/server/free_list.h"
#include "platform/http/server/read_buffer.h"
#include "platform/http/url.h"
#include "platform/http/wire/request_parser.h"
#include "platform/http/wire/response_serializer.h"

namespace http::detail {

// What one exchange parses into and answers with, apart from the read buffer.
// A connection borrows it from its worker for each exchange, so that idle
// connections hold none of it.
struct ExchangeStorage {
  Header request_header;
  URL url;
  RequestParser parser;
  ResponseSerializer response;
};

// What the worker asks of a connection; Connection is one. The worker sees
// only this, so that it needs nothing of the connection loop.
class Drainable {
 public:
  // Closes now when waiting for a request; otherwise after the answer.
  virtual void stop() = 0;
  // Whether it finished an answer after the stop began.
  virtual bool drained() const = 0;
  // Closes it, if it is still open, and frees it.
  virtual void release() = 0;

 protected:
  ~Drainable() = default;
};

// A connection's place in its worker's lists: open, or closed in this turn
// of the loop and freed at its end, when no report of the turn can reach it.
struct ConnectionLink {
  explicit ConnectionLink(Drainable* c) : connection(c) {}
  ConnectionLink(const ConnectionLink&) = delete;
  ConnectionLink& operator=(const ConnectionLink&) = delete;
  Drainable* connection;
  ConnectionLink* prev = nullptr;
  ConnectionLink* next = nullptr;
};

// A list of links that unlink in O(1).
class ConnectionList {
 public:
  bool empty() const { return head_ == nullptr; }
  ConnectionLink* front() const { return head_; }
  void push_back(ConnectionLink& l);
  void erase(ConnectionLink& l);

 private:
  ConnectionLink* head_ = nullptr;
  ConnectionLink* tail_ = nullptr;
};

struct Worker {
  Worker() = default;
  // Frees the connections left: those a stop cut, and those closed last.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Declared first so they outlive the connections, which hand back what
  // they borrowed as they are freed.
  ReadBuffer::Pool buffers;
  FreeList<std::unique_ptr<ExchangeStorage>> storage;
  // The open connections and the state of a stop. Touched on the worker's
  // thread only, or once its loop has ended.
  ConnectionList open;
  bool stopping = false;
  std::size_t drained = 0;  // connections that finished an answer after the stop
  std::function<void()> on_drained;

  // A connection begins; `link` joins the open list.
  void opened(ConnectionLink& link) { open.push_back(link); }
  // A connection has closed: it leaves the open list and is freed after this
  // turn of the loop.
  void closed(ConnectionLink& link, bool finished_answer);
  // Stops every connection; `done` runs once the last one has closed.
  void stop(std::function<void()> done);

  // The arena of the request being handled; reset when its handler returns.
  std::byte arena_initial[2048];
  std::pmr::monotonic_buffer_resource arena{arena_initial, sizeof arena_initial,
                                            std::pmr::new_delete_resource()};
  // What the running handler has flushed and not yet sent.
  FlushSlot flush_slot;
  EventLoop loop;

  // Runs the event loop on the calling thread until it quits. Log lines of
  // the worker's requests are written once per turn of the loop.
  void run();

 private:
  void check_drained();
  void free_closed();

  ConnectionList closed_;
  bool lines_waiting_ = false;
};

}  // namespace http::detail
