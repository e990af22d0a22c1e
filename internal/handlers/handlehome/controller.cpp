#include "internal/handlers/handlehome/controller.h"

#include <utility>

#include "web/layouts/render.h"
#include "web/pages/index.h"
#include "web/pages/page.h"

namespace handlehome {

// A page-source failure is answered with a bare 500: its text is for no one.
void Handler::home(http::ResponseWriter& w, const http::Request& r) const {
  auto [headers, err] = src->GetPages();
  if (err) {
    w.write_header(500);
    return;
  }
  layouts::Render(r.context(), w, r, pages::Home(std::move(headers)));
}

void Handler::page(http::ResponseWriter& w, const http::Request& r) const {
  auto [content, err] = src->GetPage(r.context(), r.path_value("uid"));
  if (err) {
    w.write_header(500);
    return;
  }
  layouts::Render(r.context(), w, r, pages::ContentPage(std::move(content)));
}

}  // namespace handlehome
