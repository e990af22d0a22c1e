/*
 * Stores the rows and finds them by address or by the page they show, and turns addresses into
 * links. The deque owns the rows and both maps point into it, which works because adding at the
 * end of a deque leaves its elements in place. The maps are filled by add() alone, so a row's
 * lang, path and shows must not change afterwards, and a table is to be moved, not copied.
 */
#include "internal/sitebuild/render/table.h"

namespace sitebuild {

Table::Row* Table::add(Row row) {
  // Claims the address first, while `row` still has its strings; the next lines move the row and
  // then set the pointer.
  auto [at, fresh] = by_address_.try_emplace({row.lang, row.path}, nullptr);
  if (!fresh) return nullptr;
  Row& added = rows_.emplace_back(std::move(row));
  at->second = &added;
  // If two rows show the same page in one language, emplace keeps the first.
  if (!added.shows.empty()) by_page_.emplace(Key{added.shows, added.lang}, &added);
  return &added;
}

const Table::Row* Table::find(std::string_view lang, std::string_view path) const {
  auto it = by_address_.find({std::string(lang), std::string(path)});
  return it == by_address_.end() ? nullptr : it->second;
}

const Table::Row* Table::answer(std::string_view lang, std::string_view path) const {
  if (const Row* own = find(lang, path)) return own;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == path.size()) return nullptr;
  return find(lang, std::string(path.substr(0, slash + 1)) + "*");
}

const Table::Row* Table::showing(std::string_view uid, std::string_view lang) const {
  auto it = by_page_.find({std::string(uid), std::string(lang)});
  return it == by_page_.end() ? nullptr : it->second;
}

std::string Address(std::string_view lang, std::string_view path) {
  std::string address;
  address.reserve(1 + lang.size() + path.size());
  if (!lang.empty()) address.append("/").append(lang);
  return address.append(path);
}

std::string Address(const Table::Row& row) {
  return Address(row.lang, row.path);
}

std::string AbsoluteURL(std::string_view base_url, std::string_view address) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kEscaped = "\"#%<>?[\\]^`{|}";
  std::string url(base_url);
  // Takes bytes, not letters: "é" in UTF-8 is C3 A9 and becomes "%C3%A9". They are unsigned so
  // that those above 7F give a valid index into kHex. "%", "?" and "#" are encoded as well, so the
  // address must come decoded and without a query or fragment.
  for (unsigned char c : address) {
    if (c > 0x20 && c < 0x7f && kEscaped.find(static_cast<char>(c)) == std::string_view::npos) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace sitebuild
