// The Meetings page as a user meets it: the real quillhaven executable on the private desktop of
// scripts/test-env, over a data folder that already holds two finished meetings and a calendar
// file with an event in three minutes and one tomorrow. Read through AT-SPI: the page lists the
// past meetings by day, the near event's row offers "Take Notes" (tomorrow's does not), and
// opening a meeting shows its page. Search (Ctrl+K) finds a meeting by a word of its transcript and
// opens it at that line; a folder made in the window holds a meeting filed from its row, and
// still does after a restart.

#include "DictationHarness.h"
#include "TestFiles.h"
#include "../input/X11TestInput.h"
#include "../meetings/library/LibraryFixture.h"

#include "atspi/AtspiTestTree.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/store/MeetingStore.h"
#include "modelgen/ModelGen.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <deque>

using namespace qh;
using namespace qh::test;

namespace meetingshome {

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

// The actions of the application's first element named `name` that has any, breadth-first and
// bounded.
QStringList actionsOf(qint64 pid, const QString &name, const QString &perform = {})
{
    QStringList actions;
    walkTree(
        applicationsOfProcess(pid),
        [&](AtspiAccessible *node, int) {
            // The element the user acts on: a label of the same name (the preview's) has no actions.
            const QString nodeName = nameOf(node);
            // A row reads its title first, then what follows it ("Design review, 10:02 · 1 min").
            if (nodeName == name || nodeName.startsWith(name + QLatin1String(", "))) {
                actions = actionNames(node);
                if (!actions.isEmpty()) {
                    if (!perform.isEmpty() && actions.contains(perform))
                        qh::test::perform(node, perform);
                    return Visit::Stop;
                }
            }
            return Visit::Descend;
        },
        {.nodes = 4000, .children = 300});
    return actions;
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

// One element of the application's windows, with the names of the elements above it (the
// application first).
struct Element {
    Accessible node;
    QString name;
    QString role;
    QStringList above;

    bool inside(const QString &ancestor) const { return above.contains(ancestor); }
    bool has(AtspiStateType state) const { return hasState(node.get(), state); }
    bool showing() const { return has(ATSPI_STATE_SHOWING); }
    QRect extents() const { return extentsOf(node.get()); }
    QString text() const { return textOf(node.get()).value_or(QString()); }
    QStringList actions() const { return actionNames(node.get()); }
    // Runs the action named `name`; false when the element has none of that name.
    bool perform(const QString &name) const { return !name.isEmpty() && qh::test::perform(node.get(), name); }
};

// Every element of the application's windows, breadth-first and bounded; read afresh.
std::vector<Element> elementsOf(qint64 pid)
{
    std::vector<Element> out;
    std::deque<Element> queue;
    for (Accessible &app : applicationsOfProcess(pid)) {
        const QString name = nameOf(app.get());
        queue.push_back(Element{std::move(app), name, QStringLiteral("application"), {}});
    }
    while (!queue.empty() && out.size() < 8000) {
        Element element = std::move(queue.front());
        queue.pop_front();
        const gint count = atspi_accessible_get_child_count(element.node.get(), nullptr);
        for (gint i = 0; i < count && i < 300; ++i) {
            if (AtspiAccessible *child = atspi_accessible_get_child_at_index(element.node.get(), i, nullptr)) {
                Accessible held(child);
                const QString name = nameOf(child);
                const QString role = roleNameOf(child);
                queue.push_back(Element{std::move(held), name, role, element.above + QStringList{element.name}});
            }
        }
        out.push_back(std::move(element));
    }
    return out;
}

using ElementTest = std::function<bool(const Element &)>;

// The first showing element that passes `test`.
const Element *showingElement(const std::vector<Element> &elements, const ElementTest &test)
{
    for (const Element &element : elements)
        if (element.showing() && test(element))
            return &element;
    return nullptr;
}

// What the windows show, for a failure: logged in full (a failure's message is cut short), with
// a note to the message that says so.
QString shownElements(qint64 pid)
{
    QStringList lines;
    for (const Element &element : elementsOf(pid))
        if (element.showing() && !element.name.isEmpty())
            lines << element.role + QLatin1Char(' ') + element.name;
    qWarning().noquote() << "The windows show:\n" + lines.join(QLatin1Char('\n'));
    return QStringLiteral("(logged above)");
}

// QVERIFY2, with what the windows show logged only when it fails.
#define QH_VERIFY_SHOWING(statement, pid, description)                           \
    do {                                                                         \
        if (!(statement)) {                                                      \
            shownElements(pid);                                                  \
            QFAIL(qPrintable(description));                                      \
        }                                                                        \
    } while (false)

// Waits for a showing element that passes `test` and offers `action`, and runs it.
bool performOn(qint64 pid, const ElementTest &test, const QString &action)
{
    return waitUntil(
        [&] {
            const auto elements = elementsOf(pid);
            const Element *element = showingElement(elements, test);
            return element && element->perform(action);
        },
        kUiBoundMs);
}

// Waits for a showing element that passes `test`.
bool waitForShowing(qint64 pid, const ElementTest &test)
{
    return waitUntil([&] { return showingElement(elementsOf(pid), test) != nullptr; }, kUiBoundMs);
}

ElementTest named(const QString &name, const QString &role = {})
{
    return [=](const Element &e) { return e.name == name && (role.isEmpty() || e.role == role); };
}

// A meeting row reads its title first, then when it was ("Design review, 10:02 · 1 min").
ElementTest meetingRow(const QString &title)
{
    return [=](const Element &e) {
        return e.name.startsWith(title + QLatin1String(", ")) && e.actions().contains(QLatin1String("Open"));
    };
}

// A finished meeting written by the store into `meetingsDir`, with a transcript of `lines` (the
// user speaking). Its identifier, or a null one when it could not be written.
QUuid writeMeeting(const QString &meetingsDir, const QString &title, const QDateTime &at, const QStringList &lines)
{
    MeetingStore store(meetingsDir, SystemClock::monotonic());
    MeetingRecord record = readyRecord(title, json::toReferenceSeconds(at));
    std::vector<std::pair<QString, QString>> transcript;
    for (const QString &line : lines)
        transcript.emplace_back(QStringLiteral("S0"), line);
    bool written = false;
    store.sync([&](MeetingStore &s) {
        written = QDir().mkpath(s.meetingFolder(record.id))
                  && s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id).ok()
                  && s.writeFile(transcriptJson(transcript), QStringLiteral("transcript.json"), record.id).ok();
    });
    return written ? record.id : QUuid();
}

// The folders named `folder` in the data folder's "folders.json" and the meetings filed in them,
// read as any other program would; empty when the file or the folder is not there.
QList<QUuid> filedIn(const QString &dataDir, const QString &folder)
{
    QFile file(QDir(dataDir).filePath(QStringLiteral("Meetings/folders.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QList<QUuid> folderIDs;
    for (const QJsonValue &value : root.value(QLatin1String("folders")).toArray())
        if (value.toObject().value(QLatin1String("name")).toString() == folder)
            folderIDs << QUuid::fromString(value.toObject().value(QLatin1String("id")).toString());
    QList<QUuid> meetings;
    const QJsonObject memberships = root.value(QLatin1String("memberships")).toObject();
    for (auto it = memberships.begin(); it != memberships.end(); ++it)
        for (const QJsonValue &membership : it.value().toArray())
            if (folderIDs.contains(QUuid::fromString(membership.toObject().value(QLatin1String("folderID")).toString())))
                meetings << QUuid::fromString(it.key());
    return meetings;
}

} // namespace meetingshome

using namespace meetingshome;

class tst_MeetingsHomeEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        QCOMPARE(m_files.prepare(), QString());
        m_model = m_files.model();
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
                 qPrintable(QStringLiteral("the meeting's row cannot be pressed (actions: %1); the window shows %2")
                                .arg(rowActions.join(QLatin1String(", ")), shownNames(nodes))));
        QVERIFY2(harness.accessibleContains(QStringLiteral("Quillhaven"), QStringLiteral("Meeting title"), kUiBoundMs),
                 qPrintable(QStringLiteral("opening a meeting shows no page\n") + harness.appLogTail()));
        QCOMPARE(harness.terminateApp(30000), std::optional<int>(0));
    }

    void searchFindsATranscriptWordAndOpensTheMeetingAtItsLine()
    {
        DictationHarness harness;
        QCOMPARE(harness.prepare(m_model), QString());
        // A long transcript, so that the matching line lies far below the page's first screen;
        // the other meeting never says the word.
        QStringList lines;
        for (int i = 0; i < 80; ++i)
            lines << QStringLiteral("Line %1 of the weekly review, about nothing much.").arg(i + 1);
        const QString line = QStringLiteral("The caterer brings marzipan on the second day.");
        lines[64] = line;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(!writeMeeting(meetingsDir(harness), QStringLiteral("Design review"), now.addSecs(-3600), lines).isNull());
        QVERIFY(!writeMeeting(meetingsDir(harness), QStringLiteral("Customer call"), now.addSecs(-7200),
                              {QStringLiteral("They asked about pricing and the second day.")})
                     .isNull());
        QVERIFY(openMeetingsPage(harness, {QStringLiteral("Design review"), QStringLiteral("Customer call")}));

        // Ctrl+K in the window opens the search dialog with its field.
        QVERIFY(focusMainWindow(harness));
        const qint64 pid = harness.appPid();
        const QString dialog = QStringLiteral("Search your notes");
        QH_VERIFY_SHOWING(waitUntil(
                     [&] {
                         harness.typeChord("Control_L", "k");
                         return waitUntil([&] { return showingElement(elementsOf(pid), named(dialog, QStringLiteral("text"))); },
                                          5000);
                     },
                     kUiBoundMs), pid, QStringLiteral("Ctrl+K opened no search field"));

        // Typed into the field, which holds the keyboard: the word lists the one meeting that said
        // it, and only that one.
        QStringList focused;
        QVERIFY2(waitUntil(
                     [&] {
                         focused.clear();
                         for (const Element &e : elementsOf(pid))
                             if (e.showing() && e.has(ATSPI_STATE_FOCUSED))
                                 focused << e.role + QLatin1Char(' ') + e.name;
                         return focused.contains(QLatin1String("text ") + dialog);
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("the search field does not hold the keyboard (%1 do)")
                                .arg(focused.join(QLatin1String(", ")))));
        for (const char *key : {"m", "a", "r", "z", "i", "p", "a", "n"}) {
            harness.input().xtestKey(key, true);
            harness.input().xtestKey(key, false);
        }
        const auto isResult = [&](const Element &e, const QString &title) {
            return e.inside(dialog) && e.name == title && e.role == QLatin1String("push button");
        };
        const auto resultsListed = [&] {
            QStringList titles;
            for (const Element &e : elementsOf(pid))
                for (const QString &title : {QStringLiteral("Design review"), QStringLiteral("Customer call")})
                    if (e.showing() && isResult(e, title))
                        titles << title;
            return titles;
        };
        QStringList listed;
        QString typed;
        QH_VERIFY_SHOWING(waitUntil(
                              [&] {
                                  const auto elements = elementsOf(pid);
                                  const Element *field = showingElement(elements, named(dialog, QStringLiteral("text")));
                                  typed = field ? field->text() : QString();
                                  return (listed = resultsListed()) == QStringList{QStringLiteral("Design review")};
                              },
                              kUiBoundMs),
                          pid, QStringLiteral("the search for \"%1\" lists %2").arg(typed, listed.join(QLatin1String(", "))));

        // Choosing it closes the dialog and opens the meeting at that line: the Transcript tab is
        // chosen and the line is scrolled into the window.
        QVERIFY(performOn(
            pid, [&](const Element &e) { return isResult(e, QStringLiteral("Design review")); }, QStringLiteral("Press")));
        QVERIFY2(harness.accessibleContains(QStringLiteral("Quillhaven"), QStringLiteral("Meeting title"), kUiBoundMs),
                 qPrintable(QStringLiteral("choosing the result shows no meeting page\n") + harness.appLogTail()));
        QRect window;
        QRect shownLine;
        bool transcriptChosen = false;
        QH_VERIFY_SHOWING(waitUntil(
                     [&] {
                         const auto elements = elementsOf(pid);
                         // The main window: the application's own child of that title.
                         const Element *frame = showingElement(elements, [](const Element &e) {
                             return e.above.size() == 1 && e.name == QLatin1String("Quillhaven");
                         });
                         const Element *tab =
                             showingElement(elements, named(QStringLiteral("Transcript"), QStringLiteral("page tab")));
                         const Element *bubble = showingElement(elements, named(line));
                         window = frame ? frame->extents() : QRect();
                         shownLine = bubble ? bubble->extents() : QRect();
                         transcriptChosen = tab && tab->has(ATSPI_STATE_SELECTED);
                         return transcriptChosen && !shownLine.isEmpty() && window.contains(shownLine.center());
                     },
                     kUiBoundMs),
                 pid, QStringLiteral("the meeting did not open at the line (Transcript chosen: %1, line at %2,%3 in a window "
                                     "at %4,%5 %6x%7)")
                          .arg(transcriptChosen)
                          .arg(shownLine.x()).arg(shownLine.y())
                          .arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height()));
        QVERIFY2(!showingElement(elementsOf(pid), named(dialog, QStringLiteral("text"))), "the search dialog stayed open");
        QCOMPARE(harness.terminateApp(30000), std::optional<int>(0));
    }

    void aFolderMadeInTheFoldersTabTakesAMeetingFromItsRow()
    {
        DictationHarness harness;
        QCOMPARE(harness.prepare(m_model), QString());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QUuid filed = writeMeeting(meetingsDir(harness), QStringLiteral("Design review"), now.addSecs(-3600),
                                         {QStringLiteral("Ship the new onboarding on Friday.")});
        QVERIFY(!filed.isNull());
        QVERIFY(!writeMeeting(meetingsDir(harness), QStringLiteral("Customer call"), now.addDays(-2),
                              {QStringLiteral("They asked about pricing.")})
                     .isNull());
        QVERIFY(openMeetingsPage(harness, {QStringLiteral("Design review"), QStringLiteral("Customer call")}));
        const qint64 pid = harness.appPid();
        const QString folder = QStringLiteral("Launch plans");

        // The Folders tab has none yet: its card makes the first one.
        {
            const auto allow = harness.allow("the user's Folders tab puts the folders in place of the meetings, the row under the pointer with them");
            QVERIFY(performOn(pid, named(QStringLiteral("Folders"), QStringLiteral("page tab")), QStringLiteral("Press")));
            QH_VERIFY_SHOWING(waitForShowing(pid, named(QStringLiteral("Create Folder"), QStringLiteral("push button"))),
                              pid, QStringLiteral("the Folders tab offers no Create Folder"));
        }
        QH_VERIFY_SHOWING(performOn(pid, named(QStringLiteral("Create Folder"), QStringLiteral("push button")),
                                    QStringLiteral("Press")),
                          pid, QStringLiteral("the Create Folder card does not press"));
        QVERIFY(createInEditor(harness, folder));
        QH_VERIFY_SHOWING(waitForShowing(pid, named(folder + QStringLiteral(", 0 meetings"))),
                          pid, QStringLiteral("the Folders tab does not show the new folder"));
        QVERIFY(filedIn(harness.dataDir(), folder).isEmpty());

        // Back on the list, the row's menu files the meeting into it.
        {
            const auto allow = harness.allow("the user's Past notes tab puts the meetings in place of the folders, the cell under the pointer with them");
            QVERIFY(performOn(pid, named(QStringLiteral("Past notes"), QStringLiteral("page tab")), QStringLiteral("Press")));
            QH_VERIFY_SHOWING(waitForShowing(pid, meetingRow(QStringLiteral("Design review"))),
                              pid, QStringLiteral("the Past notes tab does not list the meeting"));
        }
        QH_VERIFY_SHOWING(performOn(pid, meetingRow(QStringLiteral("Design review")), QStringLiteral("Add to Folder")),
                          pid, QStringLiteral("the meeting's row offers no Add to Folder"));
        const ElementTest pickerRow = [&](const Element &e) { return e.name == folder && e.inside(QStringLiteral("Folders")); };
        QH_VERIFY_SHOWING(performOn(pid, pickerRow, QStringLiteral("Press")),
                          pid, QStringLiteral("the folder picker does not list the folder"));
        QVERIFY2(waitUntil([&] { return filedIn(harness.dataDir(), folder) == QList<QUuid>{filed}; }, kUiBoundMs),
                 "folders.json does not file the meeting in the folder");
        QVERIFY2(waitUntil(
                     [&] {
                         const auto elements = elementsOf(pid);
                         const Element *row = showingElement(elements, pickerRow);
                         return row && row->has(ATSPI_STATE_SELECTED);
                     },
                     kUiBoundMs),
                 "the picker does not show the folder ticked");

        // The folder counts it. The picker is closed first, as a user would, and the tab waited
        // for: filing the meeting rebuilds the list under the open picker, which a slow build
        // can still be doing when the press comes.
        QVERIFY(focusMainWindow(harness));
        harness.input().xtestKey("Escape", true);
        harness.input().xtestKey("Escape", false);
        QVERIFY2(waitUntil([&] { return !showingElement(elementsOf(pid), pickerRow); }, kUiBoundMs),
                 "Escape does not close the folder picker");
        {
            const auto allow = harness.allow("the user's Folders tab puts the folders in place of the meetings, the row under the pointer with them");
            QH_VERIFY_SHOWING(performOn(pid, named(QStringLiteral("Folders"), QStringLiteral("page tab")), QStringLiteral("Press")),
                              pid, QStringLiteral("the Folders tab is not shown once the picker is closed"));
            QH_VERIFY_SHOWING(waitForShowing(pid, named(folder + QStringLiteral(", 1 meeting"))),
                              pid, QStringLiteral("the folder does not count the meeting"));
        }
        QCOMPARE(harness.terminateApp(30000), std::optional<int>(0));
    }

    void aFolderAndItsMeetingOutliveARestart()
    {
        DictationHarness harness;
        QCOMPARE(harness.prepare(m_model), QString());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QUuid filed = writeMeeting(meetingsDir(harness), QStringLiteral("Customer call"), now.addSecs(-3600),
                                         {QStringLiteral("They asked about pricing.")});
        QVERIFY(!filed.isNull());
        QVERIFY(!writeMeeting(meetingsDir(harness), QStringLiteral("Design review"), now.addDays(-1),
                              {QStringLiteral("Ship the new onboarding on Friday.")})
                     .isNull());
        QVERIFY(openMeetingsPage(harness, {QStringLiteral("Customer call"), QStringLiteral("Design review")}));
        const qint64 firstPid = harness.appPid();
        const QString folder = QStringLiteral("accounts");

        // The row's menu, its picker's Create New Folder: the editor makes the folder and files the
        // meeting in one go. Typed as a user would: the name field holds the keyboard, Return
        // creates.
        QVERIFY(performOn(firstPid, meetingRow(QStringLiteral("Customer call")), QStringLiteral("Add to Folder")));
        QH_VERIFY_SHOWING(performOn(firstPid, named(QStringLiteral("Create New Folder")), QStringLiteral("Press")),
                          firstPid, QStringLiteral("the folder picker offers no Create New Folder"));
        QVERIFY(focusMainWindow(harness));
        QH_VERIFY_SHOWING(waitForShowing(firstPid,
                                         [](const Element &e) {
                                             return e.name == QLatin1String("Name") && e.role == QLatin1String("text")
                                                    && e.has(ATSPI_STATE_FOCUSED);
                                         }),
                          firstPid, QStringLiteral("the folder editor's name field does not hold the keyboard"));
        for (const char *key : {"a", "c", "c", "o", "u", "n", "t", "s", "Return"}) {
            harness.input().xtestKey(key, true);
            harness.input().xtestKey(key, false);
        }
        QVERIFY2(waitUntil([&] { return filedIn(harness.dataDir(), folder) == QList<QUuid>{filed}; }, kUiBoundMs),
                 "folders.json does not file the meeting in the new folder");

        // Quit and start again over the same data folder.
        QCOMPARE(harness.terminateApp(30000), std::optional<int>(0));
        QVERIFY(openMeetingsPage(harness, {QStringLiteral("Customer call"), QStringLiteral("Design review")}));
        const qint64 pid = harness.appPid();
        QVERIFY(pid != firstPid);
        {
            const auto allow = harness.allow("the user's Folders tab puts the folders in place of the meetings, the row under the pointer with them");
            QVERIFY(performOn(pid, named(QStringLiteral("Folders"), QStringLiteral("page tab")), QStringLiteral("Press")));
            QH_VERIFY_SHOWING(waitForShowing(pid, named(folder + QStringLiteral(", 1 meeting"))),
                              pid, QStringLiteral("after a restart the Folders tab does not show the folder with its meeting"));
        }
        QCOMPARE(filedIn(harness.dataDir(), folder), QList<QUuid>{filed});
        QCOMPARE(harness.terminateApp(30000), std::optional<int>(0));
    }

private:
    static QString meetingsDir(const DictationHarness &harness)
    {
        const QString dir = QDir(harness.dataDir()).filePath(QStringLiteral("Meetings"));
        QDir().mkpath(dir);
        return dir;
    }

    // Starts the application and shows the Meetings page once it lists every one of `titles`.
    bool openMeetingsPage(DictationHarness &harness, const QStringList &titles)
    {
        if (const QString error = harness.startApp(kApp); !error.isEmpty()) {
            qWarning().noquote() << error;
            return false;
        }
        if (!harness.pressAccessible(QStringLiteral("Meetings"), kUiBoundMs)) {
            qWarning() << "no Meetings row in the sidebar";
            return false;
        }
        const qint64 pid = harness.appPid();
        const bool listed = waitUntil(
            [&] {
                const auto elements = elementsOf(pid);
                return std::all_of(titles.begin(), titles.end(),
                                   [&](const QString &title) { return showingElement(elements, meetingRow(title)); });
            },
            kUiBoundMs);
        if (!listed)
            qWarning().noquote() << "the Meetings page does not list" << titles << shownElements(pid);
        return listed;
    }

    // The main window holding the keyboard, as a click of the window manager's would give it.
    static bool focusMainWindow(DictationHarness &harness)
    {
        const auto window = harness.topLevelWindow(QStringLiteral("Quillhaven"));
        if (!window || !window->viewable)
            return false;
        harness.focusWindow(window->id);
        return waitUntil(
            [&] {
                const quint32 focus = harness.inputFocusWindow();
                return focus == window->id || harness.topLevelOf(focus) == window->id;
            },
            kUiBoundMs);
    }

    // The folder editor that is open: named `name`, then Create.
    static bool createInEditor(DictationHarness &harness, const QString &name)
    {
        const qint64 pid = harness.appPid();
        if (!harness.setAccessibleText(QStringLiteral("Name"), name, kUiBoundMs)) {
            qWarning().noquote() << "no folder editor with a Name field" << shownElements(pid);
            return false;
        }
        const bool pressed = performOn(
            pid, [](const Element &e) { return e.name == QLatin1String("Create") && e.inside(QStringLiteral("Folder")); },
            QStringLiteral("Press"));
        if (!pressed)
            qWarning().noquote() << "the folder editor has no Create button" << shownElements(pid);
        return pressed;
    }

    TestFiles m_files;
    QString m_model;
};

QTEST_MAIN(tst_MeetingsHomeEndToEnd)
#include "tst_MeetingsHomeEndToEnd.moc"
