/*
 * Collects the problems of a build in the order they are found and prints them sorted by place.
 */
#include "internal/sitebuild/problems.h"

#include <algorithm>
#include <tuple>

namespace sitebuild {

void Problems::add(std::string file, int line, std::string message) {
  all_.push_back({std::move(file), line, std::move(message)});
}

std::string Problems::text() const {
  std::vector<Problem> sorted = all_;
  // Sorts a copy, so all() keeps its order; stable, so problems of one line stay as added.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Problem& a, const Problem& b) {
    return std::tie(a.file, a.line) < std::tie(b.file, b.line);
  });
  std::string out;
  for (const Problem& p : sorted) {
    if (!p.file.empty()) {
      out += p.file;
      if (p.line > 0) out.append(":").append(std::to_string(p.line));
      out += ": ";
    }
    out += p.message + "\n";
  }
  return out;
}

}  // namespace sitebuild
