/*
 * Maps extensions to content types through two maps that set() fills together: exact_ keeps the
 * key as spelled, lower_ a lowered copy for the fallback lookup. The constructor and both loaders
 * go through set(), so every entry gets the same validation and charset rule. Precedence lies in
 * the loaders: load_globs() skips extensions exact_ already has, while load_classic() overwrites
 * them. by_extension() returns views into the stored strings, so replacing an entry may invalidate
 * views of it.
 */
#include "platform/http/mimetype.h"

#include <array>
#include <cstdio>
#include <utility>

#include "platform/base/ascii.h"

namespace http {

namespace {

constexpr std::pair<std::string_view, std::string_view> kBuiltin[] = {
    {".avif", "image/avif"},
    {".css", "text/css; charset=utf-8"},
    {".gif", "image/gif"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".pdf", "application/pdf"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".txt", "text/plain; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".webp", "image/webp"},
    {".xml", "text/xml; charset=utf-8"},
};

using base::ascii::IsToken;
using base::ascii::Lower;

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Appends to out, so callers clear it between files. True means the file could be opened, even if
// it was empty.
bool read_file(std::string_view path, std::string& out) {
  std::FILE* f = std::fopen(std::string(path).c_str(), "rb");
  if (!f) return false;
  char buf[8192];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return true;
}

template <class F>
void each_line(std::string_view text, F&& f) {
  // A final newline yields no extra empty line, because the rest is then empty and the loop ends;
  // blank lines in between still reach f.
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
  }
}

}  // namespace

MimeTypes::MimeTypes() {
  for (auto [ext, type] : kBuiltin) set(ext, type);
}

// Only the part before the first ";" is validated: it needs a slash with a token on each side, so
// "text" alone is refused. The check comes before either map is touched.
bool MimeTypes::set(std::string_view ext, std::string_view type) {
  std::string_view params;
  std::string_view full = trim(type.substr(0, type.find(';')));
  if (std::size_t semi = type.find(';'); semi != std::string_view::npos) params = type.substr(semi);
  std::size_t slash = full.find('/');
  if (slash == std::string_view::npos || !IsToken(full.substr(0, slash)) ||
      !IsToken(full.substr(slash + 1)))
    return false;
  std::string value(type);
  if (lowered(full.substr(0, 5)) == "text/" &&
      lowered(params).find("charset=") == std::string::npos) {
    // Rebuilt from the lowered type and the parameters as given: "Text/X; a=B" becomes "text/x;
    // a=B; charset=utf-8". Types that skip this branch are stored unchanged.
    value = lowered(full);
    value += params;
    value += "; charset=utf-8";
  }
  exact_.insert_or_assign(std::string(ext), value);
  // Extensions that differ only in case share this key, and the last one set wins; exact_ keeps
  // them apart.
  lower_.insert_or_assign(lowered(ext), std::move(value));
  return true;
}

std::string_view MimeTypes::by_extension(std::string_view ext) const {
  if (auto it = exact_.find(ext); it != exact_.end()) return it->second;
  // Extensions of up to 32 bytes are lowered on the stack, longer ones in big. key views one of
  // the two, so both are declared outside the branches to outlive the find.
  std::array<char, 32> small;
  std::string big;
  std::string_view key;
  if (ext.size() <= small.size()) {
    for (std::size_t i = 0; i < ext.size(); ++i) small[i] = Lower(ext[i]);
    key = std::string_view(small.data(), ext.size());
  } else {
    big = lowered(ext);
    key = big;
  }
  if (auto it = lower_.find(key); it != lower_.end()) return it->second;
  return {};
}

void MimeTypes::load_globs(std::string_view text) {
  each_line(text, [&](std::string_view line) {
    // weight:type:glob[:flags...]
    std::size_t c1 = line.find(':');
    // The npos test must come first: it turns away empty lines before line[0] is read.
    if (c1 == std::string_view::npos || c1 == 0 || line[0] == '#') return;
    std::size_t c2 = line.find(':', c1 + 1);
    if (c2 == std::string_view::npos) return;
    std::string_view type = line.substr(c1 + 1, c2 - c1 - 1);
    std::string_view glob = line.substr(c2 + 1);
    // Cuts off the flags: "50:text/x-foo:*.foo:cs" leaves "*.foo", from which ext becomes ".foo".
    glob = glob.substr(0, glob.find(':'));
    if (glob.size() < 3 || glob[0] != '*' || glob[1] != '.') return;
    std::string_view ext = glob.substr(1);
    // Real globs ("*.[ch]") and compound patterns are not extensions.
    if (ext.find_first_of("?*[") != std::string_view::npos) return;
    // The file is in weight order: the first entry for an extension wins, and
    // so does the built-in table.
    if (exact_.find(ext) != exact_.end()) return;
    set(ext, type);
  });
}

void MimeTypes::load_classic(std::string_view text) {
  each_line(text, [&](std::string_view line) {
    auto next_field = [&line]() {
      std::size_t b = line.find_first_not_of(" \t");
      // Emptying line as well makes every further call return an empty field, which is what ends
      // the loop below.
      if (b == std::string_view::npos) return line = {}, std::string_view();
      std::size_t e = line.find_first_of(" \t", b);
      std::string_view field = line.substr(b, e == std::string_view::npos ? e : e - b);
      line = e == std::string_view::npos ? std::string_view() : line.substr(e);
      return field;
    };
    std::string_view type = next_field();
    if (type.empty() || type[0] == '#') return;
    std::string ext;
    // "text/x-foo foo bar # note" sets ".foo" and ".bar"; a type with no extensions after it adds
    // nothing.
    for (std::string_view f = next_field(); !f.empty() && f[0] != '#'; f = next_field()) {
      ext.clear();
      ext.push_back('.');
      ext.append(f);
      set(ext, type);
    }
  });
}

MimeTypes MimeTypes::FromFiles(std::span<const std::string_view> globs,
                               std::span<const std::string_view> classic) {
  MimeTypes t;
  std::string text;
  for (std::string_view path : globs) {
    text.clear();
    // An opened database ends the search even if it adds no entry, so the classic files are then
    // left unread.
    if (read_file(path, text)) {
      t.load_globs(text);
      return t;
    }
  }
  for (std::string_view path : classic) {
    text.clear();
    if (read_file(path, text)) t.load_classic(text);
  }
  return t;
}

const MimeTypes& HostMimeTypes() {
  static constexpr std::string_view kGlobs[] = {
      "/usr/local/share/mime/globs2",
      "/usr/share/mime/globs2",
  };
  static constexpr std::string_view kClassic[] = {
      "/etc/mime.types",
      "/etc/apache2/mime.types",
      "/etc/apache/mime.types",
      "/etc/httpd/conf/mime.types",
  };
  // Initialized once even when several threads make the first call together; the others wait until
  // the files are read.
  static const MimeTypes types = MimeTypes::FromFiles(kGlobs, kClassic);
  return types;
}

}  // namespace http
