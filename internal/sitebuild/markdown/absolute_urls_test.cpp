/*
 * Feeds small pieces of HTML to AbsoluteURLs and compares the whole output, so a changed space or
 * quote fails as surely as a wrong address. One table covers what is prefixed and what must stay,
 * and a separate test covers a base that needs escaping.
 */
#include "internal/sitebuild/markdown/absolute_urls.h"

#include <gtest/gtest.h>

namespace sitebuild {
namespace {

TEST(AbsoluteURLs, AddressesFromTheRootAndFragmentsOnly) {
  // Beside the plain cases stand those that could mislead the reading of tags: a ">" inside a
  // quoted alt, an address within a comment or a script, spaces around "=", and a value whose
  // quote is never closed.
  const struct {
    const char* html;
    const char* want;
  } cases[] = {
      {R"(<p><a href="/de/river">r</a></p>)",
       R"(<p><a href="https://a.example/de/river">r</a></p>)"},
      {R"(<a href="#beds">#</a>)", R"(<a href="https://a.example/de/garden#beds">#</a>)"},
      {R"(<img src="/g/a-480w.jpg" srcset="/g/a-480w.jpg 480w, /g/a-800w.jpg 800w" alt="a > b">)",
       R"(<img src="https://a.example/g/a-480w.jpg" srcset="https://a.example/g/a-480w.jpg 480w, https://a.example/g/a-800w.jpg 800w" alt="a > b">)"},
      {R"(<source srcset="/a.webp 1x,/b.webp 2x">)",
       R"(<source srcset="https://a.example/a.webp 1x,https://a.example/b.webp 2x">)"},
      {R"(<A HREF='/x' data-href="/y">)", R"(<A HREF='https://a.example/x' data-href="/y">)"},
      {R"(<a href=/x>x</a>)", R"(<a href=https://a.example/x>x</a>)"},
      {R"(<a href="https://o.example/x">)", R"(<a href="https://o.example/x">)"},
      {R"(<a href="//o.example/x"><a href="x.pdf"><a href="mailto:a@b">)",
       R"(<a href="//o.example/x"><a href="x.pdf"><a href="mailto:a@b">)"},
      {R"(<p>href=&quot;/x&quot; 1 < 2</p>)", R"(<p>href=&quot;/x&quot; 1 < 2</p>)"},
      {R"(<!-- <a href="/x"> --><br/><a href="/y">)",
       R"(<!-- <a href="/x"> --><br/><a href="https://a.example/y">)"},
      {R"(<script>let a = '<a href="/x">';</script><a href="/y">)",
       R"(<script>let a = '<a href="/x">';</script><a href="https://a.example/y">)"},
      {R"(<a title="/x" href = "/y" >)", R"(<a title="/x" href = "https://a.example/y" >)"},
      {R"(<a href="/x)", R"(<a href="https://a.example/x)"},
  };
  // Each failure prints its input, as the cases have no names.
  for (const auto& c : cases)
    EXPECT_EQ(AbsoluteURLs(c.html, "https://a.example", "https://a.example/de/garden"), c.want)
        << c.html;
}

TEST(AbsoluteURLs, TheBaseIsEscapedInTheMarkup) {
  // The page can be a mere "p" here: it is used for addresses starting with "#" only.
  EXPECT_EQ(AbsoluteURLs(R"(<a href="/x">)", "https://a.example/a&b", "p"),
            R"(<a href="https://a.example/a&amp;b/x">)");
}

}  // namespace
}  // namespace sitebuild
