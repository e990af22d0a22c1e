/*
 * Runs the context lookups against contexts put together by hand, without the language-prefix
 * middleware. The fixture starts from a root context, or from a request sent through
 * templer::Middleware when the path as received matters, and adds the service or leaves it out.
 * Log lines are captured along the way and compared as well, so their wording and number are
 * pinned together with the results.
 */
#include "internal/components/translate/context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal/templer/middleware.h"
#include "platform/base/writer.h"
#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"
#include "platform/log/log.h"
#include "platform/log/testing/captured_lines.h"

namespace translate {
namespace {

using Elements = std::vector<std::string_view>;

class ContextTest : public ::testing::Test {
 protected:
  // Stores the raw const Service*, the type the middleware stores too. The context does not own
  // it; service_ keeps the service alive.
  context::Context with_service() const {
    return context::WithValue(root_.context(), translationServiceKey, service_.get());
  }
  context::Context bare() const { return root_.context(); }

  // The context of a request whose path as received, split at every "/"
  // after its first, is `pp`, as the request-path middleware records it.
  context::Context received(const Elements& pp) {
    // Each element brings its own "/": {"de", ""} gives "/de/" and {"", "x"} gives "//x". An empty
    // list would give an empty target, so it becomes "/".
    std::string target;
    for (std::string_view e : pp) target += "/" + std::string(e);
    if (target.empty()) target = "/";
    // The context outlives this call, so the request it was taken from stays in the fixture until
    // the test ends.
    auto& req = requests_.emplace_back(std::make_unique<http::TestRequest>("GET", target));
    context::Context ctx;
    http::ResponseRecorder rec;
    templer::Middleware([&](http::ResponseWriter&, const http::Request& r) { ctx = r.context(); })(
        rec, *req);
    return ctx;
  }
  context::Context received_with_service(const Elements& pp) {
    return context::WithValue(received(pp), translationServiceKey, service_.get());
  }

  std::vector<std::unique_ptr<http::TestRequest>> requests_;

  std::shared_ptr<const Service> service_ = New();
  context::Root root_;
  logging::testing::CapturedLines log_{logging::testing::CapturedLines::Form::kBare};
};

// A first element that is no supported code stays, and `lang` goes in front of it. Cleaning comes
// after the replacement: {"de", "a", "..", "b"} becomes "en/a/../b" and then "en/b", while {"de",
// "..", "..", "x"} becomes "en/../../x", where the second ".." has nothing left to remove.
TEST_F(ContextTest, PathForLangReplacesLanguagePrefix) {
  const struct {
    std::string_view lang;
    Elements pp;
    std::string_view want;
  } cases[] = {
      {"en", {"de", "asdf"}, "en/asdf"},
      {"en", {"de", ""}, "en"},
      {"de", {"de"}, "de"},
      {"en", {"asdf"}, "en/asdf"},
      {"en", {"en", "de", "x"}, "en/de/x"},  // only the first element is looked at
      {"en", {"", "x"}, "en/x"},
      {"en", {}, "en"},
      {"de", {"en", "a", "", "b"}, "de/a/b"},
      {"en", {"de", "a", "..", "b"}, "en/b"},
      {"en", {"de", "..", "..", "x"}, "../x"},  // cleaning is lexical: a relative path keeps ".."
      {"en", {"de", "."}, "en"},
  };
  for (const auto& c : cases) {
    log_.lines.clear();
    EXPECT_EQ(PathForLang(received_with_service(c.pp), c.lang), c.want)
        << c.lang << " " << testing::PrintToString(c.pp);
    // Stops here on a wrong count, since the next check reads the first line.
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_TRUE(log_.lines[0].starts_with("INFO path for lang path=")) << log_.lines[0];
  }
}

// The logged list still has "de" although "en" is asked for. A value with a space in it is quoted,
// a single element is not.
TEST_F(ContextTest, PathForLangLogsThePathAsList) {
  PathForLang(received_with_service({"de", "asdf"}), "en");
  PathForLang(received_with_service({"de"}), "en");
  EXPECT_EQ(log_.lines, (std::vector<std::string>{
                            R"(INFO path for lang path="[de asdf]")",
                            "INFO path for lang path=[de]",
                        }));
}

// The asked language "en" has no effect here: "de/asdf" keeps its prefix. The path "//" splits
// into two empty elements, logged as "[ ]", and cleans to "". The error line follows the usual
// info line.
TEST_F(ContextTest, PathForLangWithoutServiceAnswersFromPathAlone) {
  const struct {
    Elements pp;
    std::string_view want;
    std::string_view logged_path;
    std::string received;  // as the context names it
  } cases[] = {
      {{"de", "asdf"}, "de/asdf", R"("[de asdf]")", "/de/asdf"},
      {{}, "", "[]", "/"},
      {{"", ""}, "", R"("[ ]")", "//"},
  };
  for (const auto& c : cases) {
    log_.lines.clear();
    EXPECT_EQ(PathForLang(received(c.pp), "en"), c.want);
    const std::string path(c.logged_path);
    EXPECT_EQ(log_.lines,
              (std::vector<std::string>{
                  "INFO path for lang path=" + path,
                  "ERROR could not extract translation service from context for translating path "
                  "ctx=\"context.Background.WithCancel.WithValue(templer.ctxKey, " +
                      c.received + ")\" path=" + path,
              }));
  }
}

TEST_F(ContextTest, ErrorLineDescribesTheContext) {
  const context::Context ctx = context::WithValue(received({"x"}), languageKey, "en");
  EXPECT_EQ(PathForLang(ctx, "de"), "x");
  ASSERT_EQ(log_.lines.size(), 2u);
  // The raw strings need the delimiter x because the expected text itself contains )" after "en".
  EXPECT_EQ(log_.lines[1],
            "ERROR could not extract translation service from context for translating path "
            R"x(ctx="context.Background.WithCancel.WithValue(templer.ctxKey, /x))x"
            R"x(.WithValue(translate.contextKey(language), en)")x"
            " path=[x]");
}

TEST_F(ContextTest, SupportedLanguagesFromService) {
  Languages list = SupportedLanguages(with_service());
  std::vector<std::string_view> langs(list.begin(), list.end());
  // The service promises no order for its codes, so they are sorted before comparing.
  std::sort(langs.begin(), langs.end());
  EXPECT_EQ(langs, (Elements{"de", "en"}));
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(ContextTest, SupportedLanguagesWithoutServiceIsEmpty) {
  // A key of another type with the same text is a different key.
  const context::Context ctx =
      context::WithValue(bare(), std::string_view("translationService"), service_.get());
  EXPECT_TRUE(SupportedLanguages(ctx).empty());
  EXPECT_EQ(log_.lines,
            (std::vector<std::string>{"ERROR could not extract translation service from context "
                                      "for getting supported languages"}));
}

// A missing language is an ordinary answer, not an error: nothing is logged, and a service in the
// context does not lend its default "de". The key's type and the value's type must both fit.
TEST_F(ContextTest, Language) {
  EXPECT_EQ(Language(context::WithValue(bare(), languageKey, "en")), "en");
  EXPECT_EQ(Language(bare()), "");
  EXPECT_EQ(Language(with_service()), "");
  EXPECT_EQ(Language(context::WithValue(bare(), languageKey, 7)), "");  // not a text
  EXPECT_EQ(Language(context::WithValue(bare(), std::string_view("language"), "en")), "");
  EXPECT_TRUE(log_.lines.empty());
}

}  // namespace
}  // namespace translate
