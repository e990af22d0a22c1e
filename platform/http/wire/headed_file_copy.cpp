#include "platform/http/wire/headed_file_copy.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/fs/sealed_copy.h"
#include "platform/http/wire/head_format.h"

namespace http {

namespace {

struct Entry {
  const char* file;
  HeadedCopy::Ref copy;
  char second[32];  // the Date of the second of the last try to make a copy
  std::size_t second_len = 0;
};

// The thread's copies, one per file; the site has a handful of such files.
thread_local std::vector<Entry> copies;

bool CarriesDate(std::string_view head, std::string_view date) {
  constexpr std::string_view kField = "\r\nDate: ";
  const std::size_t at = head.find(date);
  return at != std::string_view::npos && at >= kField.size() &&
         head.substr(at - kField.size(), kField.size()) == kField &&
         head.substr(at + date.size(), 2) == "\r\n";
}

}  // namespace

HeadedCopy::~HeadedCopy() {
  ::close(fd_);
}

HeadedCopy::Ref HeadedCopy::For(std::string_view file, std::string_view head) {
  Entry* e = nullptr;
  for (Entry& c : copies)
    if (c.file == file.data()) e = &c;
  if (e && e->copy && e->copy.get()->head() == head) return Ref(e->copy.get());

  // One try a second and file, with a head of this second: a head that differs
  // from the usual one, or a second that ticked since its head was made, does
  // not take the copy from the answers that follow.
  const std::string_view date = wire::Date();
  if (e && std::string_view(e->second, e->second_len) == date) return {};
  if (!e) e = &copies.emplace_back(Entry{file.data(), {}, {}, 0});
  if (!CarriesDate(head, date)) return {};
  std::memcpy(e->second, date.data(), std::min(date.size(), sizeof e->second));
  e->second_len = std::min(date.size(), sizeof e->second);
  const int fd = fs::SealedFile(head, file);
  if (fd < 0) return {};
  e->copy = Ref(new HeadedCopy(fd, head));
  return Ref(e->copy.get());
}

}  // namespace http
