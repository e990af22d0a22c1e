#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/fs/tree.h"

// A compiled-in file with the head of its answer before it, in one sealed
// in-memory file, so that one sendfile(2) sends the head and the file instead
// of a gathered write for the head and a sendfile for the file's own sealed
// copy (platform/fs/sealed_copy.h). The serializer asks for one when it has
// made the usual head of a file's answer.
//
// An answer's head carries the Date of its second, so each thread keeps one
// copy per file: the copy of the usual head of this second, made by the first
// answer of the second whose head the copy before did not match. A copy is
// never written again once made, since the kernel may still read its pages
// for answers sent earlier; it is closed once the last answer that uses it
// has been sent and the thread has a newer one. Threads share no copies:
// their counts need no lock.
namespace http {

class HeadedCopy {
 public:
  // A hold on a copy: the copy stays open while some hold it.
  class Ref {
   public:
    Ref() = default;
    explicit Ref(HeadedCopy* c) : c_(c) {
      if (c_) ++c_->refs_;
    }
    Ref(Ref&& o) noexcept : c_(std::exchange(o.c_, nullptr)) {}
    Ref& operator=(Ref&& o) noexcept {
      if (this != &o) {
        reset();
        c_ = std::exchange(o.c_, nullptr);
      }
      return *this;
    }
    ~Ref() { reset(); }
    void reset() {
      if (c_ && --c_->refs_ == 0) delete c_;
      c_ = nullptr;
    }
    HeadedCopy* get() const { return c_; }
    explicit operator bool() const { return c_ != nullptr; }

   private:
    HeadedCopy* c_ = nullptr;
  };

  // The calling thread's copy of `file` behind `head`, whose Date field is
  // `date`; made when the thread has none yet for this second. Nothing when
  // `date` is not this second's or no copy can be made, and when another
  // head already has this second's copy.
  static Ref For(const fs::Node& file, std::string_view head, std::string_view date);

  int fd() const { return fd_; }
  std::string_view head() const { return head_; }

  HeadedCopy(const HeadedCopy&) = delete;
  HeadedCopy& operator=(const HeadedCopy&) = delete;

 private:
  HeadedCopy(int fd, std::string_view head) : fd_(fd), head_(head) {}
  ~HeadedCopy();

  int fd_;
  std::string head_;
  int refs_ = 0;
};

}  // namespace http
