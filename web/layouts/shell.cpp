/*
 * Splits a page's text at its marked holes into views of that text, copying no markup.
 */
#include "web/layouts/shell.h"

namespace layouts {

namespace {

constexpr char kMark = '\x01';

}  // namespace

std::string Shell::Hole(char name) {
  return {kMark, name, kMark};
}

bool Shell::open(std::string_view text) {
  count_ = 0;
  for (;;) {
    const std::size_t at = text.find(kMark);
    // Tested before the final run is stored too, so a page can have at most 15 holes: the
    // sixteenth piece has to be the markup after them.
    if (count_ == kMaxPieces) break;
    if (at == std::string_view::npos) {
      pieces_[count_++] = {text, '\0'};
      return true;
    }
    if (text.size() - at < 3 || text[at + 1] == '\0' || text[at + 1] == kMark ||
        text[at + 2] != kMark)
      break;
    pieces_[count_++] = {text.substr(0, at), text[at + 1]};
    text.remove_prefix(at + 3);
  }
  count_ = 0;
  return false;
}

std::string Shell::holes() const {
  std::string out;
  for (std::size_t i = 0; i < count_; ++i)
    if (pieces_[i].hole) out += pieces_[i].hole;
  return out;
}

}  // namespace layouts
