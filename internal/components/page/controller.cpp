#include "internal/components/page/controller.h"

#include <string>

namespace page {

namespace {

// The paragraph text of the sample content: 576 characters of placeholder Latin.
constexpr std::string_view kFiller =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit. Sed non risus. Suspendisse lectus "
    "tortor, dignissim sit amet, adipiscing nec, ultricies sed, dolor. Cras elementum ultrices "
    "diam. Maecenas ligula massa, varius a, semper congue, euismod non, mi. Proin porttitor, orci "
    "nec nonummy molestie, enim est eleifend mi, non fermentum diam nisl sit amet erat. Duis "
    "semper. Duis arcu massa, scelerisque vitae, consequat in, pretium a, enim. Cras vestibulum "
    "bibendum augue. Praesent egestas leo in pede. Praesent blandit odio eu enim. Pellentesque "
    "sed dui ut augue blandit sodales.";

// The body of every page, built once and shared by all records: its elements
// one after the other, a line feed and a tab between them.
std::string_view SampleContent() {
  static const std::string content = [] {
    const std::string paragraph = "<p> \n" + std::string(kFiller) + " \t</p>";
    const std::string_view elements[] = {
        "\n<h1>LOL</h1>", paragraph,      R"(<img src="https://picsum.photos/500/1000"/>)",
        "<h2>LOL</h2>",   paragraph,      R"(<img src="https://picsum.photos/600/500"/>)",
        paragraph,        "<h3>LOL</h3>", paragraph,
    };
    std::string c;
    for (std::string_view e : elements) {
      if (!c.empty()) c += "\n\t";
      c += e;
    }
    return c + "\n";
  }();
  return content;
}

}  // namespace

Result<std::vector<PageHeader>> Service::GetPages() const {
  return {{{.UID = "asdf", .Title = "asdfAasdf!", .CoverImageUID = "500-1000"}}, {}};
}

Result<Page> Service::GetPage(const context::Context&, std::string_view uid) const {
  Page p;
  p.UID = uid;
  p.Title = "This is my page Title";
  p.CoverImageUID = "uid";
  p.Content = SampleContent();
  return {std::move(p), {}};
}

}  // namespace page
