// The site's search on made-up sites whose words are drawn from real prose:
// German from Debian's manpages-de (scripts/setup.sh --bench), English from
// /usr/share/common-licenses. For 1,000 and 5,000 pages in each language:
// the index's size, the time to open it, the CPU of two-word queries, and of
// 100,000 queries made of the index's own words and random bytes, each timed
// alone (the thread's CPU clock); and two-word queries through the server's
// search handler, the language prefix before it and the page of results
// after, with the heap allocations of each. Run: build/release/bench/search_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "internal/components/page/source.h"
#include "internal/components/search/index_format.h"
#include "internal/components/search/index_writer.h"
#include "internal/components/search/query.h"
#include "internal/components/search/terms.h"
#include "internal/components/translate/resource.h"
#include "internal/handlers/handlesearch/resource.h"
#include "internal/templer/middleware.h"
#include "platform/base/testing/heap_count.h"
#include "platform/http/header.h"
#include "platform/http/mux.h"
#include "platform/http/response_writer.h"
#include "platform/http/testing/counting_writer.h"
#include "platform/http/testing/test_request.h"
#include "platform/log/log.h"
#include "web/layouts/shell.h"
#include "web/site/search_page.h"

namespace {

using search::Language;

// Roff without its requests' names and escapes: the man pages' prose.
std::string FromRoff(const std::string& roff) {
  std::string out;
  std::istringstream in(roff);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(".\\\"") || line.starts_with("'\\\"")) continue;
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) {
      const std::size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      line = line.substr(space + 1);
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '\\' || i + 1 == line.size()) {
        if (line[i] != '"') out += line[i];
        continue;
      }
      const char e = line[++i];
      if (e == 'f' || e == 's') {
        ++i;
      } else if (e == '(') {
        i += 2;
      } else if (e == '[') {
        while (i < line.size() && line[i] != ']') ++i;
      } else if (e == '*' && i + 1 < line.size()) {
        i += line[i + 1] == '(' ? 3 : 1;
      } else if (e == '-' || e == ' ' || e == '&' || e == 'e') {
        out += e == '&' ? "" : e == 'e' ? "\\" : e == '-' ? "-" : " ";
      }
    }
    out += '\n';
  }
  return out;
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Gunzipped(const std::filesystem::path& p) {
  std::string out;
  FILE* f = ::popen(("gzip -dc '" + p.string() + "'").c_str(), "r");
  if (f == nullptr) return out;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  ::pclose(f);
  return out;
}

// The prose of a language, as its words in order.
const std::vector<std::string>& Prose(Language lang) {
  static std::map<Language, std::vector<std::string>> cache;
  auto& words = cache[lang];
  if (!words.empty()) return words;
  std::vector<std::filesystem::path> files;
  const char* dir = lang == Language::kGerman ? "/usr/share/man/de" : "/usr/share/common-licenses";
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file() && !e.is_symlink()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::string text;
  for (const auto& f : files) {
    if (text.size() > (8u << 20)) break;
    text += lang == Language::kGerman ? FromRoff(Gunzipped(f)) : ReadAll(f);
    text += '\n';
  }
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) {
    std::fprintf(stderr, "search_bench: no prose in %s (scripts/setup.sh --bench)\n", dir);
    std::exit(1);
  }
  return words;
}

// `n` words of the prose from a place chosen by `rng`.
std::string Run(const std::vector<std::string>& prose, std::mt19937& rng, std::size_t n) {
  std::size_t at = std::uniform_int_distribution<std::size_t>(0, prose.size() - n - 1)(rng);
  std::string out;
  for (std::size_t i = 0; i < n; ++i) (out += prose[at + i]) += ' ';
  return out;
}

struct Site {
  std::vector<search::Document> docs;
  std::size_t text_bytes = 0;  // of every field's text
  std::string bytes;
  search::Index index;
  double write_seconds = 0;
};

const Site& MakeSite(Language lang, int pages) {
  static std::map<std::pair<Language, int>, std::unique_ptr<Site>> cache;
  auto& site = cache[{lang, pages}];
  if (site) return *site;
  site = std::make_unique<Site>();
  const auto& prose = Prose(lang);
  std::mt19937 rng(static_cast<unsigned>(pages));
  auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<std::string> tag_names;
  for (int i = 0; i < 30; ++i) tag_names.push_back(Run(prose, rng, 1));
  const std::string lc(search::CodeOf(lang));
  for (int i = 0; i < pages; ++i) {
    search::Document d;
    d.url = "/" + lc + "/page-" + std::to_string(i);
    d.title = Run(prose, rng, between(2, 7));
    if (between(0, 9) > 0) {
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", between(2012, 2026), between(1, 12),
                    between(1, 28));
      d.date = date;
    }
    for (int t = between(0, 3); t > 0; --t) {
      const std::string& name = tag_names[static_cast<std::size_t>(between(0, 29))];
      d.tags.push_back({name, "/" + lc + "/tags/" + std::to_string(t)});
    }
    d.description = Run(prose, rng, between(8, 25));
    for (int h = between(1, 5); h > 0; --h) d.headings += Run(prose, rng, between(2, 6)) + "\n";
    for (int p = between(3, 10); p > 0; --p) d.body += Run(prose, rng, between(30, 90)) + "\n\n";
    if (between(0, 2) == 0) d.code = Run(prose, rng, between(10, 40));
    site->text_bytes +=
        d.title.size() + d.description.size() + d.headings.size() + d.body.size() + d.code.size();
    for (const auto& t : d.tags) site->text_bytes += t.label.size();
    site->docs.push_back(std::move(d));
  }
  timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  if (search::WriteIndex(lang, site->docs, site->bytes)) std::exit(1);
  clock_gettime(CLOCK_MONOTONIC, &b);
  site->write_seconds = static_cast<double>(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9;
  if (search::Index::Open(site->bytes, site->index)) std::exit(1);
  return *site;
}

Language LangOf(const benchmark::State& state) {
  return state.range(0) == 0 ? Language::kGerman : Language::kEnglish;
}

double ThreadCpuNanos() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The steal the machine's CPUs saw, from /proc/stat, as a share of their time.
struct Steal {
  static std::pair<double, double> Read() {
    std::ifstream in("/proc/stat");
    std::string cpu;
    double v, total = 0, steal = 0;
    in >> cpu;
    for (int i = 0; i < 10 && in >> v; ++i) {
      total += v;
      if (i == 7) steal = v;
    }
    return {steal, total};
  }
  std::pair<double, double> start = Read();
  double share() const {
    const auto now = Read();
    return now.second > start.second ? (now.first - start.first) / (now.second - start.second) : 0;
  }
};

void Percentiles(benchmark::State& state, std::vector<double>& nanos) {
  std::sort(nanos.begin(), nanos.end());
  auto at = [&](double q) {
    return nanos[static_cast<std::size_t>(q * static_cast<double>(nanos.size() - 1))] / 1e3;
  };
  double sum = 0;
  for (double n : nanos) sum += n;
  state.counters["queries"] = static_cast<double>(nanos.size());
  state.counters["mean_us"] = sum / static_cast<double>(nanos.size()) / 1e3;
  state.counters["p50_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = nanos.back() / 1e3;
  state.counters["over_1ms"] =
      static_cast<double>(nanos.end() - std::upper_bound(nanos.begin(), nanos.end(), 1e6));
}

void BM_Index(benchmark::State& state) {
  const Site& site = MakeSite(LangOf(state), static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(site.bytes.data());
  const double pages = static_cast<double>(site.docs.size());
  state.counters["text_per_page"] = static_cast<double>(site.text_bytes) / pages;
  state.counters["index_per_page"] = static_cast<double>(site.bytes.size()) / pages;
  state.counters["index_to_text"] =
      static_cast<double>(site.bytes.size()) / static_cast<double>(site.text_bytes);
  state.counters["terms"] = site.index.terms();
  // Where the bytes go, per page.
  search::format::Header h;
  std::memcpy(&h, site.bytes.data(), sizeof h);
  state.counters["postings_per_page"] = h.postings.size / pages;
  state.counters["positions_per_page"] = h.positions.size / pages;
  state.counters["texts_per_page"] = h.text.size / pages;
  state.counters["tables_per_page"] =
      (h.doc_table.size + h.tag_table.size + h.term_table.size + h.form_table.size) / pages;
  state.counters["write_s"] = site.write_seconds;
}

void BM_Open(benchmark::State& state) {
  const Site& site = MakeSite(LangOf(state), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    search::Index index;
    benchmark::DoNotOptimize(search::Index::Open(site.bytes, index));
    benchmark::DoNotOptimize(index);
  }
}

// Two words of a page's body, next to each other in it, as a reader types
// them: most match that page and others.
void BM_TwoWordQuery(benchmark::State& state) {
  const Site& site = MakeSite(LangOf(state), static_cast<int>(state.range(1)));
  search::Searcher searcher(site.index);
  std::mt19937 rng(7);
  std::vector<std::string> queries;
  for (int i = 0; i < 10000; ++i) {
    const std::string& body = site.docs[rng() % site.docs.size()].body;
    std::istringstream in(body.substr(rng() % (body.size() / 2)));
    std::string a, b;
    in >> a >> a >> b;  // the first may be cut
    queries.push_back(a + " " + b);
  }
  std::vector<double> nanos;
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const double t = ThreadCpuNanos();
    hits += searcher.search(queries[i++ % queries.size()], 1).total;
    nanos.push_back(ThreadCpuNanos() - t);
  }
  state.counters["hits_mean"] = static_cast<double>(hits) / static_cast<double>(nanos.size());
  Percentiles(state, nanos);
}

// 100,000 queries: 1 to 14 of the index's own words, as the prose has them
// (the common ones most), cut, joined by spaces or odd bytes, or random
// bytes alone, up to 300 of them; pages 1 to 3.
void BM_MixedQueries(benchmark::State& state) {
  const Language lang = LangOf(state);
  const Site& site = MakeSite(lang, static_cast<int>(state.range(1)));
  const auto& prose = Prose(lang);
  search::Searcher searcher(site.index);
  std::mt19937 rng(11);
  std::vector<std::string> queries;
  for (int i = 0; i < 100000; ++i) {
    std::string q;
    const unsigned kind = rng() % 10;
    if (kind == 0) {
      for (unsigned n = rng() % 300; n > 0; --n) q += static_cast<char>(rng());
    } else {
      for (unsigned n = 1 + rng() % 14; n > 0; --n) {
        std::string w = prose[rng() % prose.size()];
        if (rng() % 4 == 0) w = w.substr(0, 1 + rng() % w.size());
        q += w;
        q += kind == 1   ? static_cast<char>(rng() % 32)
             : kind == 2 ? static_cast<char>(0x80 + rng() % 128)
                         : ' ';
      }
    }
    queries.push_back(q);
  }
  std::vector<double> nanos;
  Steal steal;
  for (auto _ : state) {
    nanos.clear();
    for (std::size_t i = 0; i < queries.size(); ++i) {
      const double t = ThreadCpuNanos();
      benchmark::DoNotOptimize(searcher.search(queries[i], 1 + static_cast<std::uint32_t>(i % 3)));
      nanos.push_back(ThreadCpuNanos() - t);
    }
  }
  state.counters["steal"] = steal.share();
  Percentiles(state, nanos);
}

// A search page of the size of the example site's (3.9 KB whole, 1.6 KB
// as a fragment), its holes where the site tool puts them.
std::string ShellText(std::string_view holes, std::size_t bytes) {
  const std::size_t piece = bytes / (holes.size() + 1);
  std::string text;
  for (char h : holes) text += "<p>" + std::string(piece, 'x') + "</p>" + layouts::Shell::Hole(h);
  return text + std::string(piece, 'x');
}

struct NoPages final : page::Source {
  base::Error ShowHome(const context::Context&, const page::Show&) const override {
    return base::Error::Text("none");
  }
  base::Error ShowPage(const context::Context&, std::string_view,
                       const page::Show&) const override {
    return base::Error::Text("none");
  }
};

class Discard final : public base::Writer {
 public:
  base::Error write(std::string_view) override { return {}; }
};

// Two words as in BM_TwoWordQuery, as a request of the server's to the
// search: through the language prefix, the handler (its Searcher made by
// the first) and the page of results, whole or as a fragment (range 2).
void BM_HandlerTwoWords(benchmark::State& state) {
  const Language lang = LangOf(state);
  const Site& site = MakeSite(lang, static_cast<int>(state.range(1)));
  static Discard discard;
  logging::SetOutput(&discard);
  logging::SetLevel(logging::Level::Debug);  // every line is formatted, as in the server
  const int devnull = ::open("/dev/null", O_WRONLY);
  ::dup2(devnull, STDOUT_FILENO);
  namespace sp = site::search_page;
  const std::string page_text = ShellText(sp::PageHoles(2), 3900),
                    fragment_text = ShellText(sp::FragmentHoles(2), 1600);
  std::deque<handlesearch::Search> searches(1);
  handlesearch::Search& s = searches.front();
  s.lang = search::CodeOf(lang);
  s.path = lang == Language::kGerman ? "/suche" : "/search";
  s.action = "/" + s.lang + s.path;
  s.index = site.index;
  if (!s.page.open(page_text) || !s.fragment.open(fragment_text)) std::exit(1);
  const NoPages pages;
  auto mux = std::make_shared<http::ServeMux>();
  handlesearch::New(*mux, searches, pages);
  const http::Handler root =
      templer::Middleware(translate::New()->Middleware(http::AsHandler(mux)));

  std::mt19937 rng(7);
  std::vector<std::string> targets;
  for (int i = 0; i < 10000; ++i) {
    const std::string& body = site.docs[rng() % site.docs.size()].body;
    std::istringstream in(body.substr(rng() % (body.size() / 2)));
    std::string a, b;
    in >> a >> a >> b;
    std::string target = s.action + "?q=";
    for (unsigned char c : a + " " + b) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      target += c == ' ' ? "+" : hex;
    }
    targets.push_back(target);
  }
  http::CountingWriter w;
  std::vector<double> nanos;
  std::size_t i = 0, bytes = 0;
  long allocations = 0;
  for (auto _ : state) {
    // As a connection hands a request on: the target parsed, a new context.
    http::TestRequest r("GET", targets[i++ % targets.size()]);
    if (state.range(2)) r.header().add("HX-Request", "true");
    w.reset();
    const long before = testing_support::HeapAllocations();
    const double t = ThreadCpuNanos();
    root(w, r);
    nanos.push_back(ThreadCpuNanos() - t);
    // The first request makes the thread's Searcher and its room.
    if (i > 1) allocations += testing_support::HeapAllocations() - before;
    bytes += w.bytes();
  }
  state.counters["bytes_mean"] = static_cast<double>(bytes) / static_cast<double>(nanos.size());
  state.counters["allocs_per_req"] =
      static_cast<double>(allocations) / static_cast<double>(nanos.size() - 1);
  Percentiles(state, nanos);
}

void Sites(benchmark::internal::Benchmark* b) {
  b->ArgNames({"lang(0=de,1=en)", "pages"});
  for (int lang : {0, 1})
    for (int pages : {1000, 5000}) b->Args({lang, pages});
}

BENCHMARK(BM_Index)->Apply(Sites)->Iterations(1);
BENCHMARK(BM_Open)->Apply(Sites);
BENCHMARK(BM_TwoWordQuery)->Apply(Sites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixedQueries)->Apply(Sites)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlerTwoWords)
    ->ArgNames({"lang(0=de,1=en)", "pages", "fragment"})
    ->ArgsProduct({{0, 1}, {1000, 5000}, {0, 1}})
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
