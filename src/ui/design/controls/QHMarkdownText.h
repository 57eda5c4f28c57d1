#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QList>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace qh {

// One run of inline Markdown: its text and what the markup asked of it.
struct QHMarkdownRun {
    QString text;
    bool emphasis = false; // *a* or _a_
    bool strong = false;   // **a** or __a__
    bool other = false;    // `code` or ~~strikethrough~~: drawn in the style's own font
    QString link;          // [text](address) or <address>: the address, as written

    friend bool operator==(const QHMarkdownRun &, const QHMarkdownRun &) = default;
};

// Parses inline Markdown: emphasis and strong emphasis with * and _ (nested and combined, as
// ***both***), code spans and strikethrough, links ([text](address), <address>, <name@host> as a
// mailto: address), backslash escapes. A delimiter opens only before a
// non-space and closes only after one; _ does not open or close inside a word; an unmatched
// delimiter is plain text. Adjacent runs with the same marks are merged.
QList<QHMarkdownRun> parseInlineMarkdown(const QString &markdown);

// The font of a run in a text style: the style's face, italic for emphasis, `strongWeight` for
// strong emphasis, with the style's tracking and case. Code and strikethrough keep the style's
// font: no monospaced face, no synthesised look.
QFont markdownRunFont(const QHMarkdownRun &run, const QHTextStyle &style, double strongWeight);

// Whether a link's address may be opened from a text: web and mail addresses only, never a file
// or another program's scheme that a crafted text could aim at.
bool isOpenableLink(const QUrl &url);

// A short text with inline Markdown emphasis in a text style, emphasised words in the real italic
// face and strong words at `strongWeight` of the same typeface (never synthesised). Lines take
// the style's line height and text shift; the text wraps at the view's width. Links are drawn
// underlined in the link colour; a click on one opens it when `isOpenableLink` allows it.
class QHMarkdownText : public QWidget {
    Q_OBJECT
public:
    QHMarkdownText(const QString &markdown, const QHTextStyle &style, double strongWeight, QWidget *parent = nullptr);

    QString markdown() const { return m_markdown; }
    void setMarkdown(const QString &markdown);
    const QHTextStyle &style() const { return m_style; }
    void setStyle(const QHTextStyle &style);
    double strongWeight() const { return m_strongWeight; }
    void setStrongWeight(double weight);
    void setAlignment(Qt::Alignment alignment);
    // The text's colour; none: the `foreground` token.
    void setColor(std::optional<QHDynamicColor> color);
    // A title that assistive technology lists among the headings (plain text otherwise).
    void setHeading(bool heading) { m_heading = heading; }
    bool isHeading() const { return m_heading; }

    const QList<QHMarkdownRun> &runs() const { return m_runs; }
    // The text without its markup.
    QString plainText() const;
    // The size the text takes wrapped at `width` (one line per paragraph for a non-positive one).
    QSizeF textSize(double width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The address of the link drawn at `point` (widget coordinates); empty when none.
    QString linkAt(const QPointF &point) const;

Q_SIGNALS:
    // A link was clicked and handed to the desktop to open.
    void linkOpened(const QUrl &url);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void changed();

    QString m_markdown;
    QHTextStyle m_style;
    double m_strongWeight;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    std::optional<QHDynamicColor> m_color;
    QList<QHMarkdownRun> m_runs;
    QString m_pressedLink;
    bool m_heading = false;
};

} // namespace qh
