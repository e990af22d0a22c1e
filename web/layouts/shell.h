#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace layouts {

// A page rendered when the site is built with holes where a request's own
// parts go, such as the search's query and results: in each hole's place
// the byte 0x01, a letter naming the hole and 0x01 again (Hole). A site's
// texts are UTF-8 without that control byte, so the marks stand for holes
// alone. Made once, then read-only: any number of requests fill it at once.
class Shell {
 public:
  static constexpr std::size_t kMaxPieces = 16;

  // The mark of the hole `name`.
  static std::string Hole(char name);

  // A run of markup, then the hole after it; '\0' after the last.
  struct Piece {
    std::string_view markup;
    char hole = '\0';
  };

  // Reads the page `text`, which must outlive the shell; false, and the
  // shell empty, where a 0x01 starts no mark or the pieces are too many.
  bool open(std::string_view text);
  std::span<const Piece> pieces() const { return {pieces_, count_}; }
  // The holes in their order: "tquq" for a title, two links and a field.
  std::string holes() const;

 private:
  Piece pieces_[kMaxPieces];
  std::size_t count_ = 0;
};

}  // namespace layouts
