#include "internal/sitebuild/markdown/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <memory>
#include <mutex>
#include <vector>

#include "internal/sitebuild/markdown/gfm.h"
#include "internal/sitebuild/markdown/heading_ids.h"
#include "internal/sitebuild/markdown/highlight.h"
#include "internal/sitebuild/markdown/html_text.h"
#include "platform/base/html_escape.h"
#include "platform/html/to_string.h"
#include "platform/http/path.h"
#include "platform/http/url.h"
#include "web/site/section_heading.h"

namespace sitebuild {

namespace {

struct ParserFree {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

// An image's description as plain text, as its alt text.
void PlainText(cmark_node* node, std::string& out) {
  for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) {
    switch (cmark_node_get_type(c)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
        out += cmark_node_get_literal(c);
        break;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        out += ' ';
        break;
      default:
        PlainText(c, out);
    }
  }
}

// Fills the paths and the suffix of a relative target.
void SplitTarget(Reference& ref) {
  const std::size_t cut = ref.target.find_first_of("?#");
  const std::string_view path = std::string_view(ref.target).substr(0, cut);
  if (cut != std::string::npos) ref.suffix = ref.target.substr(cut);
  std::string decoded;
  if (!http::PercentDecode(path, decoded)) decoded = path;
  ref.path = InFolder(decoded);
  ref.undecoded = InFolder(path);
  ref.whole = InFolder(ref.target);
}

// A fenced code block in a language that has a highlighter becomes the
// markup cmark would write for it, with the tokens coloured; any other is
// left to cmark, and is shown plain.
void HighlightCode(cmark_node* block) {
  const std::string_view info = cmark_node_get_fence_info(block);
  const std::string_view language = info.substr(0, info.find_first_of(" \t"));
  auto code = Highlight(language, cmark_node_get_literal(block));
  if (!code) return;
  std::string html = "<pre><code class=\"language-";
  base::AppendHTMLEscaped(html, language);
  html += "\">" + *code + "</code></pre>\n";
  cmark_node* node = cmark_node_new(CMARK_NODE_HTML_BLOCK);
  cmark_node_set_literal(node, html.c_str());
  cmark_node_insert_before(block, node);
  cmark_node_free(block);
}

std::string HTMLOf(cmark_node* node, cmark_parser* parser) {
  char* html =
      cmark_render_html(node, CMARK_OPT_UNSAFE, cmark_parser_get_syntax_extensions(parser));
  std::string out(html);
  cmark_get_default_mem_allocator()->free(html);
  return out;
}

// The heading's markup, with its id and a link to itself.
std::string AddressedHeading(cmark_node* heading, cmark_parser* parser, const std::string& id,
                             std::string_view label) {
  std::string text = HTMLOf(heading, parser);
  // cmark writes "<hN>" + text + "</hN>\n".
  text = text.substr(4, text.size() - 10);
  const html::Raw markup(text);
  return html::ToString(
      site::SectionHeading(cmark_node_get_heading_level(heading), id, markup, label));
}

// Adds the text of node `n`, met at `ev` of the walk, to the outline's
// texts for the search; `in_heading` counts the headings the walk is in.
void GatherText(Outline& outline, cmark_node* n, cmark_node_type type, cmark_event_type ev,
                int& in_heading) {
  std::string& text = in_heading ? outline.headings : outline.text;
  switch (type) {
    case CMARK_NODE_HEADING:
      in_heading += ev == CMARK_EVENT_ENTER ? 1 : -1;
      if (ev == CMARK_EVENT_EXIT) outline.headings += '\n';
      break;
    case CMARK_NODE_CODE_BLOCK:
      outline.code.append(cmark_node_get_literal(n)).push_back('\n');
      break;
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
      text += cmark_node_get_literal(n);
      break;
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_HTML_INLINE:
      AppendHtmlText(cmark_node_get_literal(n), text);
      break;
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
      text += ' ';
      break;
    default:
      // The end of a block, a table's cell too: the words on each side
      // stay apart.
      if (ev == CMARK_EVENT_EXIT && (type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK)
        text += '\n';
  }
}

bool IsSiteLink(std::string_view target) {
  return (target.starts_with('/') && !target.starts_with("//")) || target.starts_with('#');
}

}  // namespace

std::string InFolder(std::string_view path) {
  std::string clean = http::CleanPath(path, http::TrailingSlash::kDrop);
  if (clean == "." || clean == ".." || clean.starts_with("../") || clean.starts_with('/') ||
      path.ends_with('/'))
    clean.clear();
  return clean;
}

bool IsRelative(std::string_view target) {
  if (target.empty() || target.front() == '/' || target.front() == '#' || target.front() == '?')
    return false;
  const std::size_t stop = target.find_first_of(":/?#");
  return stop == std::string_view::npos || target[stop] != ':';
}

std::string MarkdownToHTML(std::string_view markdown, const Resolver& resolve,
                           const std::string& file, int first_line, Problems& problems,
                           Outline* outline) {
  // Registering is not safe on several threads at once; what it registers is.
  static std::once_flag registered;
  std::call_once(registered, cmark_gfm_core_extensions_ensure_registered);
  std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(CMARK_OPT_UNSAFE));
  for (std::string_view name : kGFMExtensions)
    cmark_parser_attach_syntax_extension(parser.get(),
                                         cmark_find_syntax_extension(std::string(name).c_str()));
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  // Finishing parses the inlines with the extensions' characters added to
  // a table of the library's own and taken out again after: one parser at
  // a time, or another thread's page loses its strikethrough.
  static std::mutex finishing;
  std::unique_lock lock(finishing);
  std::unique_ptr<cmark_node, NodeFree> doc(cmark_parser_finish(parser.get()));
  lock.unlock();

  // Gathered first: the walk must not meet the nodes that replace images
  // and code blocks.
  std::vector<cmark_node*> refs, code, headings;
  int in_heading = 0;
  cmark_iter* it = cmark_iter_new(doc.get());
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it);
    const cmark_node_type type = cmark_node_get_type(n);
    if (outline) GatherText(*outline, n, type, ev, in_heading);
    if (ev != CMARK_EVENT_ENTER) continue;
    if (type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE)
      refs.push_back(n);
    else if (type == CMARK_NODE_CODE_BLOCK && *cmark_node_get_fence_info(n))
      code.push_back(n);
    else if (type == CMARK_NODE_HEADING && cmark_node_get_heading_level(n) >= 2 &&
             cmark_node_get_heading_level(n) <= 4)
      headings.push_back(n);
  }
  cmark_iter_free(it);
  for (cmark_node* n : code) HighlightCode(n);

  for (cmark_node* n : refs) {
    Reference ref;
    ref.image = cmark_node_get_type(n) == CMARK_NODE_IMAGE;
    ref.target = cmark_node_get_url(n);
    ref.line = first_line + cmark_node_get_start_line(n) - 1;
    if (!ref.image && outline && IsSiteLink(ref.target))
      outline->links.push_back({ref.target, ref.line});
    if (!IsRelative(ref.target)) {
      if (ref.image)
        problems.add(file, ref.line,
                     "image \"" + ref.target +
                         "\": an image must be a picture of the page's folder, so that it can "
                         "be made in the sizes the page shows it at");
      continue;
    }
    SplitTarget(ref);
    if (ref.image) PlainText(n, ref.alt);
    ref.title = cmark_node_get_title(n);
    Resolved r = resolve(ref);
    if (!r.problem.empty()) {
      problems.add(file, ref.line, r.problem);
    } else if (!ref.image) {
      cmark_node_set_url(n, r.target.c_str());
    } else {
      cmark_node* html = cmark_node_new(CMARK_NODE_HTML_INLINE);
      cmark_node_set_literal(html, r.html.c_str());
      cmark_node_insert_before(n, html);
      cmark_node_free(n);
    }
  }

  // After the links and images, which a heading's text may hold.
  HeadingIds ids;
  for (cmark_node* n : headings) {
    std::string text;
    PlainText(n, text);
    const std::string id = ids.add(text);
    if (outline) outline->ids.push_back(id);
    cmark_node* html = cmark_node_new(CMARK_NODE_HTML_BLOCK);
    cmark_node_set_literal(
        html, AddressedHeading(n, parser.get(), id, outline ? outline->anchor_label : "").c_str());
    cmark_node_insert_before(n, html);
    cmark_node_free(n);
  }
  return HTMLOf(doc.get(), parser.get());
}

}  // namespace sitebuild
