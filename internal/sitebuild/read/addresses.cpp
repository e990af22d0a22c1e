/*
 * Turns a page's id and file names into percent-encoded addresses, and a PictureSet into the
 * markup that uses them. TextPicture builds on Addresses, which passes each variant's name through
 * FilePath.
 */
#include "internal/sitebuild/read/addresses.h"

#include "platform/html/to_string.h"

namespace sitebuild {

namespace {

bool Plain(unsigned char c) {
  // "/" stays as it is, so a name such as "img/a.png" keeps its folders.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

void AppendEscapedPath(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The bytes must be unsigned: a negative char would give a negative index into kHex. A comma,
  // 0x2C, gives digits 2 and 12, hence "%2C".
  for (unsigned char c : s) {
    if (Plain(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

}  // namespace

std::string FilePath(std::string_view uid, std::string_view name) {
  std::string out = "/";
  AppendEscapedPath(uid, out);
  out += '/';
  AppendEscapedPath(name, out);
  return out;
}

components::Variants Addresses(const std::string& uid, const PictureSet& set) {
  components::Variants v;
  for (const PictureSet::Variant& x : set.own)
    v.own.push_back({x.width, x.height, FilePath(uid, x.name)});
  for (const PictureSet::Variant& x : set.webp)
    v.webp.push_back({x.width, x.height, FilePath(uid, x.name)});
  return v;
}

std::string TextPicture(const std::string& uid, const PictureSet& set, const std::string& alt,
                        const std::string& title) {
  const components::Variants v = Addresses(uid, set);
  const components::Picture picture(v, alt, components::Picture::Where::kText,
                                    components::Picture::Fetch::kLazy, title);
  return html::ToString(picture);
}

}  // namespace sitebuild
