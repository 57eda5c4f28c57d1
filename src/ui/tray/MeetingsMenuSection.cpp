/*
 * Appends the meetings items to a menu from one reading of the source. The state picks one of two
 * sets: status, notepad, pause or resume, and stop for a running meeting, or join and take notes
 * otherwise; the recent meetings follow in both cases. The texts are fixed when the items are
 * made, so a later change shows only when the section is built again. A click goes back to the
 * source through a guarded pointer, with any id or link it needs held by value.
 */
#include "ui/tray/MeetingsMenuSection.h"

#include "core/OutsideLinks.h"

#include <QAction>
#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QPointer>

#include <cmath>

namespace qh::menubar {

namespace {
// A free function has no QObject::tr, so the texts are looked up under this fixed context;
// translations filed under it are lost if the name changes.
QString tr(const char *text)
{
    return QCoreApplication::translate("MeetingsMenuSection", text);
}
} // namespace

void markAsStatusLine(QAction *action)
{
    action->setEnabled(false);
}

QString menuText(const QString &text)
{
    // To be applied once per text: a second pass turns "Q&&A" into "Q&&&&A", which a menu shows as
    // "Q&&A".
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

QString meetingTimestamp(double seconds)
{
    // Rounds down and turns negative times into 0. 3725.9 gives 3725: 1 hour, 125 / 60 = 2 minutes
    // and 3725 % 60 = 5 seconds, so "1:02:05".
    const qint64 total = std::max<qint64>(0, qint64(std::floor(seconds)));
    const qint64 h = total / 3600;
    const qint64 m = (total % 3600) / 60;
    const qint64 s = total % 60;
    if (total < 3600)
        return QString::asprintf("%02lld:%02lld", m, s);
    return QString::asprintf("%lld:%02lld:%02lld", h, m, s);
}

void addMeetingsSection(QMenu *menu, MeetingsMenuSource *source, const std::function<QIcon(const QString &)> &icon)
{
    if (!source)
        return;
    QPointer<MeetingsMenuSource> meetings(source);
    // Makes an item that runs a command on the source. `run` is copied into the connection because
    // this helper is gone by the time of a click; the object name is what the tray menu later
    // recognises the item by.
    const auto item = [&](const QString &title, const QString &symbol, const QString &name, auto &&run) {
        QAction *action = menu->addAction(icon(symbol), title);
        action->setObjectName(name);
        QObject::connect(action, &QAction::triggered, source, [meetings, run] {
            if (meetings)
                run(meetings.data());
        });
        return action;
    };
    // Read once, so that all the choices below agree on one state.
    const MeetingsMenuSource::State state = source->state();
    if (state == MeetingsMenuSource::State::recording || state == MeetingsMenuSource::State::paused) {
        const bool paused = state == MeetingsMenuSource::State::paused;
        // The status keeps one object name whether running or paused, so the tray menu can change
        // its text in place; pause and resume have different names and replace each other.
        QAction *status = menu->addAction((paused ? tr("Notes paused · ") : tr("Taking notes · "))
                                          + meetingTimestamp(source->recordedSeconds()));
        status->setObjectName(QStringLiteral("meetingStatus"));
        markAsStatusLine(status);
        item(tr("Show Notepad"), QStringLiteral("square.and.pencil"), QStringLiteral("showNotepad"),
             [](MeetingsMenuSource *m) { m->showNotepad(); });
        if (paused)
            item(tr("Resume Notes"), QStringLiteral("play.circle"), QStringLiteral("resumeNotes"),
                 [](MeetingsMenuSource *m) { m->resume(); });
        else
            item(tr("Pause Notes"), QStringLiteral("pause.circle"), QStringLiteral("pauseNotes"),
                 [](MeetingsMenuSource *m) { m->pause(); });
        item(tr("Stop Notes"), QStringLiteral("stop.circle"), QStringLiteral("stopNotes"),
             [](MeetingsMenuSource *m) { m->stop(); });
    } else {
        // A calendar entry's link comes from whoever wrote the invitation: Join is offered only
        // for a link that the join will open.
        if (const auto next = source->nextMeeting(); next && mayOpenOutsideLink(next->link)) {
            const QString title = next->title.isEmpty() ? tr("Untitled meeting") : next->title;
            // The locale's short time, never with seconds (the C locale's short format has them).
            QString format = QLocale().timeFormat(QLocale::ShortFormat);
            // "HH:mm:ss" becomes "HH:mm".
            format.remove(QStringLiteral(":ss"));
            const QString time = QLocale().toString(next->start.toLocalTime().time(), format);
            const QUrl link = next->link;
            // Both values go into one arg() call, which fills the places in a single pass: a title
            // that contains "%2" is left as it is.
            QAction *join = item(tr("Join %1 · %2").arg(menuText(title), time), QStringLiteral("video"), QStringLiteral("joinMeeting"),
                                 [link](MeetingsMenuSource *m) { m->join(link); });
            join->setData(link); // another meeting's link is another item
        }
        QAction *take = item(tr("Take Meeting Notes"), QStringLiteral("person.2.wave.2"), QStringLiteral("takeNotes"),
                             [](MeetingsMenuSource *m) { m->startNotes(); });
        // Here the state is idle or finishing; while the last meeting finishes, the item stays in
        // view but cannot be chosen.
        take->setEnabled(state == MeetingsMenuSource::State::idle);
    }
    const QList<MeetingsMenuSource::RecentMeeting> recent = source->recentMeetings();
    if (recent.isEmpty())
        return;
    QMenu *submenu = menu->addMenu(icon(QStringLiteral("clock")), tr("Recent Meetings"));
    submenu->setObjectName(QStringLiteral("recentMeetings"));
    // With 12 meetings the indexes 0 to 4 get an item; the rest are reached through the last item
    // of the submenu.
    for (qsizetype i = 0; i < std::min<qsizetype>(5, recent.size()); ++i) {
        const QUuid id = recent.at(i).id;
        QAction *open = submenu->addAction(recent.at(i).title.isEmpty() ? tr("Untitled meeting") : menuText(recent.at(i).title));
        open->setData(id); // two meetings of one title are two items
        QObject::connect(open, &QAction::triggered, source, [meetings, id] {
            if (meetings)
                meetings->openMeeting(id);
        });
    }
    submenu->addSeparator();
    QAction *all = submenu->addAction(tr("All Meetings…"));
    // No id asks for the meetings home rather than one meeting.
    QObject::connect(all, &QAction::triggered, source, [meetings] {
        if (meetings)
            meetings->openMeeting(std::nullopt);
    });
}

} // namespace qh::menubar

#include "moc_MeetingsMenuSection.cpp"
