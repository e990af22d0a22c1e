#pragma once

#include <string>
#include <string_view>
#include <vector>

// What is wrong with a site folder. The build of a site reports every
// problem it finds in one run and makes nothing while there is one.
namespace sitebuild {

struct Problem {
  std::string file;  // relative to the site folder: "pages/about/index.de.md"; "": the whole site
  int line = 0;      // 1-based; 0 when no line says more than the file
  std::string message;
};

// `s` between double quotes, as the messages name what a file says.
inline std::string Quoted(std::string_view s) {
  std::string quoted;
  quoted.reserve(s.size() + 2);
  return quoted.append(1, '"').append(s).append(1, '"');
}

class Problems {
 public:
  void add(std::string file, int line, std::string message);
  bool empty() const { return all_.empty(); }
  const std::vector<Problem>& all() const { return all_; }
  // One "file:line: message" (or "file: message", or "message") line per
  // problem, sorted by file and line.
  std::string text() const;

 private:
  std::vector<Problem> all_;
};

}  // namespace sitebuild
