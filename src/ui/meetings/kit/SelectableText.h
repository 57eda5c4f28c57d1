#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QLabel>

namespace qh {

class Pasteboard;

// Outside text (an overview, a description) that wraps, keeps its style's line height and can be
// selected with the mouse or the keyboard; Ctrl+C puts the selection on `clipboard` (the
// application's, which ends a dictation's loan first; it outlives the text) as plain text only.
// Its colour token follows the look it is drawn in.
class SelectableText final : public QLabel {
    Q_OBJECT
public:
    SelectableText(const QString &text, const QHTextStyle &style, const QHColorValue &color, Pasteboard &clipboard,
                   QWidget *parent = nullptr);
    // Without a clipboard the copy goes to the toolkit's own, where a dictation's loan is not
    // ended first.
    SelectableText(const QString &text, const QHTextStyle &style, const QHColorValue &color, Pasteboard *clipboard,
                   QWidget *parent = nullptr);

    QString plainText() const { return m_text; }
    // Another text in the same style (a selection in it ends).
    void setPlainText(const QString &text);
    // Puts the selection (all of it when nothing is selected) on the clipboard as plain text.
    void copySelection() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_text;
    int m_lineHeight;
    const QHColorValue &m_color;
    Pasteboard *m_clipboard;
};

} // namespace qh
