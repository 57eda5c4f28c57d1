#pragma once

#include "ui/design/tokens/QHColor.h"

#include <QBasicTimer>
#include <QObject>
#include <QRect>

#include <functional>

class QTextEdit;

namespace qh {

// The editor's caret, painted over a text edit's viewport in the caret colour (Qt inverts the
// pixels under its own): it blinks at the desktop's rate while the edit has the keyboard and
// hides under a selection and in text that cannot be edited. The note's text view and its table
// cells share it. Main thread.
class ScratchpadCaret final : public QObject {
public:
    // `rect` is where the caret stands, in viewport coordinates; empty: two pixels wide at the
    // edit's cursor rectangle.
    explicit ScratchpadCaret(QTextEdit *edit, std::function<QRect()> rect = {});

    bool isShown() const;
    QRect rect() const;
    // On focus in and whenever the caret or the selection moves: shown at once, blinking anew.
    void restart();
    // On focus out.
    void hide();
    // After the edit's own painting, from its paint event.
    void paint(QHAppearance look);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QTextEdit *m_edit;
    std::function<QRect()> m_rect;
    QBasicTimer m_blink;
    bool m_on = false;
    QRect m_painted;
};

} // namespace qh
