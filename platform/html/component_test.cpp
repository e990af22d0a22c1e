/*
 * Checks how components render into a writer: what the child slot holds, how values are escaped,
 * and how a failure or a cancellation ends a render. The small templates here write markup through
 * Out, while Target plays the client, keeping the bytes and counting the calls, so that a test
 * renders into it and compares the text. Components are linked by plain pointers, references and
 * views, so whatever a test ties together has to outlive the render.
 */
#include "platform/html/component.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace html {
namespace {

struct Target final : base::Writer {
  std::string body;
  // A write that would take the body past this size fails and leaves the body as it was. With npos
  // no write fails; with 0 the first non-empty one does.
  std::size_t fail_after = std::string::npos;
  int writes = 0, flushes = 0;
  base::Error write(std::string_view data) override {
    ++writes;
    if (body.size() + data.size() > fail_after) return base::Error::Text("broken pipe");
    body += data;
    return {};
  }
  base::Error flush() override {
    ++flushes;
    return {};
  }
};

// <tile>child</tile>
class Tile final : public Template {
  void body(Out& out, const Component& child) const override {
    out << "<tile>" << child << "</tile>";
  }
};

// Writes its text escaped, then the inner component if there is one. It holds a view and a pointer
// and owns neither.
class Label final : public ChildContent {
 public:
  explicit Label(std::string_view text, const Component* inner = nullptr)
      : text_(text), inner_(inner) {}

 private:
  void body(Out& out) const override {
    out << Text(text_);
    if (inner_) out << *inner_;
  }
  std::string_view text_;
  const Component* inner_;
};

// Shows whether the child slot was empty when it rendered.
class SlotProbe final : public Template {
  void body(Out& out, const Component& child) const override {
    if (dynamic_cast<const Empty*>(&child))
      out << "[empty]";
    else
      out << "[" << child << "]";
  }
};

// Tiles in a row, each with its own label, the way a page lists its entries.
class Row final : public Template {
 public:
  explicit Row(std::vector<const Component*> labels) : labels_(std::move(labels)) {}

 private:
  void body(Out& out, const Component&) const override {
    // Tile() is a temporary that lives until the end of this statement, so it has to be rendered
    // within the <<.
    for (const Component* label : labels_) out << WithChild(Tile(), *label);
  }
  std::vector<const Component*> labels_;
};

// Label b holds the probe: "[empty]" shows that the child given to a tile is not handed on to a
// component nested inside that child. Listing a twice shows that a render does not use a label up.
TEST(ChildSlot, EachTileShowsTheChildSetRightBeforeIt) {
  const SlotProbe probe;
  const Label a("a"), b("b&", &probe), c("c");
  const Row row({&a, &b, &c, &a});
  Target t;
  ASSERT_FALSE(row.render(context::Context(), t));
  EXPECT_EQ(t.body, "<tile>a</tile><tile>b&amp;[empty]</tile><tile>c</tile><tile>a</tile>");
}

TEST(ChildSlot, EmptySlotRendersNothingInTheChildsPlace) {
  Target t;
  ASSERT_FALSE(Tile().render(context::Context(), t));
  EXPECT_EQ(t.body, "<tile></tile>");
}

// The order of the calls matters: setting b through `first` replaces a in the shared record, so
// taking through `first` gives b and leaves Empty for `second`.
TEST(ChildSlot, SetChildReusesTheRenderStateOfItsContext) {
  const Label a("a"), b("b");
  context::Root root;
  const context::Context first = SetChild(root.context(), a);
  const context::Context second = SetChild(first, b);
  EXPECT_EQ(&TakeChild(first), &b) << "one record for the whole render";
  EXPECT_NE(dynamic_cast<const Empty*>(&TakeChild(second)), nullptr) << "taking empties the slot";
  EXPECT_NE(dynamic_cast<const Empty*>(&TakeChild(root.context())), nullptr);
}

// One value through each wrapper, for the table below.
class Wrapped final : public Template {
 public:
  enum Kind { kText, kURL, kRootedURL, kRaw };
  Wrapped(Kind kind, std::string_view v) : kind_(kind), v_(v) {}

 private:
  void body(Out& out, const Component&) const override {
    out << "<p>";
    switch (kind_) {
      case kText:
        out << Text(v_);
        break;
      case kURL:
        out << URL(v_);
        break;
      case kRootedURL:
        // The prefix takes part in the scheme test: with "/" in front, the colon of "javascript:"
        // comes after a slash and belongs to a path, so the value passes.
        out << URL("/", v_);
        break;
      case kRaw:
        out << Raw(v_);
        break;
    }
    out << "</p>";
  }
  Kind kind_;
  std::string_view v_;
};

TEST(Out, WrappersEscapeTestOrPassValues) {
  struct Case {
    Wrapped::Kind kind;
    std::string_view value, want;
  };
  const Case cases[] = {
      {Wrapped::kText, "<b>\"Tom\" & 'Jerry'</b>",
       "<p>&lt;b&gt;&#34;Tom&#34; &amp; &#39;Jerry&#39;&lt;/b&gt;</p>"},
      {Wrapped::kURL, "/a?x=1&y=\"2\"", "<p>/a?x=1&amp;y=&#34;2&#34;</p>"},
      {Wrapped::kURL, "javascript:alert(1)", "<p>about:invalid#unsafe</p>"},
      {Wrapped::kRootedURL, "javascript:alert(1)", "<p>/javascript:alert(1)</p>"},
      {Wrapped::kRootedURL, "a&b", "<p>/a&amp;b</p>"},
      {Wrapped::kRaw, "<h1>&amp;</h1>", "<p><h1>&amp;</h1></p>"},
  };
  for (const Case& c : cases) {
    Target t;
    ASSERT_FALSE(Wrapped(c.kind, c.value).render(context::Context(), t));
    EXPECT_EQ(t.body, c.want);
  }
}

class Counted final : public ChildContent {
 public:
  // Mutable because body() is const and still has to count.
  mutable int renders = 0;

 private:
  void body(Out& out) const override {
    ++renders;
    out << "counted";
  }
};

// 3000 bytes, then 3000 more (the first 4096 go to the target there), then
// a component and fixed markup.
class Long final : public Template {
 public:
  explicit Long(const Component& after) : after_(after), half_(3000, 'x') {}

 private:
  void body(Out& out, const Component&) const override {
    out << Raw(half_) << Raw(half_) << after_ << "tail";
  }
  const Component& after_;
  std::string half_;
};

// The two halves make 6000 bytes, more than the 4096 held back, so the first write happens before
// `after` is reached. It fails, and the counts show that neither the component nor a flush
// followed.
TEST(Render, FirstTargetFailureEndsTheRender) {
  Target t;
  t.fail_after = 0;
  Counted after;
  EXPECT_EQ(Long(after).render(context::Context(), t), base::Error::Text("broken pipe"));
  EXPECT_EQ(after.renders, 0) << "nothing after the failing write";
  EXPECT_EQ(t.writes, 1) << "the release passes no more bytes on";
  EXPECT_EQ(t.flushes, 0);
  EXPECT_EQ(t.body, "");
}

TEST(Render, CanceledBeforeTheRenderWritesNothing) {
  context::Root root;
  root.cancel();
  Target t;
  base::Error err = Tile().render(root.context(), t);
  EXPECT_EQ(err.message(), "context canceled");
  EXPECT_EQ(t.writes + t.flushes, 0);
}

// A label that ends the request while it renders, as a client going away would.
class Canceling final : public ChildContent {
 public:
  explicit Canceling(context::Root& root) : root_(root) {}

 private:
  void body(Out& out) const override {
    out << "first";
    root_.cancel();
  }
  context::Root& root_;
};

// Cancelling inside the first label does not cut its tile short: the closing tag still follows,
// and the render stops before the second tile begins.
TEST(Render, CanceledAfterTheFirstTileKeepsThatTileWhole) {
  context::Root root;
  const Canceling first(root);
  const Label second("second");
  Target t;
  base::Error err = Row({&first, &second}).render(root.context(), t);
  EXPECT_EQ(err.message(), "context canceled");
  EXPECT_EQ(t.body, "<tile>first</tile>");
  EXPECT_EQ(t.flushes, 1) << "what was written still reaches the client";
}

// Eight threads render one shared row 200 times each, 1600 renders in all. Bytes that strayed from
// one render into another would break the comparison.
TEST(Render, ConcurrentRendersKeepTheirOwnBuffers) {
  const Label a("a"), b("b");
  const Row row({&a, &b});
  std::vector<std::thread> threads;
  // Sized before the threads start, so the references they hold stay valid. Each thread counts in
  // its own element and needs no lock, and the counts are read after the joins.
  std::vector<int> wrong(8, 0);
  for (int& w : wrong)
    threads.emplace_back([&row, &w] {
      for (int i = 0; i < 200; ++i) {
        Target t;
        if (row.render(context::Context(), t) || t.body != "<tile>a</tile><tile>b</tile>") ++w;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace html
