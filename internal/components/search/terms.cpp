#include "internal/components/search/terms.h"

#include <libstemmer.h>

#include <cstdlib>
#include <string>

#include "platform/text/char_class.h"
#include "platform/text/compose.h"
#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"

namespace search {

namespace {

constexpr char32_t kFinalSigma = 0x03C2;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kSharpS = 0x00DF;

bool IsWordAt(std::string_view s, std::size_t at, std::uint32_t& width) {
  const text::Rune r = text::DecodeAt(s, at);
  width = r.width;
  return r.value != text::kInvalid && text::IsWordChar(r.value);
}

// The code point that `vowel` followed by "e" stands for in German
// spelling without umlauts, or 0.
char32_t Umlaut(char32_t vowel) {
  switch (vowel) {
    case 'a':
      return 0xE4;
    case 'o':
      return 0xF6;
    case 'u':
      return 0xFC;
    default:
      return 0;
  }
}

// The folded code points of a word, as many as fit in kMaxTermBytes.
class Folded {
 public:
  explicit Folded(bool german) : german_(german) {}

  // Adds the lower case of `c`; false once the word is full.
  bool add(char32_t c) {
    char32_t lower[3];
    const std::size_t n = text::LowerOf(c, lower);
    for (std::size_t i = 0; i < n; ++i)
      if (!put(lower[i] == kFinalSigma ? kSmallSigma : lower[i])) return false;
    return true;
  }

  std::string_view write(char* out) const {
    std::size_t len = 0;
    for (std::size_t i = 0; i < size_; ++i) len += text::EncodeUtf8(cps_[i], out + len);
    return {out, len};
  }

 private:
  bool put(char32_t c) {
    if (size_ > 0) {
      char32_t& last = cps_[size_ - 1];
      // A mark after the letter it belongs to: the two as one code point,
      // so that a decomposed "a" and diaeresis meet a composed "ä".
      if (text::ClassOf(c) == text::CharClass::kMark) {
        if (const char32_t composed = text::Compose(last, c)) return replace_last(composed);
      }
      if (german_ && c == 'e') {
        const char32_t umlaut = Umlaut(last);
        // "ue" after "q" is no ü ("Quelle").
        if (umlaut && !(last == 'u' && size_ > 1 && cps_[size_ - 2] == 'q'))
          return replace_last(umlaut);
      }
    }
    if (german_ && c == kSharpS) return push('s') && push('s');
    return push(c);
  }

  // The last code point as `c`, which may be wider.
  bool replace_last(char32_t c) {
    const std::size_t bytes = bytes_ - Width(cps_[size_ - 1]) + Width(c);
    if (bytes > kMaxTermBytes) return false;
    cps_[size_ - 1] = c;
    bytes_ = bytes;
    return true;
  }

  bool push(char32_t c) {
    if (bytes_ + Width(c) > kMaxTermBytes) return false;
    cps_[size_++] = c;
    bytes_ += Width(c);
    return true;
  }

  static std::size_t Width(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }

  bool german_;
  char32_t cps_[kMaxTermBytes];
  std::size_t size_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace

bool LanguageOfCode(std::string_view code, Language& out) {
  if (code == "de") {
    out = Language::kGerman;
    return true;
  }
  if (code == "en") {
    out = Language::kEnglish;
    return true;
  }
  return false;
}

std::string_view CodeOf(Language lang) {
  return lang == Language::kGerman ? "de" : "en";
}

bool Words::next(Word& word) {
  std::uint32_t width;
  while (at_ < text_.size() && !IsWordAt(text_, at_, width)) at_ += width;
  if (at_ == text_.size()) return false;
  const std::size_t end = EndOfWord(text_, at_);
  word = {static_cast<std::uint32_t>(at_), static_cast<std::uint32_t>(end - at_)};
  at_ = end;
  return true;
}

std::size_t Words::EndOfWord(std::string_view text, std::size_t offset) {
  std::uint32_t width;
  while (offset < text.size() && IsWordAt(text, offset, width)) offset += width;
  return offset;
}

Analyzer::Analyzer(Language lang)
    : lang_(lang),
      stemmer_(sb_stemmer_new(lang == Language::kGerman ? "german" : "english", "UTF_8")) {
  if (stemmer_ == nullptr) std::abort();  // out of memory: the stemmers are linked in
  // The stemmer's buffer grows to the longest word it was given: given one
  // longer than any folded word now, it never grows again.
  const std::string longest(4 * kMaxTermBytes, 'a');
  sb_stemmer_stem(stemmer_, reinterpret_cast<const sb_symbol*>(longest.data()),
                  static_cast<int>(longest.size()));
}

Analyzer::~Analyzer() {
  sb_stemmer_delete(stemmer_);
}

std::string_view Analyzer::fold(std::string_view word) {
  Folded f(lang_ == Language::kGerman);
  for (std::size_t i = 0; i < word.size();) {
    const text::Rune r = text::DecodeAt(word, i);
    i += r.width;
    if (r.value == text::kInvalid || !text::IsWordChar(r.value)) continue;
    if (!f.add(r.value)) break;
  }
  return f.write(folded_);
}

Analyzer::Forms Analyzer::forms(std::string_view word) {
  const std::string_view folded = fold(word);
  if (folded.empty()) return {};
  const sb_symbol* stem = sb_stemmer_stem(
      stemmer_, reinterpret_cast<const sb_symbol*>(folded.data()), static_cast<int>(folded.size()));
  // Null only when the stemmer cannot grow its buffer, which it never needs to.
  if (stem == nullptr) return {folded, folded};
  return {
      folded,
      {reinterpret_cast<const char*>(stem), static_cast<std::size_t>(sb_stemmer_length(stemmer_))}};
}

}  // namespace search
