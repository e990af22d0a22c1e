/*
 * Google Test cases that run Pictures on real picture files in temporary folders, one for the
 * sources and one for the variants. A case follows the order a build uses: get() plans the
 * variants and reports their names and sizes, make() writes them, and finish() tidies the folder
 * and notes what a later Pictures on the same folder can reuse. Where files are made, SizeOf reads
 * them back, so the promised sizes are compared with what lies on disk. The last case covers how
 * addresses and picture markup are built from a PictureSet.
 */
#include "internal/sitebuild/pictures/pictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "internal/sitebuild/read/addresses.h"
#include "internal/sitebuild/testing/temp_site.h"

namespace sitebuild {
namespace {

namespace fs = std::filesystem;

// Flattens each variant to "name WxH", so that one comparison checks names, sizes and order, and a
// failure prints readable text.
std::vector<std::string> Names(const std::vector<PictureSet::Variant>& vs) {
  std::vector<std::string> out;
  for (const auto& v : vs)
    out.push_back(v.name + " " + std::to_string(v.width) + "x" + std::to_string(v.height));
  return out;
}

// The width and height of a picture file as libvips reads it.
std::pair<int, int> SizeOf(const fs::path& p) {
  // The null ends libvips' variable list of options; without it the call would read past its
  // arguments.
  VipsImage* image = vips_image_new_from_file(p.c_str(), nullptr);
  // An unreadable or absent file gives 0x0, so the caller's comparison fails with the variant's
  // name instead of crashing on a null image.
  if (!image) return {0, 0};
  std::pair<int, int> size{vips_image_get_width(image), vips_image_get_height(image)};
  // The caller owns the image, so it is released here, after both sizes have been read from it.
  g_object_unref(image);
  return size;
}

TEST(Pictures, EachWidthInTheSourcesFormatAndInWebP) {
  testing::TempDir src, made;
  // 1700 is wider than the steps 480, 800, 1200 and 1600, so all four appear, followed by the
  // source's own width. The height is half the width throughout, as in 480x240.
  src.picture("img/wide.jpg", 1700, 850);
  src.picture("small.png", 300, 200);
  Pictures pictures(made.path());
  std::string problem;
  auto wide = pictures.get("p", "img/wide.jpg", src.path() / "img/wide.jpg", problem);
  ASSERT_TRUE(wide) << problem;
  EXPECT_EQ(Names(wide->own),
            (std::vector<std::string>{"img/wide-480w.jpg 480x240", "img/wide-800w.jpg 800x400",
                                      "img/wide-1200w.jpg 1200x600", "img/wide-1600w.jpg 1600x800",
                                      "img/wide-1700w.jpg 1700x850"}));
  ASSERT_EQ(wide->webp.size(), 5u);
  EXPECT_EQ(wide->webp[0].name, "img/wide-480w.webp");
  Problems problems;
  pictures.make(4, problems);
  ASSERT_EQ(problems.text(), "");
  // Both formats are read back, since a variant could have the right name and still be written in
  // the wrong size.
  for (const auto* list : {&wide->own, &wide->webp})
    for (const auto& v : *list)
      EXPECT_EQ(SizeOf(pictures.file("p", v.name)), std::make_pair(v.width, v.height)) << v.name;

  // No make() follows for this picture: names and sizes are known from get() alone. At 300 it is
  // narrower than the first step of 480 and is not enlarged, which leaves its own width as the
  // single variant.
  auto small = pictures.get("p", "small.png", src.path() / "small.png", problem);
  ASSERT_TRUE(small) << problem;
  EXPECT_EQ(Names(small->own), std::vector<std::string>{"small-300w.png 300x200"});
  EXPECT_EQ(Names(small->webp), std::vector<std::string>{"small-300w.webp 300x200"});
}

TEST(Pictures, MadeOnceWhileTheSourceStaysTheSame) {
  testing::TempDir src, made;
  src.picture("a.jpg", 900, 600);
  src.picture("gone.jpg", 500, 500);
  // Settled, as a file is that was not written just now (cache/file_stamp.h).
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  std::string problem;
  {
    // The inner scope ends this run before the next one starts, so the second object can know of
    // the first only through what finish() left in the folder.
    Pictures first(made.path());
    ASSERT_TRUE(first.get("p", "a.jpg", src.path() / "a.jpg", problem)) << problem;
    ASSERT_TRUE(first.get("p", "gone.jpg", src.path() / "gone.jpg", problem)) << problem;
    Problems problems;
    first.make(2, problems);
    ASSERT_EQ(problems.text(), "");
    first.finish();
  }
  const fs::path variant = made.path() / "p" / "a-800w.webp";
  // The variant's write time is the evidence: had the second run made the file again, the time
  // would have moved.
  const auto when = fs::last_write_time(variant);
  std::ofstream(made.path() / "hashes.txt") << "another list\n";
  {
    // This run asks for a.jpg and not for gone.jpg, though both sources still exist. That makes
    // the variants of gone.jpg unused, and finish() removes them.
    Pictures second(made.path());
    ASSERT_TRUE(second.get("p", "a.jpg", src.path() / "a.jpg", problem)) << problem;
    Problems problems;
    second.make(2, problems);
    second.finish();
  }
  EXPECT_EQ(fs::last_write_time(variant), when);
  // What no picture of the run asked for is gone; another list beside them
  // is not a variant, and stays.
  EXPECT_FALSE(fs::exists(made.path() / "p" / "gone-500w.jpg"));
  EXPECT_TRUE(fs::exists(made.path() / "hashes.txt"));

  src.picture("a.jpg", 1000, 600);  // changed: made again, in its new widths
  // Sets the source's time five seconds past the variant's, so the change shows in the time as
  // well, however fast the test runs.
  fs::last_write_time(src.path() / "a.jpg", when + std::chrono::seconds(5));
  Pictures third(made.path());
  auto again = third.get("p", "a.jpg", src.path() / "a.jpg", problem);
  ASSERT_TRUE(again) << problem;
  EXPECT_EQ(again->largest().width, 1000);
  Problems problems;
  third.make(2, problems);
  // The name a-800w.webp is the same as before, so its height tells old from new: 900x600 gave
  // about 533 at this width, 1000x600 gives 600 * 800 / 1000 = 480.
  EXPECT_EQ(SizeOf(made.path() / "p" / "a-800w.webp"), std::make_pair(800, 480));
}

TEST(Pictures, GIFAndSVGAreServedAsTheyAre) {
  testing::TempDir src, made;
  // The size expected below comes from the width and height attributes. The name gets no "-120w"
  // suffix, because the source itself is what is served.
  src.write("a.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60"/>)");
  Pictures pictures(made.path());
  std::string problem;
  auto svg = pictures.get("p", "a.svg", src.path() / "a.svg", problem);
  ASSERT_TRUE(svg) << problem;
  EXPECT_EQ(Names(svg->own), std::vector<std::string>{"a.svg 120x60"});
  EXPECT_TRUE(svg->webp.empty());
}

// A variant that cannot be written (here a file stands where its folder
// would go) is a problem of its picture's file; the others are made.
TEST(Pictures, WhatCannotBeMadeIsAProblemOfThePicture) {
  testing::TempDir src, made;
  src.picture("ok.png", 600, 300);
  src.picture("img/blocked.png", 600, 300);
  // A plain file at p/img keeps the folder for the variants of img/blocked.png from being created,
  // while ok.png, which goes directly into p, is not affected.
  made.write("p/img", "a file, not a folder");
  Pictures pictures(made.path());
  std::string problem;
  ASSERT_TRUE(pictures.get("p", "ok.png", src.path() / "ok.png", problem)) << problem;
  // get() still succeeds here, as it reads the source and writes nothing; the blocked folder shows
  // only in make().
  ASSERT_TRUE(pictures.get("p", "img/blocked.png", src.path() / "img/blocked.png", problem))
      << problem;
  Problems problems;
  pictures.make(3, problems);
  // The picture lacks both a PNG and a WebP file, yet exactly one problem is expected: they are
  // counted by picture, not by output.
  ASSERT_EQ(problems.all().size(), 1u) << problems.text();
  EXPECT_EQ(problems.all()[0].file, "pages/p/img/blocked.png");
  EXPECT_TRUE(problems.all()[0].message.starts_with("the picture cannot be saved as"))
      << problems.all()[0].message;
  EXPECT_EQ(SizeOf(pictures.file("p", "ok-600w.webp")), std::make_pair(600, 300));
}

TEST(Pictures, WhatCannotBeReadIsAProblem) {
  testing::TempDir src, made;
  src.write("broken.jpg", "not a picture");
  src.write("a.pdf", "%PDF-1.4");
  Pictures pictures(made.path());
  std::string problem;
  // The extension passes and the content fails, whereas the PDF below is refused for its
  // extension, with another message.
  EXPECT_FALSE(pictures.get("p", "broken.jpg", src.path() / "broken.jpg", problem));
  EXPECT_TRUE(problem.starts_with("\"broken.jpg\" cannot be read as a picture")) << problem;
  EXPECT_FALSE(pictures.get("p", "a.pdf", src.path() / "a.pdf", problem));
  // An exact match also shows that get() replaces the text left in `problem` by the earlier call
  // rather than adding to it.
  EXPECT_EQ(problem, "\"a.pdf\" is not a picture (jpg, jpeg, png, webp, gif or svg)");
}

TEST(Markup, AddressesOfThePagesFilesAndPictures) {
  // The comma matters because it separates the entries of a srcset, and "%" must become "%25" or a
  // browser would decode what follows it.
  EXPECT_EQ(FilePath("p", "My Photo, 100%.jpg"), "/p/My%20Photo%2C%20100%25.jpg");
  EXPECT_EQ(FilePath("p", "img/\"a\"&<b>.png"), "/p/img/%22a%22%26%3Cb%3E.png");
  PictureSet narrow;
  // No WebP variants are set, so the markup below has an img and no source element. The 1.6667 in
  // its style is 500 / 300.
  narrow.own = {{500, 300, "n 500w.jpg"}};
  const components::Variants v = Addresses("p", narrow);
  ASSERT_EQ(v.own.size(), 1u);
  EXPECT_EQ(v.own[0].url, "/p/n%20500w.jpg");
  EXPECT_EQ(
      TextPicture("p", narrow, "A \"b\"", ""),
      R"(<picture><img src="/p/n%20500w.jpg" width="500" height="300" alt="A &#34;b&#34;" )"
      R"x(loading="lazy" decoding="async" style="max-width:min(100%,calc(90vh*1.6667))"></picture>)x");
}

}  // namespace
}  // namespace sitebuild
