#include "ui/meetings/questions/MeetingAnswerMarkdown.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

namespace qh {

namespace {

// A backslash before the character that would otherwise open a block keeps the paragraph inline:
// a heading, a quote, a list item, a fence or a thematic break. Emphasis at the start stays.
QString inlineOnly(const QString &text)
{
    static const QRegularExpression ordered(QStringLiteral("^(\\d{1,9})([.)])(?=[ \t]|$)"));
    if (const QRegularExpressionMatch m = ordered.match(text); m.hasMatch())
        return m.captured(1) + QLatin1Char('\\') + text.mid(m.capturedLength(1));
    static const QRegularExpression block(QStringLiteral(
        "^(?:>|#{1,6}(?=[ \t]|$)|[*+-](?=[ \t]|$)|```|~~~|([-*_])(?:[ \t]*\\1){2,}[ \t]*$)"));
    if (block.match(text).hasMatch())
        return QLatin1Char('\\') + text;
    return text;
}

} // namespace

QList<MeetingAnswerRun> answerRuns(const QString &markdown)
{
    QString text = markdown;
    if (text.startsWith(QLatin1String("- ")))
        text = QStringLiteral("•  ") + text.mid(2);

    QTextDocument document;
    document.setMarkdown(inlineOnly(text), QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                             | QTextDocument::MarkdownNoHTML));
    QList<MeetingAnswerRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!runs.isEmpty())
            runs.push_back({QStringLiteral(" "), false, false, {}});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            MeetingAnswerRun run{fragment.text(), format.fontWeight() >= QFont::DemiBold, format.fontItalic(),
                                 format.isAnchor() ? format.anchorHref() : QString()};
            // The reader keeps line separators of soft breaks; the paragraph is one line here.
            run.text.replace(QChar::LineSeparator, QLatin1Char(' '));
            if (!runs.isEmpty() && runs.back().strong == run.strong && runs.back().emphasis == run.emphasis
                && runs.back().link == run.link)
                runs.back().text += run.text;
            else
                runs.push_back(run);
        }
    }
    if (runs.isEmpty() && !markdown.isEmpty())
        runs.push_back({text, false, false, {}});
    return runs;
}

} // namespace qh
