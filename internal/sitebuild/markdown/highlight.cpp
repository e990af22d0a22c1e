#include "internal/sitebuild/markdown/highlight.h"

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>
#include <mutex>

#include "platform/base/html_escape.h"

namespace sitebuild {

namespace {

namespace ksh = KSyntaxHighlighting;
using Style = ksh::Theme::TextStyle;

// The class of a kind of token; empty for what is shown as plain text.
// KSyntaxHighlighting gives every language's tokens one of these kinds, so
// one set of colours serves them all.
std::string_view ClassOf(Style style) {
  switch (style) {
    case Style::Keyword:
    case Style::ControlFlow:
      return "hl-keyword";
    case Style::Function:
    case Style::BuiltIn:
      return "hl-function";
    case Style::Variable:
    case Style::Attribute:
      return "hl-variable";
    case Style::Preprocessor:
    case Style::Import:
      return "hl-preproc";
    case Style::Char:
    case Style::String:
    case Style::VerbatimString:
    case Style::SpecialString:
      return "hl-string";
    case Style::SpecialChar:
      return "hl-escape";
    case Style::DataType:
    case Style::Extension:
      return "hl-type";
    case Style::DecVal:
    case Style::BaseN:
    case Style::Float:
    case Style::Constant:
      return "hl-number";
    case Style::Comment:
    case Style::Documentation:
    case Style::Annotation:
    case Style::CommentVar:
    case Style::RegionMarker:
    case Style::Information:
    case Style::Warning:
    case Style::Alert:
      return "hl-comment";
    case Style::Error:
      return "hl-error";
    default:
      return {};
  }
}

// Read once, at the first code block: the syntax definitions of every
// language KSyntaxHighlighting knows, compiled into the library.
ksh::Repository& Definitions() {
  static ksh::Repository repository;
  return repository;
}

// A fence's word names a language by a file name's extension ("py") or
// by the language's name in any case ("Python").
ksh::Definition Find(std::string_view language) {
  if (language.empty()) return {};
  const QString word = QString::fromUtf8(language.data(), static_cast<int>(language.size()));
  ksh::Definition def = Definitions().definitionForFileName(QStringLiteral("code.") + word);
  if (!def.isValid()) {
    for (const ksh::Definition& d : Definitions().definitions())
      if (d.name().compare(word, Qt::CaseInsensitive) == 0) {
        def = d;
        break;
      }
  }
  if (!def.isValid() || def.isHidden()) return {};
  return def;
}

// Writes each line as its tokens come: a run of tokens of one class in one
// span, which ends with the line.
class Spans final : public ksh::AbstractHighlighter {
 public:
  explicit Spans(std::string& out) : out_(out) {}

  ksh::State line(const QString& text, const ksh::State& state) {
    text_ = &text;
    done_ = 0;
    const ksh::State next = highlightLine(text, state);
    put(done_, static_cast<int>(text.size()) - done_, {});
    close();
    return next;
  }

 private:
  void applyFormat(int offset, int length, const ksh::Format& format) override {
    put(done_, offset - done_, {});
    put(offset, length, ClassOf(format.textStyle()));
    done_ = offset + length;
  }

  void put(int offset, int length, std::string_view cls) {
    if (length <= 0) return;
    if (cls != open_) {
      close();
      if (!cls.empty()) out_.append("<span class=\"").append(cls).append("\">");
      open_ = cls;
    }
    const QByteArray utf8 = text_->mid(offset, length).toUtf8();
    base::AppendHTMLEscaped(out_, std::string_view(utf8.constData(), utf8.size()));
  }

  void close() {
    if (!open_.empty()) out_ += "</span>";
    open_ = {};
  }

  std::string& out_;
  const QString* text_ = nullptr;
  int done_ = 0;
  std::string_view open_;
};

}  // namespace

std::optional<std::string> Highlight(std::string_view language, std::string_view code) {
  // The repository and its definitions are for one thread at a time, and
  // pages are read on several.
  static std::mutex mu;
  std::lock_guard lock(mu);
  const ksh::Definition def = Find(language);
  if (!def.isValid()) return std::nullopt;
  std::string out;
  Spans spans(out);
  spans.setDefinition(def);
  spans.setTheme(Definitions().defaultTheme());
  ksh::State state;
  for (std::size_t start = 0; start < code.size();) {
    std::size_t end = code.find('\n', start);
    if (end == std::string_view::npos) end = code.size();
    const std::string_view line = code.substr(start, end - start);
    state = spans.line(QString::fromUtf8(line.data(), static_cast<int>(line.size())), state);
    if (end < code.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace sitebuild
