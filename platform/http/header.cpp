/*
 * Lookups scan the first n_ elements of fields_ in order; slots past n_ are spares whose strings
 * keep their buffers. Removal swaps dropped fields behind n_ instead of erasing them, and add()
 * fills a spare slot before it grows the vector. Views returned by get() point into a field's
 * string, so a later set(), add() or del() may invalidate them.
 */
#include "platform/http/header.h"

namespace http {

using base::ascii::EqualFold;

std::string_view TrimOWS(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool HasToken(std::string_view list, std::string_view token) {
  while (true) {
    std::size_t comma = list.find(',');
    if (EqualFold(TrimOWS(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

std::string_view Header::get(std::string_view name) const {
  for (std::size_t i = 0; i < n_; ++i)
    if (EqualFold(fields_[i].name, name)) return fields_[i].value;
  return {};
}

bool Header::has(std::string_view name) const {
  for (std::size_t i = 0; i < n_; ++i)
    if (EqualFold(fields_[i].name, name)) return true;
  return false;
}

void Header::add(std::string_view name, std::string_view value) {
  if (n_ == fields_.size()) fields_.emplace_back();
  Field& f = fields_[n_++];
  f.name.assign(name);
  f.value.assign(value);
}

void Header::set(std::string_view name, std::string_view value) {
  for (std::size_t i = 0; i < n_; ++i) {
    if (EqualFold(fields_[i].name, name)) {
      fields_[i].value.assign(value);
      // drop later duplicates
      std::size_t out = i + 1;
      // Kept fields move down in order. With A, B, a, setting A keeps B at index 1 and leaves out
      // at 2, so the second A ends up past n_.
      for (std::size_t j = i + 1; j < n_; ++j)
        if (!EqualFold(fields_[j].name, name)) std::swap(fields_[out++], fields_[j]);
      n_ = out;
      return;
    }
  }
  add(name, value);
}

void Header::del(std::string_view name) {
  std::size_t out = 0;
  for (std::size_t j = 0; j < n_; ++j)
    if (!EqualFold(fields_[j].name, name)) {
      if (out != j) std::swap(fields_[out], fields_[j]);
      ++out;
    }
  n_ = out;
}

}  // namespace http
