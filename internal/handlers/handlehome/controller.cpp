#include "internal/handlers/handlehome/controller.h"

#include "web/layouts/render.h"

namespace handlehome {

namespace {

// The page a source finds, rendered into the response.
class Answer final : public page::Show {
 public:
  Answer(http::ResponseWriter& w, const http::Request& r) : w_(w), r_(r) {}
  void operator()(const layouts::View& page) const override {
    layouts::Render(r_.context(), w_, r_, page);
  }

 private:
  http::ResponseWriter& w_;
  const http::Request& r_;
};

}  // namespace

// A page-source failure is answered with a bare 500: its text is for no one.
void Handler::home(http::ResponseWriter& w, const http::Request& r) const {
  if (src.ShowHome(r.context(), Answer(w, r))) w.write_header(500);
}

void Handler::page(http::ResponseWriter& w, const http::Request& r) const {
  if (src.ShowPage(r.context(), r.path_value("uid"), Answer(w, r))) w.write_header(500);
}

void Handler::deeper(http::ResponseWriter& w, const http::Request& r) const {
  if (!src.ShowDeeper(r.context(), Answer(w, r))) elsewhere(w, r);
}

}  // namespace handlehome
