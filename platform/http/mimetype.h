#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

namespace http {

// Content types by file-name extension (".css" -> "text/css; charset=utf-8").
// Filled once, then only read: lookups take no lock and allocate nothing.
class MimeTypes {
 public:
  // The built-in table of common web types.
  MimeTypes();

  // The built-in table and the host's files. The first of `globs` that can be
  // opened, a shared MIME database ("weight:type:*.ext" lines in weight
  // order), adds the extensions the table does not have yet. Only when none
  // of them exists are the classic tables of `classic` read, in order ("type
  // ext ext..." lines), and their entries replace earlier ones.
  static MimeTypes FromFiles(std::span<const std::string_view> globs,
                             std::span<const std::string_view> classic);

  // The type of an extension given with its dot (".png"): matched exactly,
  // then without regard to ASCII case. "" when unknown.
  std::string_view by_extension(std::string_view ext) const;

  // Adds or replaces one entry. A "text/" type without a charset gets
  // "; charset=utf-8". False, and nothing changes, when `type` is not a media
  // type.
  bool set(std::string_view ext, std::string_view type);

 private:
  void load_globs(std::string_view text);
  void load_classic(std::string_view text);

  std::map<std::string, std::string, std::less<>> exact_;
  std::map<std::string, std::string, std::less<>> lower_;
};

// The table of this host: the built-in one with /usr/local/share/mime/globs2
// or /usr/share/mime/globs2, or failing both the classic mime.types files
// (/etc/mime.types, /etc/apache2/mime.types, /etc/apache/mime.types,
// /etc/httpd/conf/mime.types). Read on the first call; safe from any thread.
const MimeTypes& HostMimeTypes();

}  // namespace http
