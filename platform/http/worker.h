#pragma once

// One event loop and what it lends its connections. Internal to the server
// sources: this header brings in Asio.

#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <memory>
#include <memory_resource>

#include "platform/http/free_list.h"
#include "platform/http/header.h"
#include "platform/http/read_buffer.h"
#include "platform/http/request_parser.h"
#include "platform/http/server_response.h"
#include "platform/http/url.h"

namespace http::detail {

// What one exchange parses into and writes from, apart from the read buffer.
// A connection borrows it from its worker for each exchange, so that idle
// connections hold none of it.
struct ExchangeStorage {
  Header request_header;
  URL url;
  RequestParser parser;
  ServerResponse::Storage response;
};

struct Worker {
  // Declared first so they outlive the event loop, whose pending connections
  // hand back what they borrowed when they are destroyed.
  ReadBuffer::Pool buffers;
  FreeList<std::unique_ptr<ExchangeStorage>> storage;
  // The arena of the request being handled; reset when its handler returns.
  std::byte arena_initial[2048];
  std::pmr::monotonic_buffer_resource arena{arena_initial, sizeof arena_initial,
                                            std::pmr::new_delete_resource()};
  boost::asio::io_context ioc{1};
};

}  // namespace http::detail
