#include "platform/http/wire/headed_file_copy.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/fs/sealed_copy.h"
#include "platform/http/wire/head_format.h"

namespace http {

namespace {

struct Entry {
  const fs::Node* file;
  HeadedCopy::Ref copy;
  char second[32];  // the Date of the second of the last try to make a copy
  std::size_t second_len = 0;
};

// The thread's copies, one per file; the site has a handful of such files.
thread_local std::vector<Entry> copies;

}  // namespace

HeadedCopy::~HeadedCopy() {
  ::close(fd_);
}

HeadedCopy::Ref HeadedCopy::For(const fs::Node& file, std::string_view head,
                                std::string_view date) {
  Entry* e = nullptr;
  for (Entry& c : copies)
    if (c.file == &file) e = &c;
  if (e && e->copy && e->copy.get()->head() == head) return Ref(e->copy.get());

  // One try a second and file, with a head of this second: a head that
  // differs from the usual one, or a second that ticked since its head was
  // made, does not take the copy from the answers that follow.
  if (date != wire::Date()) return {};
  if (e && std::string_view(e->second, e->second_len) == date) return {};
  if (!e) e = &copies.emplace_back(Entry{&file, {}, {}, 0});
  std::memcpy(e->second, date.data(), std::min(date.size(), sizeof e->second));
  e->second_len = std::min(date.size(), sizeof e->second);
  const int fd = fs::SealedFile(head, file.data);
  if (fd < 0) return {};
  e->copy = Ref(new HeadedCopy(fd, head));
  return Ref(e->copy.get());
}

}  // namespace http
