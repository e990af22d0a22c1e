#pragma once

// One event loop, what it lends its connections, and the list of them that a
// stop walks. Internal to the server sources: this header brings in Asio.

#include <boost/asio/io_context.hpp>
#include <boost/intrusive/list.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>

#include "platform/http/header.h"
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

// What a stop asks of an open connection; Connection is one. The worker sees
// only this, so that it needs nothing of the connection loop.
class Drainable {
 public:
  // Closes now when waiting for a request; otherwise after the answer.
  virtual void stop() = 0;
  // Whether it finished an answer after the stop began.
  virtual bool drained() const = 0;

 protected:
  ~Drainable() = default;
};

// An open connection in its worker's list, which it leaves when destroyed.
// A member of the connection, not a base: UndefinedBehaviorSanitizer checks
// the type of a polymorphic base as it is destroyed, which fails for want of
// a descriptor when they have run out.
struct ConnectionLink
    : boost::intrusive::list_base_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>> {
  explicit ConnectionLink(Drainable* c) : connection(c) {}
  Drainable* connection;
};

struct Worker {
  // Declared first so they outlive the event loop, whose pending connections
  // hand back what they borrowed when they are destroyed.
  ReadBuffer::Pool buffers;
  FreeList<std::unique_ptr<ExchangeStorage>> storage;
  // The open connections and the state of a stop. Touched on the worker's
  // thread only, or once its loop has ended.
  boost::intrusive::list<ConnectionLink, boost::intrusive::constant_time_size<false>> connections;
  bool stopping = false;
  std::size_t drained = 0;  // connections that finished an answer after the stop
  std::function<void()> on_drained;

  // Stops every connection; `done` runs once the last one has closed.
  void stop(std::function<void()> done);
  // A connection has left the list.
  void closed(bool finished_answer);
  // Runs on_drained once a stop has left no connection.
  void check_drained();

  // The arena of the request being handled; reset when its handler returns.
  std::byte arena_initial[2048];
  std::pmr::monotonic_buffer_resource arena{arena_initial, sizeof arena_initial,
                                            std::pmr::new_delete_resource()};
  // What the running handler has flushed and not yet sent.
  FlushSlot flush_slot;
  boost::asio::io_context ioc{1};

  // Runs the event loop on the calling thread until it is stopped. Log lines
  // of the worker's requests are written once per turn of the loop.
  void run();
};

}  // namespace http::detail
