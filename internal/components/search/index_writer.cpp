/*
 * Turns the pages of one language into the bytes of a search index. A first pass over the pages
 * stores their texts and feeds each field to the builder, which gathers, per term, the pages,
 * counts and word offsets. A second pass over the sorted terms packs these into delta-coded
 * postings and positions, with skips to start from in long lists. Last come the header and the
 * sections. Texts from both passes go into one shared string, so section sizes can be taken only
 * when the last form is in it.
 */
#include "internal/components/search/index_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>

#include "internal/components/search/index_format.h"
#include "internal/components/search/stored_text.h"
#include "internal/components/search/varint.h"

namespace search {

namespace {

using format::Field;

// One term in one page. `tf` counts it per field; `positions` holds the byte offsets of its words,
// and only for the fields in kPositionFields.
struct Posting {
  std::uint32_t doc;
  std::uint32_t tf[format::kFields] = {};
  std::vector<std::uint32_t> positions[format::kFields];
};

struct TermBuild {
  std::vector<Posting> postings;  // by doc, as the docs are read in order
};

// Leaves `day` as it was on failure. "2026-10-01" becomes 20261001, from which 202610 % 100 gives
// month 10 and the last two digits day 1. As plain numbers such days sort in the order of time,
// which the search uses to put newer pages first among equal scores.
bool ParseDay(std::string_view date, std::uint32_t& day) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  std::uint32_t v = 0;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (date[i] < '0' || date[i] > '9') return false;
    v = v * 10 + static_cast<std::uint32_t>(date[i] - '0');
  }
  const std::uint32_t month = v / 100 % 100, mday = v % 100;
  if (month < 1 || month > 12 || mday < 1 || mday > 31) return false;
  day = v;
  return true;
}

class Builder {
 public:
  explicit Builder(Language lang) : analyzer_(lang) {}

  // Adds the terms of `text`, field `f` of page `doc`; returns how many.
  std::uint32_t add(std::uint32_t doc, Field f, std::string_view text) {
    Words words(text);
    std::uint32_t n = 0;
    for (Word w; words.next(w);) {
      const Analyzer::Forms forms = analyzer_.forms(text.substr(w.offset, w.length));
      // Words without a term are not counted, so a field's length is the number of its indexed
      // words.
      if (forms.term.empty()) continue;
      ++n;
      auto [it, added] = terms_.try_emplace(std::string(forms.term));
      std::vector<Posting>& postings = it->second.postings;
      // Pages must be added in ascending order: then only the last posting can be this page's, and
      // all its fields share that one posting.
      if (postings.empty() || postings.back().doc != doc) {
        postings.emplace_back();
        postings.back().doc = doc;
      }
      Posting& p = postings.back();
      ++p.tf[f];
      if (format::kPositionFields & 1 << f) p.positions[f].push_back(w.offset);
      // The view points at a key of `terms_`. Map nodes stay where they are and none is erased, so
      // it holds as long as the builder does. A folded word met again keeps its first term.
      forms_.try_emplace(std::string(forms.folded), it->first);
    }
    return n;
  }

  const std::map<std::string, TermBuild>& terms() const { return terms_; }
  const std::map<std::string, std::string_view>& forms() const { return forms_; }

 private:
  Analyzer analyzer_;
  // Sorted, because the order of this map becomes the order of the term table and so the term ids.
  std::map<std::string, TermBuild> terms_;
  // Sorted, so that the forms with a common prefix lie side by side; a prefix search walks them
  // from the first until one no longer matches.
  std::map<std::string, std::string_view> forms_;  // folded word to its term
};

class Out {
 public:
  explicit Out(std::string& bytes) : bytes_(bytes) {}

  template <class T>
  void put(const T& v) {
    // Copies the object's memory as it is, so T must be a plain record without pointers, and its
    // layout is the layout in the index.
    bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string& bytes_;
};

}  // namespace

base::Error WriteIndex(Language lang, std::span<const Document> docs, std::string& out) {
  Builder builder(lang);
  std::string text;
  // Appends `s` and returns its place, counted from the start of the text section. Equal strings
  // are stored again each time.
  auto str = [&](std::string_view s) {
    format::Str r{static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(s.size())};
    text.append(s);
    return r;
  };

  std::vector<format::Doc> records;
  std::vector<format::Tag> tags;
  // Summed as double, since a float no longer holds every whole number past 2^24.
  double total_length[format::kFields] = {};
  for (std::uint32_t id = 0; id < docs.size(); ++id) {
    const Document& d = docs[id];
    format::Doc r{};
    if (!d.date.empty() && !ParseDay(d.date, r.day))
      return base::Error::Text(d.url + ": the date " + d.date + " is not YYYY-MM-DD");
    const std::string title = StoredText(d.title);
    r.url = str(d.url);
    r.title = str(title);
    r.date = str(d.date);
    // A page's tags are stored in one run, so the first index and the count are enough to find
    // them.
    r.first_tag = static_cast<std::uint32_t>(tags.size());
    r.tag_count = static_cast<std::uint32_t>(d.tags.size());
    std::string labels;
    for (const Tag& t : d.tags) {
      tags.push_back({str(t.label), str(t.url)});
      // The line break keeps the last word of one label apart from the first of the next.
      labels.append(t.label).push_back('\n');
    }
    r.stored[format::kTitle] = r.title;
    r.length[format::kTitle] = builder.add(id, format::kTitle, title);
    r.length[format::kTags] = builder.add(id, format::kTags, labels);
    const std::pair<Field, const std::string*> stored[] = {{format::kHeadings, &d.headings},
                                                           {format::kDescription, &d.description},
                                                           {format::kBody, &d.body},
                                                           {format::kCode, &d.code}};
    for (const auto& [f, source] : stored) {
      // The same cleaned text is stored and indexed; offsets taken from the source would miss
      // their words where spaces were joined.
      const std::string s = StoredText(*source);
      r.stored[f] = str(s);
      r.length[f] = builder.add(id, f, s);
    }
    for (int f = 0; f < format::kFields; ++f) total_length[f] += r.length[f];
    records.push_back(r);
  }

  // The postings and positions of each term, in the terms' order.
  std::string postings, positions;
  std::vector<format::Skip> skips;
  std::vector<format::Term> terms;
  std::unordered_map<std::string_view, std::uint32_t> term_ids;
  for (const auto& [term, build] : builder.terms()) {
    format::Term t{};
    t.text = str(term);
    t.docs = static_cast<std::uint32_t>(build.postings.size());
    t.postings = static_cast<std::uint32_t>(postings.size());
    t.positions = static_cast<std::uint32_t>(positions.size());
    t.skips = static_cast<std::uint32_t>(skips.size());
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < build.postings.size(); ++i) {
      const Posting& p = build.postings[i];
      // A skip stands before every kSkipEvery-th posting but the first, so a term in n pages has
      // (n - 1) / kSkipEvery of them. The reader works out that number itself. The offsets count
      // from the start of the term's own bytes.
      if (i > 0 && i % format::kSkipEvery == 0)
        skips.push_back({previous, static_cast<std::uint32_t>(postings.size() - t.postings),
                         static_cast<std::uint32_t>(positions.size() - t.positions)});
      // Pages 3, 7 and 8 are written as 3, 4 and 1. Only the first number may be 0, for page 0;
      // the reader stops at a later 0.
      PutVarint(postings, p.doc - previous);
      previous = p.doc;
      std::uint8_t mask = 0;
      // Bit f is set if field f has the term: counts in fields 0 and 2 give mask 5, followed by
      // just those two counts in field order.
      for (int f = 0; f < format::kFields; ++f)
        if (p.tf[f]) mask |= static_cast<std::uint8_t>(1 << f);
      postings.push_back(static_cast<char>(mask));
      for (int f = 0; f < format::kFields; ++f)
        if (p.tf[f]) PutVarint(postings, p.tf[f]);
      if (mask & format::kPositionFields) {
        const std::size_t start = positions.size();
        for (int f = 0; f < format::kFields; ++f) {
          // Each field starts again from 0: offsets 4 and 19 are written as 4 and 15.
          std::uint32_t at = 0;
          for (std::uint32_t offset : p.positions[f]) {
            PutVarint(positions, offset - at);
            at = offset;
          }
        }
        // With this size a reader adds up where a later page's positions begin without decoding
        // those before it.
        PutVarint(postings, static_cast<std::uint32_t>(positions.size() - start));
      }
    }
    t.postings_size = static_cast<std::uint32_t>(postings.size() - t.postings);
    t.positions_size = static_cast<std::uint32_t>(positions.size() - t.positions);
    term_ids.emplace(term, static_cast<std::uint32_t>(terms.size()));
    terms.push_back(t);
  }
  std::vector<format::Form> forms;
  // The lookup cannot fail, as every form was added together with a term, and all terms have their
  // ids by now.
  for (const auto& [folded, term] : builder.forms())
    forms.push_back({str(folded), term_ids.at(term)});

  format::Header h{};
  std::memcpy(h.magic, format::kMagic, sizeof h.magic);
  h.version = format::kVersion;
  h.header_size = sizeof h;
  h.language = static_cast<std::uint8_t>(lang);
  h.docs = static_cast<std::uint32_t>(records.size());
  h.tags = static_cast<std::uint32_t>(tags.size());
  h.terms = static_cast<std::uint32_t>(terms.size());
  h.forms = static_cast<std::uint32_t>(forms.size());
  h.skips = static_cast<std::uint32_t>(skips.size());
  // Without pages the average is 0, as dividing 0 by 0 would give NaN.
  for (int f = 0; f < format::kFields; ++f)
    h.average_length[f] =
        records.empty() ? 0.0f : static_cast<float>(total_length[f] / records.size());
  const std::uint64_t total =
      sizeof h + records.size() * sizeof(format::Doc) + tags.size() * sizeof(format::Tag) +
      terms.size() * sizeof(format::Term) + forms.size() * sizeof(format::Form) + postings.size() +
      positions.size() + text.size();
  if (total > std::numeric_limits<std::uint32_t>::max())
    return base::Error::Text("the search index would take more than 4 GiB");
  std::uint32_t at = sizeof h;
  auto section = [&](std::size_t size) {
    const format::Section s{at, static_cast<std::uint32_t>(size)};
    at += static_cast<std::uint32_t>(size);
    return s;
  };
  // The sections are laid out in the order of these calls, which must match the order of writing
  // below, or the offsets point into the wrong section.
  h.doc_table = section(records.size() * sizeof(format::Doc));
  h.tag_table = section(tags.size() * sizeof(format::Tag));
  h.term_table = section(terms.size() * sizeof(format::Term));
  h.form_table = section(forms.size() * sizeof(format::Form));
  h.postings = section(postings.size());
  h.skip_table = section(skips.size() * sizeof(format::Skip));
  h.positions = section(positions.size());
  h.text = section(text.size());
  h.size = at;

  // `out` is first touched here, so after an error it still holds what it held before.
  out.clear();
  out.reserve(at);
  Out o(out);
  o.put(h);
  for (const auto& r : records) o.put(r);
  for (const auto& t : tags) o.put(t);
  for (const auto& t : terms) o.put(t);
  for (const auto& f : forms) o.put(f);
  out.append(postings);
  for (const auto& k : skips) o.put(k);
  out.append(positions).append(text);
  return {};
}

}  // namespace search
