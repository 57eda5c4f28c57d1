#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QClipboard;
class QMimeData;

namespace qh {

// The notes copied in three forms at once, so a plain-text editor receives the Markdown and a
// word processor or mail program formatted text. Only the small line-based Markdown the notes
// export writes is understood: "# " and "## " headings, "- " items with one level of "  - "
// items, task boxes at the start of items, "**bold**" spans and plain paragraphs.
namespace meetingrichcopy {

QString markdownToHtml(const QString &markdown);
QString inlineMarkdownToHtml(const QString &line);
// Qt writes no RTF, so the same subset is written here directly.
QByteArray markdownToRtf(const QString &markdown);

// Text, HTML and RTF of the Markdown; none without Markdown.
std::unique_ptr<QMimeData> mimeData(const std::optional<QString> &markdown);
// Puts the three forms on the clipboard; false without Markdown or clipboard.
bool copyMarkdownAsRichText(const std::optional<QString> &markdown, QClipboard *clipboard);

} // namespace meetingrichcopy
} // namespace qh
