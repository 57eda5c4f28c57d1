#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QIcon>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace qh::menubar {

// The meetings feature as the tray menu sees it. The composition root adapts the meetings
// services to it; without them it reports no meeting and an empty library.
class MeetingsMenuSource : public QObject {
    Q_OBJECT
public:
    enum class State { idle, recording, paused, finishing };
    struct NextMeeting {
        QString title;
        QDateTime start;
        QUrl link;
    };
    struct RecentMeeting {
        QUuid id;
        QString title;
    };

    using QObject::QObject;
    virtual State state() const = 0;
    virtual double recordedSeconds() const = 0;
    virtual std::optional<NextMeeting> nextMeeting() const = 0;
    virtual QList<RecentMeeting> recentMeetings() const = 0;
    virtual void showNotepad() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void startNotes() = 0;
    virtual void join(const QUrl &link) = 0;
    // Opens a meeting, or with none the meetings home, in the main window.
    virtual void openMeeting(const std::optional<QUuid> &id) = 0;

Q_SIGNALS:
    // Anything the section shows changed (state, clock, next meeting, library).
    void changed();
};

// A line that only shows a text, such as a status or a running clock. The tray menu changes its
// text in place, as it does for every item that stays what it was, so that the items around it
// keep their identity (a panel's click on an item it read while the clock ticked still lands).
void markAsStatusLine(QAction *action);

// A name or a title to show as it is written: a menu reads an '&' as the mark of a mnemonic
// ("Q&A" would read "QA"), so it is doubled.
QString menuText(const QString &text);

// The clock of a running meeting: "00:59" below an hour, "1:02:05" from an hour on.
QString meetingTimestamp(double seconds);

// Fills `menu` with the meetings section: a running meeting's status, notepad, pause or resume
// and stop; otherwise the join item of the next meeting and "Take Meeting Notes"; then the recent
// meetings. `icon` makes an item's icon from its system symbol name.
void addMeetingsSection(QMenu *menu, MeetingsMenuSource *source,
                        const std::function<QIcon(const QString &symbol)> &icon);

} // namespace qh::menubar
