#pragma once

#include <QObject>

class QPainter;
class QPainterPath;
class QWidget;

namespace qh {

// The kit's keyboard focus ring for a control that paints itself (a whole row pressed as one, a
// folding heading): the control wears the 2-point `ring` round its shape while it holds the
// focus the keyboard gave it (Tab, Backtab, a shortcut), and none when a click focused it.
// Without it Tab walks through such rows showing no place at all.
class QHFocusRing final : public QObject {
    Q_OBJECT
public:
    // Follows the control's focus and repaints it when the ring comes or goes; once per control.
    static void attach(QWidget *control);
    static bool shows(const QWidget *control);
    // Strokes the ring along `shape` (in the control's coordinates) while it shows.
    static void paint(QPainter &painter, const QWidget *control, const QPainterPath &shape);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit QHFocusRing(QWidget *control);
    bool m_keyboard = false;
};

} // namespace qh
