/*
 * Exercises contexts through their public interface: lookup by key type and value, shadowing,
 * copying of texts, cancellation and the textual form. Tests that derive contexts declare the Root
 * first, so it outlives the contexts whose nodes lie in its arena. The key types differ in what
 * the lookup and the description can tell apart.
 */
#include "platform/context/context.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

struct keyA {
  int v = 0;
  friend bool operator==(keyA, keyA) = default;
};
// Same layout and value as keyA, so only the type can tell the two apart in a lookup.
struct keyB {
  int v = 0;
  friend bool operator==(keyB, keyB) = default;
};
struct named {
  std::string_view name;
  friend bool operator==(named, named) = default;
  // A friend defined here is found by argument-dependent lookup, which is how describe_key picks
  // it over its fallback text.
  friend void DescribeContextKey(named k, std::string& out) {
    out += "test.named(";
    out += k.name;
    out += ')';
  }
};

TEST(Context, LookupComparesKeyTypeAndValue) {
  context::Root root;
  auto ctx = context::WithValue(root.context(), keyA{0}, 7);
  // Reassigning ctx loses nothing: the new node's parent is the earlier node, which stays in the
  // root's arena.
  ctx = context::WithValue(ctx, named{"language"}, std::string_view("en"));

  ASSERT_NE(ctx.value<int>(keyA{0}), nullptr);
  EXPECT_EQ(*ctx.value<int>(keyA{0}), 7);
  EXPECT_EQ(ctx.value<int>(keyA{1}), nullptr) << "same type, other value";
  EXPECT_EQ(ctx.value<int>(keyB{0}), nullptr) << "other type, same value";
  // The key matches, but the value's tag is that of int, so the lookup ends with null instead of
  // converting.
  EXPECT_EQ(ctx.value<long>(keyA{0}), nullptr) << "stored value has another type";
  EXPECT_EQ(ctx.value<std::string_view>(std::string_view("language")), nullptr)
      << "a plain text never matches a key type with the same text";
  ASSERT_NE(ctx.value<std::string_view>(named{"language"}), nullptr);
  EXPECT_EQ(*ctx.value<std::string_view>(named{"language"}), "en");
}

TEST(Context, NewestValueShadowsAndParentIsUnchanged) {
  context::Root root;
  auto a = context::WithValue(root.context(), keyA{}, 1);
  auto b = context::WithValue(a, keyA{}, 2);
  EXPECT_EQ(*a.value<int>(keyA{}), 1);
  EXPECT_EQ(*b.value<int>(keyA{}), 2);
}

TEST(Context, TextsAreCopied) {
  context::Root root;
  std::string text = "/en/asdf";
  auto ctx = context::WithValue(root.context(), keyA{}, text);
  // Overwrites the source after deriving; a stored view of the string itself would now show the
  // new text.
  text.assign("overwritten");
  EXPECT_EQ(*ctx.value<std::string_view>(keyA{}), "/en/asdf");
}

TEST(Context, CancelReachesEveryDerivedContext) {
  context::Root root;
  auto ctx = context::WithValue(root.context(), keyA{}, 1);
  EXPECT_FALSE(ctx.done());
  EXPECT_FALSE(ctx.err());
  // The join orders the store before the checks below, so the relaxed load in done() has to see
  // it.
  std::thread([&] { root.cancel(); }).join();
  EXPECT_TRUE(ctx.done());
  EXPECT_TRUE(root.context().done());
  EXPECT_EQ(ctx.err().message(), "context canceled");
}

TEST(Context, ProbeEndsTheContextOnce) {
  context::Root root;
  int calls = 0;
  bool gone = false;
  struct Arg {
    int* calls;
    bool* gone;
  } arg{&calls, &gone};
  // A lambda without captures converts to the plain function pointer a probe is; its state travels
  // through the void pointer.
  root.set_probe(
      [](void* p) {
        auto* a = static_cast<Arg*>(p);
        ++*a->calls;
        return *a->gone;
      },
      &arg);
  auto ctx = root.context();
  EXPECT_FALSE(ctx.done());
  gone = true;
  EXPECT_TRUE(ctx.done());
  EXPECT_TRUE(ctx.done());
  // The first done() probes and gets false, the second probes and gets true, the third finds the
  // stored flag: 2 calls.
  EXPECT_EQ(calls, 2) << "once done, the probe is not asked again";
}

TEST(Context, Describe) {
  context::Root root;
  auto ctx = context::WithValue(root.context(), named{"language"}, std::string_view("en"));
  ctx = context::WithValue(ctx, keyA{}, 3);
  // keyA has no hook and is neither a number nor text, so it prints as "key", while the int 3
  // prints as digits.
  EXPECT_EQ(ctx.describe(),
            "context.Background.WithCancel.WithValue(test.named(language), en)"
            ".WithValue(key, 3)");
  EXPECT_EQ(context::Context().describe(), "context.Background");
  EXPECT_FALSE(context::Context().done());
}

}  // namespace
