#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace http {

// The bytes of a response waiting for the socket: owned bytes copied into one
// growing buffer, and spans of compiled-in data that are sent from where they
// lie. The pieces go out in the order they were added, in gathered writes.
class OutputQueue {
 public:
  void append(std::string_view bytes);
  void append_static(std::string_view bytes);
  // Room for `n` owned bytes at the end; call commit(n) after filling them.
  char* reserve(std::size_t n);
  void commit(std::size_t n);

  bool empty() const { return pending_ == 0; }
  std::size_t size() const { return pending_; }
  // Fills up to max iovecs with the next unsent bytes; returns how many.
  int gather(iovec* iov, int max) const;
  // Drops the first n unsent bytes (they were sent).
  void consume(std::size_t n);
  // Forgets everything; keeps the storage.
  void clear();

 private:
  struct Piece {
    bool owned;
    std::size_t off;  // owned: offset into buf_; static: unused
    const char* ptr;  // static: the data
    std::size_t len;
  };
  std::string buf_;
  std::size_t buf_used_ = 0;
  std::vector<Piece> pieces_;
  std::size_t first_ = 0;       // index of the first piece with unsent bytes
  std::size_t first_done_ = 0;  // bytes of that piece already sent
  std::size_t pending_ = 0;
};

}  // namespace http
