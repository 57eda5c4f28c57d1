// The Meetings page as a user meets it: the real quillhaven executable on the private desktop of
// scripts/test-env, over a data folder that already holds two finished meetings and a calendar
// file with an event in three minutes and one tomorrow. Read through AT-SPI: the page lists the
// past meetings by day, the near event's row offers "Take Notes" (tomorrow's does not), and
// opening a meeting shows its page.

#include "DictationHarness.h"
#include "../meetings/library/LibraryFixture.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/store/MeetingStore.h"
#include "modelgen/ModelGen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atspi/atspi.h>

#include <deque>

using namespace qh;
using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
// The page, its lists and the calendar's first read on a loaded machine.
constexpr int kUiBoundMs = 60000;

QString icsTime(const QDateTime &at)
{
    return at.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString icsEvent(const QString &uid, const QString &title, const QDateTime &start, int minutes)
{
    return QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:%2\r\nDTSTART:%3\r\nDTEND:%4\r\nSUMMARY:%5\r\nEND:VEVENT\r\n")
        .arg(uid, icsTime(QDateTime::currentDateTimeUtc()), icsTime(start), icsTime(start.addSecs(minutes * 60)), title);
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Accessible = std::unique_ptr<AtspiAccessible, GObjectUnref>;

QString nameOf(AtspiAccessible *node)
{
    gchar *name = atspi_accessible_get_name(node, nullptr);
    const QString result = QString::fromUtf8(name);
    g_free(name);
    return result;
}

// The actions of the application's first element named `name` that has any, breadth-first and
// bounded.
QStringList actionsOf(qint64 pid, const QString &name, const QString &perform = {})
{
    Accessible desktop(atspi_get_desktop(0));
    if (!desktop)
        return {};
    atspi_accessible_clear_cache(desktop.get());
    std::deque<Accessible> queue;
    const gint apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (gint i = 0; i < apps; ++i) {
        Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (app && qint64(atspi_accessible_get_process_id(app.get(), nullptr)) == pid)
            queue.push_back(std::move(app));
    }
    for (int visited = 0; !queue.empty() && visited < 4000; ++visited) {
        Accessible node = std::move(queue.front());
        queue.pop_front();
        // The element the user acts on: a label of the same name (the preview's) has no actions.
        const QString nodeName = nameOf(node.get());
        // A row reads its title first, then what follows it ("Design review, 10:02 · 1 min").
        if (nodeName == name || nodeName.startsWith(name + QLatin1String(", "))) {
            QStringList actions;
            std::unique_ptr<AtspiAction, GObjectUnref> action(atspi_accessible_get_action_iface(node.get()));
            const gint count = action ? atspi_action_get_n_actions(action.get(), nullptr) : 0;
            for (gint i = 0; i < count; ++i) {
                gchar *actionName = atspi_action_get_action_name(action.get(), i, nullptr);
                actions << QString::fromUtf8(actionName);
                g_free(actionName);
            }
            if (!actions.isEmpty()) {
                if (!perform.isEmpty() && actions.contains(perform))
                    atspi_action_do_action(action.get(), gint(actions.indexOf(perform)), nullptr);
                return actions;
            }
        }
        const gint count = atspi_accessible_get_child_count(node.get(), nullptr);
        for (gint i = 0; i < count && i < 300; ++i)
            if (AtspiAccessible *child = atspi_accessible_get_child_at_index(node.get(), i, nullptr))
                queue.emplace_back(child);
    }
    return {};
}

// What the window shows, for a failure's message.
QString shownNames(const QList<DictationHarness::AccessibleNode> &nodes)
{
    QStringList names;
    for (const auto &node : nodes)
        if (node.showing && !node.name.isEmpty())
            names << node.role + QLatin1Char(' ') + node.name;
    return names.join(QLatin1Char('\n'));
}

bool anyNamed(const QList<DictationHarness::AccessibleNode> &nodes, const std::function<bool(const QString &)> &match)
{
    return std::any_of(nodes.begin(), nodes.end(),
                       [&](const DictationHarness::AccessibleNode &node) { return node.showing && match(node.name); });
}

} // namespace

class tst_MeetingsHomeEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        QVERIFY(m_files.isValid());
        m_model = m_files.filePath(QStringLiteral("model.bin"));
        QCOMPARE(writeTestModel(m_model), QString());
    }

    void theMeetingsPageListsOpensAndShowsWhatIsNext()
    {
        DictationHarness harness;
        QCOMPARE(harness.prepare(m_model), QString());

        // Two finished meetings, written by the store into the data folder: one a minute ago,
        // one two days ago.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString meetings = QDir(harness.dataDir()).filePath(QStringLiteral("Meetings"));
        QVERIFY(QDir().mkpath(meetings));
        {
            MeetingStore store(meetings, SystemClock::monotonic());
            const struct {
                QString title;
                QDateTime at;
                QString line;
            } written[] = {{QStringLiteral("Design review"), now.addSecs(-60), QStringLiteral("Ship the new onboarding on Friday.")},
                           {QStringLiteral("Customer call"), now.addDays(-2), QStringLiteral("They asked about pricing.")}};
            for (const auto &w : written) {
                MeetingRecord record = readyRecord(w.title, json::toReferenceSeconds(w.at));
                store.sync([&](MeetingStore &s) {
                    QVERIFY(QDir().mkpath(s.meetingFolder(record.id)));
                    QVERIFY(s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id).ok());
                    QVERIFY(s.writeFile(transcriptJson({{QStringLiteral("S0"), w.line}}), QStringLiteral("transcript.json"),
                                        record.id).ok());
                });
            }
        }

        // The calendar: an event in three minutes and one tomorrow.
        const QString ics = m_files.filePath(QStringLiteral("calendar.ics"));
        QFile file(ics);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillhaven tests//EN\r\n%1%2END:VCALENDAR\r\n")
                       .arg(icsEvent(QStringLiteral("near@tests"), QStringLiteral("Roadmap sync"), now.addSecs(180), 30),
                            icsEvent(QStringLiteral("tomorrow@tests"), QStringLiteral("Budget review"), now.addDays(1), 45))
                       .toUtf8());
        file.close();
        QCOMPARE(harness.setSetting(QStringLiteral("Quillhaven.Meetings.CalendarSources"), QStringList{ics}), QString());
        QCOMPARE(harness.setSetting(QStringLiteral("Quillhaven.Meetings.CalendarEnabled"), true), QString());

        QCOMPARE(harness.startApp(kApp), QString());
        QVERIFY2(harness.pressAccessible(QStringLiteral("Meetings"), kUiBoundMs), "no Meetings row in the sidebar");

        // The past meetings, by day.
        QList<DictationHarness::AccessibleNode> nodes;
        const auto read = [&] { nodes = harness.appAccessibles(QStringLiteral("Quillhaven")); };
        QVERIFY2(waitUntil(
                     [&] {
                         read();
                         return anyNamed(nodes, [](const QString &n) { return n.startsWith(QLatin1String("Design review")); })
                                && anyNamed(nodes, [](const QString &n) { return n.startsWith(QLatin1String("Customer call")); })
                                && anyNamed(nodes, [](const QString &n) {
                                       return n.startsWith(QLatin1String("Today"), Qt::CaseInsensitive);
                                   });
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("the Meetings page does not list the meetings by day\n") + harness.appLogTail()));

        // What is next: the near event, whose row offers to take notes now (it starts within five
        // minutes), and tomorrow's under its day.
        QStringList actions;
        QVERIFY2(waitUntil(
                     [&] {
                         read();
                         actions = actionsOf(harness.appPid(), QStringLiteral("Roadmap sync"));
                         return actions.contains(QLatin1String("Take Notes"))
                                && anyNamed(nodes, [](const QString &n) { return n == QLatin1String("Tomorrow"); })
                                && anyNamed(nodes, [](const QString &n) { return n == QLatin1String("Budget review"); });
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("the upcoming card does not offer notes for the near event (actions: %1); the "
                                           "window shows:\n%2")
                                .arg(actions.join(QLatin1String(", ")), shownNames(nodes))));
        QVERIFY(!actionsOf(harness.appPid(), QStringLiteral("Budget review")).contains(QLatin1String("Take Notes")));

        // Opening a meeting shows its page, with its title.
        QStringList rowActions;
        QVERIFY2(waitUntil(
                     [&] {
                         rowActions = actionsOf(harness.appPid(), QStringLiteral("Design review"), QStringLiteral("Open"));
                         return rowActions.contains(QLatin1String("Open"));
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("the meeting's row cannot be pressed (actions: %1); the window shows:\n%2")
                                .arg(rowActions.join(QLatin1String(", ")), shownNames(nodes))));
        QVERIFY2(harness.accessibleContains(QStringLiteral("Quillhaven"), QStringLiteral("Meeting title"), kUiBoundMs),
                 qPrintable(QStringLiteral("opening a meeting shows no page\n") + harness.appLogTail()));
        QCOMPARE(harness.terminateApp(30000), std::optional<int>(0));
    }

private:
    QTemporaryDir m_files;
    QString m_model;
};

QTEST_MAIN(tst_MeetingsHomeEndToEnd)
#include "tst_MeetingsHomeEndToEnd.moc"
