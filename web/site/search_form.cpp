#include "web/site/search_form.h"

#include "internal/components/translate/context.h"

namespace site {

// hx-sync drops the answer of a query typed over; the label is for screen
// readers, the placeholder for the eye (the site's stylesheet).
void SearchForm::body(html::Out& out) const {
  const context::Context& ctx = out.context();
  out << R"(<form id="search" role="search" method="get" action=")" << html::URL(action_)
      << R"(" hx-get=")" << html::URL(action_)
      << R"(" hx-trigger="input changed delay:300ms, submit" hx-push-url="true" hx-sync="this:replace")";
  if (swap_) out << R"( hx-swap-oob="true")";
  out << R"( class="search-form"><label><span class="search-label">)"
      << html::Text(translate::Text(ctx, "search.label"))
      << R"(</span><input type="search" name="q" value=")" << value_ << R"(" placeholder=")"
      << html::Text(translate::Text(ctx, "search.title"))
      << R"(" autocomplete="off" enterkeyhint="search"></label></form>)";
}

}  // namespace site
