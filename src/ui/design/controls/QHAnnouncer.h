#pragma once

// What a screen reader must hear without the focus moving ("Pasted", a toast, a card's new step).
// Qt 6.4's AT-SPI bridge drops QAccessible::Alert, and a name change is read only on the focused
// object, so an announcement is a notification of its own: a one-point, unpainted child that takes
// the text as its name and is shown afresh for each announcement. The bridge sends that as the
// notification's "showing" state turning on (and its name's change), which screen readers speak.

#include "ui/design/controls/SpokenText.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace qh {

// Keeps a child that only draws (an overlay, a badge, a picture of what its row's name says) out
// of a reader's tree: Qt's widget accessibility lists no child by this name among its parent's
// children, nor is it what a point under it hits.
inline void qhLeaveOutOfAccessibleTree(QWidget *widget)
{
    widget->setObjectName(QStringLiteral("qt_rubberband"));
}

// For a widget whose accessible name is read from what it shows: its text has just changed, so a
// reader that keeps the name it read last (libatspi caches it until a property change) hears the
// new one. Call it only for a real change; nothing is sent for a widget left out of the tree.
void qhAccessibleNameChanged(QWidget *widget);
// The same for a description read from what it shows (a countdown drawn in a row).
void qhAccessibleDescriptionChanged(QWidget *widget);

class QHAnnouncer final : public QWidget {
    Q_OBJECT

public:
    explicit QHAnnouncer(QWidget *parent);

    // Says `text` (nothing when empty); the same text again is said again. A second one in the
    // same turn of the event loop takes the place of the first, shown once: a reader reads the
    // name as its "showing" event comes, after the turn, and would hear the last words twice.
    // One in a later turn is said by the other of two notifications (this one and a second
    // beside it, the echo), and the one that said the last words hides: a reader slower than the
    // turns would otherwise read the last one's name when it is already the new words. Its
    // accessibleName() is the last words said.
    void announce(const QString &text);
    // The words shown now, by this notification or the echo; empty when neither shows.
    QString shownWords() const;
    // What it last said has left the screen (a notice gone): when it still says `text`, it is
    // hidden, so a reader looking later finds no stale words.
    void withdraw(const QString &text);

    // The announcer `owner` holds, made on first use: for a view that announces now and then.
    static QHAnnouncer *of(QWidget *owner);
    static void announceFrom(QWidget *owner, const QString &text) { of(owner)->announce(text); }
    // Says `text` from the window the user is in, else from a shown window of the application
    // (the widget): for a command that has no window of its own (the tray's menu). Nothing when
    // no window of the application is shown.
    static void announceInApplication(const QString &text);

Q_SIGNALS:
    // Each announcement, as it is made (for a view that tells its own listeners, and tests).
    void announced(const QString &text);

protected:
    bool event(QEvent *event) override;

private:
    QWidget *echo();

    bool m_shownThisTurn = false; // an announcement was shown since the event loop last ran
    QPointer<QWidget> m_echo;     // the second notification, a sibling made on first use
    bool m_echoNext = false;      // the echo says the next words (this one said the last)
};

// A notice that is heard as it appears: a banner, an inline error, a status line, a card that
// turns up outside the focus because something happened. Shown (or made) while its window is
// on screen, it says its words through its window's announcer, once; shown with its window, it
// says nothing (a reader reads a window as it opens). Words it takes while on screen are said
// when its owner calls `wordsChanged`, so a running figure in it is not read at each step.
class QHNoticeAnnouncement final : public QObject {
    Q_OBJECT

public:
    // Owned by `notice`; `words` reads what the notice says now.
    static QHNoticeAnnouncement *attach(QWidget *notice, std::function<QString()> words);
    // The one attached to `notice`, if any.
    static QHNoticeAnnouncement *of(QWidget *notice)
    {
        return notice->findChild<QHNoticeAnnouncement *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // The notice says something new: heard when it is on screen and differs from what it said.
    void wordsChanged();
    // The notice is leaving without being hidden yet (fading out): what it said is forgotten, so
    // the same words coming back are heard again.
    void withdrawn();
    // What it says happened again (a second try that failed the same way): heard again.
    void sayAgain()
    {
        withdrawn();
        wordsChanged();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHNoticeAnnouncement(QWidget *notice, std::function<QString()> words);
    bool isOnScreen() const;
    void sayLater();
    void forget();
    void say();

    QWidget *m_notice;
    std::function<QString()> m_words;
    QString m_said; // what it said since it appeared; forgotten as it leaves
    bool m_pending = false;
};

} // namespace qh
