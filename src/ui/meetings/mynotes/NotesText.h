#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QLabel>

namespace qh {

// Outside text (a note, what the AI added, a recap item) in one text style and colour token:
// plain text only, wrapping, selectable with mouse and keyboard, optionally struck through. The
// style's line height is kept for a single line by padding the label's box. Main thread.
class NotesText final : public QLabel {
    Q_OBJECT
public:
    NotesText(const QString &text, const QHTextStyle &style, const QHColorValue &color, QWidget *parent = nullptr);

    void setColor(const QHColorValue &color);
    const QHColorValue &color() const { return *m_color; }
    void setStruck(bool struck);
    bool isStruck() const { return font().strikeOut(); }
    void setTextStyle(const QHTextStyle &style);
    // Grows no wider than the text on one line (a text followed by other items in a row).
    void setHugsText(bool hugs);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyStyle();

    QHTextStyle m_style;
    const QHColorValue *m_color;
    bool m_struck = false;
    bool m_hugs = false;
};

// A list marker or item icon beside a note: the bullet character in a text style, or an icon,
// drawn at the top of its box. Decoration only: assistive technology does not see it.
class NotesMark final : public QWidget {
    Q_OBJECT
public:
    // The bullet (U+25CF) in `style`, `color`.
    NotesMark(const QHTextStyle &style, const QHColorValue &color, QWidget *parent = nullptr);
    // An icon of `size` points, `top` points below the box's top, in a box `height` high.
    NotesMark(QHIconName icon, double size, double top, double height, const QHColorValue &color, QWidget *parent = nullptr);

    bool isBullet() const { return !m_icon; }
    // Moves the drawing up (negative) or down to meet a neighbour's baseline.
    void setShift(double shift);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QHIconName> m_icon;
    QHTextStyle m_style;
    const QHColorValue &m_color;
    double m_size = 0;
    double m_top = 0;
    double m_shift = 0;
};

} // namespace qh
