#pragma once

// What a screen reader must hear without the focus moving ("Pasted", a toast, a card's new step).
// Qt 6.4's AT-SPI bridge drops QAccessible::Alert, and a name change is read only on the focused
// object, so an announcement is a notification of its own: a one-point, unpainted child that takes
// the text as its name and is shown afresh for each announcement. The bridge sends that as the
// notification's "showing" state turning on (and its name's change), which screen readers speak.

#include <QString>
#include <QWidget>

namespace qh {

// Keeps a child that only draws (an overlay, a badge, a picture of what its row's name says) out
// of a reader's tree: Qt's widget accessibility lists no child by this name among its parent's
// children, nor is it what a point under it hits.
inline void qhLeaveOutOfAccessibleTree(QWidget *widget)
{
    widget->setObjectName(QStringLiteral("qt_rubberband"));
}

class QHAnnouncer final : public QWidget {
    Q_OBJECT

public:
    explicit QHAnnouncer(QWidget *parent);

    // Says `text` (nothing when empty); the same text again is said again.
    void announce(const QString &text);

    // The announcer `owner` holds, made on first use: for a view that announces now and then.
    static QHAnnouncer *of(QWidget *owner);
    static void announceFrom(QWidget *owner, const QString &text) { of(owner)->announce(text); }

protected:
    bool event(QEvent *event) override;
};

} // namespace qh
