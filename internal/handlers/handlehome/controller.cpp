#include "internal/handlers/handlehome/controller.h"

#include "internal/components/page/answer.h"

namespace handlehome {

// A page-source failure is answered with a bare 500: its text is for no one.
void Handler::home(http::ResponseWriter& w, const http::Request& r) const {
  if (src.ShowHome(r.context(), page::Answer(w, r))) w.write_header(500);
}

void Handler::page(http::ResponseWriter& w, const http::Request& r) const {
  if (src.ShowPage(r.context(), r.path_value("uid"), page::Answer(w, r))) w.write_header(500);
}

void Handler::deeper(http::ResponseWriter& w, const http::Request& r) const {
  if (!src.ShowDeeper(r.context(), page::Answer(w, r))) elsewhere(w, r);
}

}  // namespace handlehome
