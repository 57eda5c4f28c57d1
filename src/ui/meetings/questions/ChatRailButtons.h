#pragma once

#include "core/Clock.h"

#include <QAbstractButton>
#include <QRectF>

class QFocusEvent;
class QPainter;

namespace qh {

class QHHoverTracker;

// What the rail's two buttons share: the kit's focus ring round their rounded square while the
// keyboard brought the focus there (a click leaves none).
class RailButtonBase : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Over what the button drew, round its box.
    void paintFocusRing(QPainter &painter, const QRectF &box) const;

private:
    bool m_keyboardFocus = false;
};

// The rail's back button: a 32-point rounded square around a chevron, lighter under the pointer.
// Not a kit control: QHIconButton has no 32-point rounded square that lightens under the pointer.
class RailBackButton final : public RailButtonBase {
    Q_OBJECT
public:
    RailBackButton(const QString &label, const Clock &clock, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHHoverTracker *m_hover;
};

// The rail's "New chat": a plus and the words, a ghost fill under the pointer, half opacity when
// disabled.
// Not a kit control: the rail's ghost row of icon and words across its width.
class RailNewChatButton final : public RailButtonBase {
    Q_OBJECT
public:
    RailNewChatButton(const QString &title, const Clock &clock, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHHoverTracker *m_hover;
};

} // namespace qh
