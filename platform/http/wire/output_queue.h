#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/wire/headed_file_copy.h"

namespace http {

// The bytes of a response waiting for the socket: owned bytes copied into one
// growing buffer, spans of compiled-in data that are sent from where they
// lie, and spans of compiled-in files that are sent from their sealed
// in-memory copy (platform/fs/sealed_copy.h) with sendfile(2). The pieces go
// out in the order they were added.
class OutputQueue {
 public:
  void append(std::string_view bytes);
  // Bytes that stay valid and unchanged until the queue is cleared.
  void append_static(std::string_view bytes);
  // The same, for bytes that also lie in the file `fd` at `offset`.
  void append_file(std::string_view bytes, int fd, std::int64_t offset);
  // `head` (copied) and `file` sent together from `copy`, which holds both
  // (headed_file_copy.h); the queue holds the copy until it is cleared.
  void append_headed_file(std::string_view head, std::string_view file, HeadedCopy::Ref copy);
  // Room for `n` owned bytes at the end; call commit(n) after filling them.
  char* reserve(std::size_t n);
  void commit(std::size_t n);

  bool empty() const { return pending_ == 0; }
  // Whether it holds a copy of a head and file (append_headed_file).
  bool holds_copy() const { return static_cast<bool>(copy_); }
  std::size_t size() const { return pending_; }
  // Fills up to max iovecs with the next unsent bytes; returns how many.
  int gather(iovec* iov, int max) const;
  // The same, up to the first bytes that have an in-memory file; `file_next`
  // tells whether such bytes follow the ones gathered.
  int gather_to_file(iovec* iov, int max, bool& file_next) const;
  // Whether the next unsent bytes have an in-memory file: then its
  // descriptor, their offset in it and their length, up to where the
  // bytes that follow lie elsewhere.
  bool file_front(int& fd, std::int64_t& offset, std::size_t& len) const;
  // Drops the first n unsent bytes (they were sent).
  void consume(std::size_t n);
  // Forgets everything; keeps the storage. On the thread that appended.
  void clear();

 private:
  struct Piece {
    bool owned;
    std::size_t off;  // owned: offset into buf_; static: unused
    const char* ptr;  // static: the data
    std::size_t len;
    int fd;                 // static: its in-memory file, or -1
    std::int64_t file_off;  // where the data lies in that file
  };
  int gather_pieces(iovec* iov, int max, bool to_file, bool& file_next) const;
  void forget();

  std::string buf_;
  std::size_t buf_used_ = 0;
  std::vector<Piece> pieces_;
  std::size_t first_ = 0;       // index of the first piece with unsent bytes
  std::size_t first_done_ = 0;  // bytes of that piece already sent
  std::size_t pending_ = 0;
  // The headed copy that pieces are sent from. Kept until clear(), which the
  // thread that took it calls: a send from another thread may empty the
  // queue, but drops no hold.
  HeadedCopy::Ref copy_;
};

}  // namespace http
