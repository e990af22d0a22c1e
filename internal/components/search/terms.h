#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct sb_stemmer;

// The terms of a text, made the same way when a site's index is written and
// when a query is read: the text split into words, each folded (Unicode's
// lower case, composed; in German ä/ae, ö/oe, ü/ue and ß/ss each one form)
// and then stemmed by the Snowball stemmer of its language.
namespace search {

enum class Language : std::uint8_t { kGerman, kEnglish };

// The site's language of a code ("de", "en"); false for any other.
bool LanguageOfCode(std::string_view code, Language& out);
std::string_view CodeOf(Language lang);

// A folded word is cut to this many bytes, at a character's boundary.
inline constexpr std::size_t kMaxTermBytes = 64;

// Where a word lies in its text, in bytes.
struct Word {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The words of a text: runs of letters, marks and numbers of any script.
// Everything else separates them: spaces, punctuation, symbols, control
// bytes, NUL, and every byte that starts no valid UTF-8 sequence.
class Words {
 public:
  explicit Words(std::string_view text) : text_(text) {}
  // The next word, false after the last.
  bool next(Word& word);
  // The end of the word that starts at `offset` of `text`.
  static std::size_t EndOfWord(std::string_view text, std::size_t offset);

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Folds and stems the words of one language. One for each thread: it holds
// the stemmer and the buffers of the forms it gives, and allocates nothing
// once it is made.
class Analyzer {
 public:
  explicit Analyzer(Language lang);
  ~Analyzer();
  Analyzer(const Analyzer&) = delete;
  Analyzer& operator=(const Analyzer&) = delete;

  Language language() const { return lang_; }

  // A word's folded form and its term (the folded form stemmed); both are
  // valid until the next call, and empty for a text that has no word.
  struct Forms {
    std::string_view folded;
    std::string_view term;
  };
  Forms forms(std::string_view word);
  // Only the folded form.
  std::string_view fold(std::string_view word);

 private:
  Language lang_;
  sb_stemmer* stemmer_;
  char folded_[kMaxTermBytes];
};

}  // namespace search
