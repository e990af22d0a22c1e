/*
 * Copies HTML from input to output in one pass and puts a prefix before some of the addresses on
 * the way. The position at_ marks how far the input has been dealt with: run() finds the next "<",
 * tag() walks the attributes of a start tag, and value() sends href, src and srcset on to
 * address(), which decides on the prefix. Whatever is not prefixed is copied byte for byte, so
 * spacing, quotes and letter case survive. Markup that breaks off early is copied up to its end.
 */
#include "internal/sitebuild/markdown/absolute_urls.h"

#include <algorithm>

#include "platform/base/ascii.h"
#include "platform/html/escape.h"

namespace sitebuild {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Reads tags and rewrites the addresses in their attributes; text,
// comments and the text of raw-text elements pass unchanged.
class Rewriter {
 public:
  // Both prefixes land inside attribute values, so they are escaped once here. The input is only
  // viewed and must outlive the object.
  Rewriter(std::string_view html, std::string_view base, std::string_view page)
      : in_(html), base_(html::Escape(base)), page_(html::Escape(page)) {}

  std::string run() {
    while (at_ < in_.size()) {
      const std::size_t lt = in_.find('<', at_);
      copy_to(lt == std::string_view::npos ? in_.size() : lt);
      if (at_ >= in_.size()) break;
      if (in_.substr(at_).starts_with("<!--")) {
        const std::size_t end = in_.find("-->", at_ + 4);
        copy_to(end == std::string_view::npos ? in_.size() : end + 3);
      } else if (at_ + 1 < in_.size() && base::ascii::IsAlpha(in_[at_ + 1])) {
        tag();
      } else {
        // An end tag or a lone "<", as in "1 < 2", has no addresses: only the "<" is copied and
        // the search goes on behind it.
        copy_to(at_ + 1);
      }
    }
    // The output is moved out, so an object is good for one run.
    return std::move(out_);
  }

 private:
  // Expects at_ <= end <= the input's size; a smaller end would wrap the length around.
  void copy_to(std::size_t end) {
    out_.append(in_.substr(at_, end - at_));
    at_ = end;
  }

  std::size_t skip_space(std::size_t i) const {
    while (i < in_.size() && IsSpace(in_[i])) ++i;
    return i;
  }

  // A start tag from its "<" to its ">", then the text of a raw-text element.
  void tag() {
    std::size_t i = at_ + 1;
    while (i < in_.size() && !IsSpace(in_[i]) && in_[i] != '>' && in_[i] != '/') ++i;
    const std::string_view name = in_.substr(at_ + 1, i - at_ - 1);
    copy_to(i);
    while (at_ < in_.size() && in_[at_] != '>') {
      copy_to(skip_space(at_));
      const std::size_t start = at_;
      while (at_ < in_.size() && !IsSpace(in_[at_]) && in_[at_] != '=' && in_[at_] != '>' &&
             (in_[at_] != '/' || at_ == start))
        ++at_;
      const std::string_view attr = in_.substr(start, at_ - start);
      out_.append(attr);
      copy_to(skip_space(at_));
      if (at_ < in_.size() && in_[at_] == '=') {
        // Takes the "=" along with the spaces after it, so that href = "/y" keeps its spacing.
        copy_to(skip_space(at_ + 1));
        value(attr);
      } else if (attr.empty() && at_ < in_.size() && in_[at_] != '>') {
        copy_to(at_ + 1);
      }
    }
    // A tag cut off by the end of the input has no ">" to copy.
    copy_to(std::min(at_ + 1, in_.size()));
    for (std::string_view raw : {"script", "style", "textarea", "title"}) {
      if (!base::ascii::EqualFold(name, raw)) continue;
      std::size_t end = at_;
      // Stops at the "</" of the element's own end tag, which run() then copies like other text.
      // An element that is never closed takes the rest of the input.
      while ((end = in_.find("</", end)) != std::string_view::npos &&
             !base::ascii::EqualFold(in_.substr(end + 2, raw.size()), raw))
        end += 2;
      copy_to(end == std::string_view::npos ? in_.size() : end);
    }
  }

  // An attribute's value, quoted or not.
  void value(std::string_view attr) {
    std::size_t end;
    char quote = 0;
    if (at_ < in_.size() && (in_[at_] == '"' || in_[at_] == '\'')) {
      quote = in_[at_];
      end = in_.find(quote, at_ + 1);
      if (end == std::string_view::npos) end = in_.size();
    } else {
      // A "/" does not end an unquoted value, or href=/x would lose its address.
      end = at_;
      while (end < in_.size() && !IsSpace(in_[end]) && in_[end] != '>') ++end;
    }
    const std::size_t from = at_ + (quote ? 1 : 0);
    const std::string_view v = in_.substr(from, end - from);
    if (quote) out_ += quote;
    if (base::ascii::EqualFold(attr, "href") || base::ascii::EqualFold(attr, "src"))
      address(v);
    else if (base::ascii::EqualFold(attr, "srcset"))
      srcset(v);
    else
      out_.append(v);
    // The value is written already, so at_ jumps over it without copying; only the closing quote,
    // if there is one, is still to come.
    at_ = end;
    if (quote && at_ < in_.size()) copy_to(at_ + 1);
  }

  void address(std::string_view v) {
    // "//o.example/x" names another host and stays as it is.
    if (v.starts_with('/') && !v.starts_with("//"))
      out_ += base_;
    else if (v.starts_with('#'))
      out_ += page_;
    out_.append(v);
  }

  // "a.jpg 480w, b.jpg 800w": each candidate's address.
  void srcset(std::string_view v) {
    // For "/a.webp 1x,/b.webp 2x" the first comma is at 10: the part "/a.webp 1x" has its address
    // at 0 to 7, and " 1x" is copied after it. The next part starts at 11.
    for (std::size_t i = 0;;) {
      const std::size_t comma = std::min(v.find(',', i), v.size());
      const std::string_view part = v.substr(i, comma - i);
      std::size_t j = 0;
      while (j < part.size() && IsSpace(part[j])) ++j;
      std::size_t k = j;
      while (k < part.size() && !IsSpace(part[k])) ++k;
      out_.append(part.substr(0, j));
      address(part.substr(j, k - j));
      out_.append(part.substr(k));
      // With no comma left, comma is the value's size, and this was the last candidate.
      if (comma == v.size()) return;
      out_ += ',';
      i = comma + 1;
    }
  }

  std::string_view in_;
  std::string base_, page_;
  std::string out_;
  std::size_t at_ = 0;
};

}  // namespace

std::string AbsoluteURLs(std::string_view html, std::string_view base, std::string_view page) {
  return Rewriter(html, base, page).run();
}

}  // namespace sitebuild
