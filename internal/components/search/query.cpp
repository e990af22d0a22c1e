#include "internal/components/search/query.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <iterator>
#include <vector>

#include "internal/components/search/varint.h"
#include "platform/text/utf8.h"

namespace search {

namespace {

constexpr std::size_t kMaxTerms = kMaxQueryWords + kMaxPrefixTerms;
// The postings of a prefix's terms, for each page of the index, that a
// query reads at most (but always those of one term).
constexpr std::uint64_t kPrefixPostingsPerPage = 2;
// A prefix of two letters may start thousands of words: the walk through
// them stops here, so that no query takes long.
constexpr std::uint32_t kMaxFormsWalked = 4096;
// The occurrences a snippet is chosen from, in each field of a hit.
constexpr std::size_t kMaxOccurrences = 256;
constexpr std::size_t kMaxOccurrencesPerTerm = 64;
// The fields a snippet is taken from, the first preferred where two are as good.
constexpr format::Field kSnippetFields[] = {format::kDescription, format::kBody, format::kHeadings,
                                            format::kCode};
constexpr std::size_t kSnippetFieldCount = std::size(kSnippetFields);

struct QueryTerm {
  format::Term record;
  std::uint32_t id;
  std::uint16_t word;  // the bit of the query's word it matches
  bool exact;          // the word's own term, not one its prefix starts
  float weight;        // its IDF, times kPrefixWeight for a prefix's term
};

struct Posting {
  std::uint32_t doc;
  std::uint8_t mask;
  std::uint32_t tf[format::kFields];
  std::uint32_t positions_size;
};

// A term's postings (index_format.h), read up to their end or to the
// first thing in them that cannot be. A posting's counts are those of the
// fields in its mask; the others are left as they were.
class PostingReader {
 public:
  PostingReader(std::string_view bytes, std::uint32_t pages) : bytes_(bytes), pages_(pages) {}

  // Goes on from `skip`; false where it cannot be.
  bool seek(const format::Skip& skip) {
    if (skip.postings > bytes_.size() || skip.doc_before >= pages_) return false;
    at_ = skip.postings;
    doc_ = skip.doc_before;
    first_ = false;
    return true;
  }

  bool next(Posting& p) {
    std::uint32_t delta;
    if (!varint(delta)) return false;
    if (first_) {
      doc_ = delta;
      first_ = false;
    } else {
      if (delta == 0 || delta >= pages_ - doc_) return false;
      doc_ += delta;
    }
    if (doc_ >= pages_ || at_ >= bytes_.size()) return false;
    p.doc = doc_;
    p.mask = static_cast<std::uint8_t>(bytes_[at_++]);
    if (p.mask == 0 || p.mask >> format::kFields) return false;
    for (unsigned fields = p.mask; fields; fields &= fields - 1) {
      std::uint32_t& tf = p.tf[std::countr_zero(fields)];
      if (!varint(tf) || tf == 0) return false;
    }
    p.positions_size = 0;
    return !(p.mask & format::kPositionFields) || varint(p.positions_size);
  }

 private:
  bool varint(std::uint32_t& v) {
    if (at_ < bytes_.size() && static_cast<unsigned char>(bytes_[at_]) < 0x80) {
      v = static_cast<unsigned char>(bytes_[at_++]);
      return true;
    }
    return ReadVarint(bytes_, at_, v);
  }

  std::string_view bytes_;
  std::uint32_t pages_;
  std::size_t at_ = 0;
  std::uint32_t doc_ = 0;
  bool first_ = true;
};

// Sorts the few elements of [first, last): the words, the hits.
template <class T, class Less>
void SortFew(T* first, T* last, Less less) {
  for (T* i = first; i != last; ++i)
    for (T* j = i; j != first && less(*j, *(j - 1)); --j) std::swap(*j, *(j - 1));
}

std::size_t Chars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

QueryWords ReadQuery(std::string_view query) {
  QueryWords q;
  const std::string_view head = query.substr(0, text::CutAtBoundary(query, kMaxQueryBytes));
  Words words(head);
  for (Word w; q.count < kMaxQueryWords && words.next(w);)
    q.words[q.count++] = head.substr(w.offset, w.length);
  return q;
}

struct Searcher::Memory {
  Memory(Language lang, std::uint32_t pages)
      : analyzer(lang), score(pages), matched(pages), touched(pages), ranked(pages) {}

  Analyzer analyzer;
  // Per page: its score, the bits of the query's words it has, and the
  // pages the query touched, to be cleared before the next.
  std::vector<float> score;
  std::vector<std::uint16_t> matched;
  std::vector<std::uint32_t> touched;
  std::size_t touched_count = 0;
  std::vector<std::uint32_t> ranked;

  QueryTerm terms[kMaxTerms];
  std::size_t term_count = 0;

  Hit hits[kHitsPerPage];
  std::uint32_t hit_docs[kHitsPerPage];
  SnippetPiece pieces[kHitsPerPage][kMaxSnippetPieces];
  // Where a hit's page is in a term's postings.
  struct HitTerm {
    bool found;
    std::uint8_t mask;
    std::uint32_t tf[format::kFields];
    std::uint64_t positions;  // from the start of the term's positions
  } hit_terms[kHitsPerPage][kMaxTerms];
  Occurrence occurrences[kSnippetFieldCount][kMaxOccurrences];
};

Searcher::Searcher(const Index& index)
    : index_(index), m_(std::make_unique<Memory>(index.language(), index.pages())) {}

Searcher::~Searcher() = default;

TagView Searcher::tag(std::uint32_t i) const {
  format::Tag t;
  if (!index_.tag(i, t)) return {};
  return {index_.str(t.label), index_.str(t.url)};
}

Results Searcher::search(std::string_view query, std::uint32_t page) {
  Memory& m = *m_;
  for (std::size_t i = 0; i < m.touched_count; ++i) {
    m.score[m.touched[i]] = 0;
    m.matched[m.touched[i]] = 0;
  }
  m.touched_count = 0;
  m.term_count = 0;
  Results results;
  results.page = page;
  const std::uint32_t pages = index_.pages();
  const QueryWords q = ReadQuery(query);
  if (q.count == 0 || pages == 0) return results;

  auto add = [&](std::uint32_t id, const format::Term& t, std::uint16_t bit, bool exact) {
    const double df = std::min<double>(t.docs, pages);
    const auto idf = static_cast<float>(std::log(1.0 + (pages - df + 0.5) / (df + 0.5)));
    m.terms[m.term_count++] = {t, id, bit, exact, exact ? idf : idf * kPrefixWeight};
  };

  // Each word's terms: its own, and for the last word those of the longer
  // words it starts, the ones in the most pages.
  struct QueryWord {
    std::size_t first, count;
    std::uint64_t cost;  // postings to read
    std::uint16_t bit;
  } words[kMaxQueryWords];
  std::size_t word_count = 0;
  std::uint16_t required = 0;
  for (std::size_t i = 0; i < q.count; ++i) {
    const bool last = i + 1 == q.count;
    const Analyzer::Forms forms = m.analyzer.forms(q.words[i]);
    const auto bit = static_cast<std::uint16_t>(1u << word_count);
    const std::size_t first = m.term_count;
    std::uint32_t exact;
    format::Term t;
    const bool has_exact = index_.find_term(forms.term, exact) && index_.term(exact, t);
    if (has_exact) {
      // A word said twice asks for nothing more.
      const bool again = std::any_of(m.terms, m.terms + m.term_count, [&](const QueryTerm& qt) {
        return qt.exact && qt.id == exact;
      });
      if (again && !last) continue;
      add(exact, t, bit, true);
    }
    // Two letters typed ("Ae"), though they may fold to one ("ä").
    if (last && Chars(q.words[i]) >= kMinPrefixChars) {
      const std::string_view prefix = forms.folded;
      format::Form f;
      for (std::uint32_t k = index_.first_form(prefix), walked = 0;
           walked < kMaxFormsWalked && index_.form(k, f) && index_.str(f.text).starts_with(prefix);
           ++k, ++walked) {
        if ((has_exact && f.term == exact) || !index_.term(f.term, t)) continue;
        QueryTerm* begin = m.terms + first;
        QueryTerm* end = m.terms + m.term_count;
        if (std::any_of(begin, end, [&](const QueryTerm& qt) { return qt.id == f.term; })) continue;
        const std::size_t exacts = has_exact ? 1 : 0;
        if (m.term_count - first < kMaxPrefixTerms + exacts) {
          add(f.term, t, bit, false);
          continue;
        }
        QueryTerm* fewest = std::min_element(
            begin + exacts, end,
            [](const QueryTerm& a, const QueryTerm& b) { return a.record.docs < b.record.docs; });
        if (t.docs > fewest->record.docs) {
          --m.term_count;
          std::swap(*fewest, *(end - 1));
          add(f.term, t, bit, false);
        }
      }
      // Of those, the ones in the most pages while their postings add up
      // to no more than kPrefixPostingsPerPage a page.
      QueryTerm* prefixed = m.terms + first + (has_exact ? 1 : 0);
      SortFew(prefixed, m.terms + m.term_count,
              [](const QueryTerm& a, const QueryTerm& b) { return a.record.docs > b.record.docs; });
      std::uint64_t postings = 0;
      for (QueryTerm* k = prefixed; k < m.terms + m.term_count; ++k) {
        postings += k->record.docs;
        if (k > prefixed && postings > kPrefixPostingsPerPage * pages) {
          m.term_count = static_cast<std::size_t>(k - m.terms);
          break;
        }
      }
    }
    // A word that no page has: no page has every word.
    if (m.term_count == first) return results;
    std::uint64_t cost = 0;
    for (std::size_t k = first; k < m.term_count; ++k) cost += m.terms[k].record.docs;
    words[word_count++] = {first, m.term_count - first, cost, bit};
    required |= bit;
  }

  // The words in fewest pages first: each later word reads only the
  // pages that have every word before it.
  SortFew(words, words + word_count,
          [](const QueryWord& a, const QueryWord& b) { return a.cost < b.cost; });
  float b_per_length[format::kFields];
  for (int f = 0; f < format::kFields; ++f) {
    const float a = index_.average_length(static_cast<format::Field>(f));
    b_per_length[f] = a > 1e-3f ? kB / a : 0.0f;
  }
  std::uint16_t done = 0;
  for (std::size_t w = 0; w < word_count; ++w) {
    for (std::size_t k = words[w].first; k < words[w].first + words[w].count; ++k) {
      const QueryTerm& qt = m.terms[k];
      PostingReader postings(index_.postings(qt.record), pages);
      for (Posting p{}; postings.next(p);) {
        std::uint16_t& has = m.matched[p.doc];
        if ((has & done) != done) continue;
        if (has == 0) m.touched[m.touched_count++] = p.doc;
        has |= words[w].bit;
        std::uint32_t length[format::kFields];
        if (!index_.lengths(p.doc, length)) continue;
        float tf = 0;
        for (unsigned fields = p.mask; fields; fields &= fields - 1) {
          const int f = std::countr_zero(fields);
          tf += kFieldWeights[f] * static_cast<float>(p.tf[f]) /
                ((1 - kB) + b_per_length[f] * static_cast<float>(length[f]));
        }
        m.score[p.doc] += qt.weight * tf * (kK1 + 1) / (kK1 + tf);
      }
    }
    done |= words[w].bit;
  }

  std::size_t total = 0;
  for (std::size_t i = 0; i < m.touched_count; ++i)
    if (m.matched[m.touched[i]] == required) m.ranked[total++] = m.touched[i];
  results.total = static_cast<std::uint32_t>(total);
  results.pages = static_cast<std::uint32_t>((total + kHitsPerPage - 1) / kHitsPerPage);
  if (page < 1 || page > results.pages) return results;
  const std::size_t begin = std::size_t{page - 1} * kHitsPerPage;
  const std::size_t end = std::min(total, begin + kHitsPerPage);
  auto day = [&](std::uint32_t doc) {
    format::Doc d;
    return index_.doc(doc, d) ? d.day : 0;
  };
  std::partial_sort(m.ranked.begin(), m.ranked.begin() + static_cast<std::ptrdiff_t>(end),
                    m.ranked.begin() + static_cast<std::ptrdiff_t>(total),
                    [&](std::uint32_t a, std::uint32_t b) {
                      if (m.score[a] != m.score[b]) return m.score[a] > m.score[b];
                      const std::uint32_t da = day(a), db = day(b);
                      return da != db ? da > db : a < b;
                    });

  const std::size_t hit_count = end - begin;
  for (std::size_t h = 0; h < hit_count; ++h) {
    m.hit_docs[h] = m.ranked[begin + h];
    format::Doc d{};
    index_.doc(m.hit_docs[h], d);
    // Tags outside the table (a damaged index) are none.
    if (d.first_tag > index_.tags() || d.tag_count > index_.tags() - d.first_tag) d.tag_count = 0;
    m.hits[h] = {index_.str(d.url), index_.str(d.title), index_.str(d.date),
                 d.first_tag,       d.tag_count,         {}};
  }

  // Where each hit's page is in each term's postings: read from the Skip
  // before it.
  for (std::size_t k = 0; k < m.term_count; ++k) {
    const format::Term& t = m.terms[k].record;
    const std::uint32_t skips = t.docs > 0 ? (t.docs - 1) / format::kSkipEvery : 0;
    for (std::size_t h = 0; h < hit_count; ++h) {
      Memory::HitTerm& ht = m.hit_terms[h][k];
      ht.found = false;
      const std::uint32_t doc = m.hit_docs[h];
      format::Skip skip;
      auto read_skip = [&](std::uint32_t i) {
        const std::uint64_t at = std::uint64_t{t.skips} + i;
        return at <= UINT32_MAX && index_.skip(static_cast<std::uint32_t>(at), skip);
      };
      std::uint32_t lo = 0, hi = skips;  // the Skips before `doc`: [0, lo)
      while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (!read_skip(mid))
          hi = mid;
        else if (skip.doc_before < doc)
          lo = mid + 1;
        else
          hi = mid;
      }
      PostingReader postings(index_.postings(t), pages);
      std::uint64_t positions = 0;
      if (lo > 0) {
        if (!read_skip(lo - 1) || !postings.seek(skip)) continue;
        positions = skip.positions;
      }
      for (Posting p{}; postings.next(p) && p.doc <= doc; positions += p.positions_size) {
        if (p.doc < doc) continue;
        ht.found = true;
        ht.mask = p.mask;
        std::copy(std::begin(p.tf), std::end(p.tf), std::begin(ht.tf));
        ht.positions = positions;
        break;
      }
    }
  }

  for (std::size_t h = 0; h < hit_count; ++h) {
    format::Doc d{};
    index_.doc(m.hit_docs[h], d);
    std::size_t counts[kSnippetFieldCount] = {};
    std::size_t best_field = kSnippetFieldCount;
    Passage best;
    for (std::size_t s = 0; s < kSnippetFieldCount; ++s) {
      const format::Field field = kSnippetFields[s];
      const std::string_view text = index_.str(d.stored[field]);
      Occurrence* occ = m.occurrences[s];
      std::size_t& n = counts[s];
      for (std::size_t k = 0; k < m.term_count; ++k) {
        const Memory::HitTerm& ht = m.hit_terms[h][k];
        if (!ht.found || !(ht.mask & 1 << field)) continue;
        const std::string_view bytes = index_.positions(m.terms[k].record);
        if (ht.positions > bytes.size()) continue;
        std::size_t at = static_cast<std::size_t>(ht.positions);
        std::uint32_t v;
        bool ok = true;
        // Past the positions of the fields before this one.
        for (int f = 0; ok && f < field; ++f)
          if (format::kPositionFields & ht.mask & 1 << f)
            for (std::uint32_t i = 0; ok && i < ht.tf[f]; ++i) ok = ReadVarint(bytes, at, v);
        std::uint64_t offset = 0;
        for (std::uint32_t i = 0;
             ok && i < ht.tf[field] && i < kMaxOccurrencesPerTerm && n < kMaxOccurrences; ++i) {
          ok = ReadVarint(bytes, at, v);
          offset += v;
          if (!ok || offset >= text.size()) break;
          const std::size_t word_end = Words::EndOfWord(text, static_cast<std::size_t>(offset));
          occ[n++] = {static_cast<std::uint32_t>(offset),
                      static_cast<std::uint32_t>(word_end - offset), m.terms[k].word};
        }
      }
      std::sort(occ, occ + n,
                [](const Occurrence& a, const Occurrence& b) { return a.offset < b.offset; });
      // One word matched by two terms, only in a damaged index.
      n = static_cast<std::size_t>(std::unique(occ, occ + n,
                                               [](const Occurrence& a, const Occurrence& b) {
                                                 return a.offset == b.offset;
                                               }) -
                                   occ);
      if (n == 0) continue;
      const Passage p = BestPassage(std::span<const Occurrence>(occ, n));
      if (best_field == kSnippetFieldCount || Better(p, best)) {
        best = p;
        best_field = s;
      }
    }
    if (best_field == kSnippetFieldCount) {
      // Matched only in its title or tags: the start of its first text.
      std::size_t s = 0;
      while (s + 1 < kSnippetFieldCount && index_.str(d.stored[kSnippetFields[s]]).empty()) ++s;
      m.hits[h].snippet = MakeSnippet(index_.str(d.stored[kSnippetFields[s]]), {}, m.pieces[h]);
    } else {
      m.hits[h].snippet = MakeSnippet(
          index_.str(d.stored[kSnippetFields[best_field]]),
          std::span<const Occurrence>(m.occurrences[best_field], counts[best_field]), m.pieces[h]);
    }
  }
  results.hits = std::span<const Hit>(m.hits, hit_count);
  return results;
}

}  // namespace search
