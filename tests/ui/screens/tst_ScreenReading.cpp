// What a screen reader hears of every screen of the catalogue: the renderer shows each one on the
// test desktop (--reading) and this test reads all its windows over AT-SPI, as an assistive
// technology does. Every control that takes the focus or a press has a name, and each mark,
// badge, status and icon-only control of the table below is in the tree with its name and role.
// Every mark a screen paints (the kit's marks, reported by the renderer with the words they
// stand for) is said by the element a reader finds under it: a row whose name leaves out the mark
// painted inside it fails. What a reader hears is heard once and in words: no name joins its parts
// with doubled punctuation, no text is said twice in a row or stops mid-sentence, no drawn part of a
// row is a silent stop.
// Fixture screens with an unnamed icon button, a row that does not say its mark and a planted
// fault of each reading kind show that the checks find what they look for.

#include "atspi/AtspiTestTree.h"
#include "atspi/ReadingChecks.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QtTest>

using namespace qh::test;

namespace {

// A mark a screen painted: where its centre lies on the screen, and what it stands for.
struct Mark {
    QPoint at;
    QString spokenAs;
};

// The marks that no reader hears: the smallest element under a mark that carries words (a name
// or a text) must say the mark's words (in those or its description), or a smaller element of
// its own must be the mark.
QStringList unsaidMarks(const QList<Heard> &heard, const QList<Mark> &marks)
{
    QStringList found;
    for (const Mark &mark : marks) {
        const Heard *under = nullptr;
        for (const Heard &h : heard) {
            const QString words = h.name.isEmpty() ? h.text : h.name;
            if (words.trimmed().isEmpty() || !h.extents.contains(mark.at))
                continue;
            const auto area = [](const QRect &r) { return qint64(r.width()) * r.height(); };
            if (!under || area(h.extents) < area(under->extents))
                under = &h;
        }
        if (!under) {
            found << QStringLiteral("the mark \"%1\" at (%2, %3) lies in nothing a reader hears")
                         .arg(mark.spokenAs)
                         .arg(mark.at.x())
                         .arg(mark.at.y());
            continue;
        }
        // A reader says the description after the name: a row's state said there is heard.
        const QString words = under->name.isEmpty() ? under->text : under->name;
        if (!words.contains(mark.spokenAs, Qt::CaseInsensitive) && !under->description.contains(mark.spokenAs, Qt::CaseInsensitive))
            found << QStringLiteral("the mark \"%1\" is painted in %2 \"%3\", which does not say it (in %4)")
                         .arg(mark.spokenAs, under->role, words, under->path);
    }
    return found;
}

// The controls of a screen that a screen reader could only call by their role.
QStringList unnamedControls(const QList<Heard> &heard)
{
    QStringList found;
    for (const Heard &h : heard) {
        const bool control = isControlRole(h.role) || (h.focusable && !isContainerRole(h.role));
        if (control && h.name.trimmed().isEmpty() && h.text.trimmed().isEmpty())
            found << QStringLiteral("%1 without a name%2 (in %3)")
                         .arg(h.role, h.focusable ? QStringLiteral(", focusable,") : QString(), h.path);
    }
    return found;
}

// What the reading checks found on the catalogue's screens and no change has mended yet
// (reading-backlog.txt, "SCREEN<TAB>FINDING" a line, a finding as often as it is found there). A
// screen's findings must be these: a new one fails, and so does a listed one no longer found, so
// that a mended view leaves the list. QUILLHAVEN_READING_BACKLOG_DUMP=FILE writes the findings of a
// run in the list's form.
class ReadingBacklog {
public:
    void load(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            if (tab > 0)
                m_listed[line.left(tab)].append(line.mid(tab + 1));
        }
    }

    // What is wrong with `found` on `screen`: findings not listed, and listed ones not found.
    QStringList differences(const QString &screen, const QStringList &kind, QStringList found)
    {
        // One line a finding: a name that spans lines is written with its breaks as "\\n".
        for (QString &line : found)
            line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        dump(screen, found);
        QStringList listed;
        for (const QString &line : m_listed.value(screen))
            if (std::any_of(kind.cbegin(), kind.cend(), [&](const QString &k) { return line.contains(k); }))
                listed << line;
        QStringList problems;
        QStringList unlisted = found;
        for (const QString &line : std::as_const(listed)) {
            if (!unlisted.removeOne(line))
                problems << QStringLiteral("listed in reading-backlog.txt but no longer found (take it off the list): ") + line;
        }
        for (const QString &line : std::as_const(unlisted))
            problems << line;
        return problems;
    }

private:
    void dump(const QString &screen, const QStringList &found)
    {
        const QString path = qEnvironmentVariable("QUILLHAVEN_READING_BACKLOG_DUMP");
        if (path.isEmpty() || found.isEmpty())
            return;
        QFile file(path);
        if (!file.open(QIODevice::Append | QIODevice::Text))
            return;
        for (const QString &line : found)
            file.write((screen + QLatin1Char('\t') + line + QLatin1Char('\n')).toUtf8());
    }

    QHash<QString, QStringList> m_listed;
};

// A run of a host of screens (the renderer's --reading, or the fixture): each screen it shows,
// with what was heard in it, and the screens it could not show as asked.
struct Reading {
    QList<QString> order;
    QHash<QString, QList<Heard>> screens;
    QHash<QString, QList<Mark>> marks;
    QStringList failures;
    QString error;
};

Reading readScreens(const QString &program, const QStringList &arguments, int timeoutMs)
{
    Reading reading;
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // On the test desktop's display, where the bridge to the accessibility bus runs.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(program, arguments);
    if (!host.waitForStarted(10000)) {
        reading.error = host.errorString();
        return reading;
    }
    const QDeadlineTimer deadline(timeoutMs);
    Accessible application;
    QByteArray pending;
    bool done = false;
    QList<Mark> pendingMarks; // told before the screen they belong to
    while (!done && !deadline.hasExpired()) {
        if (!pending.contains('\n') && !host.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 30000)))) {
            if (host.state() == QProcess::NotRunning)
                break;
            continue;
        }
        pending += host.readAllStandardOutput();
        while (pending.contains('\n')) {
            const qsizetype end = pending.indexOf('\n');
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (line == QLatin1String("done")) {
                done = true;
            } else if (line.startsWith(QLatin1String("mark "))) {
                const QStringList parts = line.split(QLatin1Char(' '));
                if (parts.size() >= 4)
                    pendingMarks.append({QPoint(parts.at(1).toInt(), parts.at(2).toInt()), parts.mid(3).join(QLatin1Char(' '))});
            } else if (line.startsWith(QLatin1String("failed "))) {
                reading.failures << line.mid(7);
            } else if (line.startsWith(QLatin1String("shown "))) {
                const QString screen = line.mid(6);
                if (!application && !QTest::qWaitFor([&] { return bool(application = applicationOfProcess(host.processId())); }, 10000)) {
                    reading.error = QStringLiteral("the host never came onto the accessibility bus");
                    break;
                }
                reading.order.append(screen);
                reading.screens.insert(screen, heardIn(application.get()));
                reading.marks.insert(screen, std::exchange(pendingMarks, {}));
                host.write("\n");
            }
        }
        if (!reading.error.isEmpty())
            break;
    }
    if (!done && reading.error.isEmpty())
        reading.error = QStringLiteral("the host stopped after %1 screens (last: %2)")
                            .arg(reading.order.size())
                            .arg(reading.order.isEmpty() ? QStringLiteral("none") : reading.order.last());
    host.closeWriteChannel();
    if (!host.waitForFinished(10000)) {
        host.kill();
        host.waitForFinished(5000);
    }
    return reading;
}

} // namespace

class tst_ScreenReading : public QObject {
    Q_OBJECT

    Reading m_catalogue;
    ReadingBacklog m_backlog;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariable("QUILLHAVEN_TEST_ENV") == QLatin1String("1"),
                 "this test reads the screens over AT-SPI: it only runs inside scripts/test-env");
        const int status = atspi_init();
        QVERIFY2(status == 0 || status == 1, "atspi_init failed");
        m_backlog.load(QStringLiteral(QUILLHAVEN_READING_BACKLOG));
        m_catalogue = readScreens(QStringLiteral(QUILLHAVEN_SCREENSHOTS_BIN), {QStringLiteral("--reading")}, 800000);
        QVERIFY2(m_catalogue.error.isEmpty(), qPrintable(m_catalogue.error));
    }

    void cleanupTestCase() { atspi_exit(); }

    // The check itself: the fixture's unnamed icon button is found, its named one is not.
    void anUnnamedIconButtonIsFound()
    {
        const Reading fixture = readScreens(QStringLiteral(QUILLHAVEN_READING_FIXTURE_BIN), {}, 60000);
        QVERIFY2(fixture.error.isEmpty(), qPrintable(fixture.error));
        QCOMPARE(fixture.order, (QList<QString>{QStringLiteral("fixture-icon-buttons"), QStringLiteral("fixture-row-marks"),
                                                QStringLiteral("fixture-reading-faults")}));
        const QList<Heard> heard = fixture.screens.value(QStringLiteral("fixture-icon-buttons"));
        QVERIFY(std::any_of(heard.cbegin(), heard.cend(),
                            [](const Heard &h) { return h.role == QLatin1String("push button") && h.name == QLatin1String("Close"); }));
        const QStringList found = unnamedControls(heard);
        QCOMPARE(found.size(), 1);
        QVERIFY2(found.first().startsWith(QLatin1String("push button without a name, focusable,")), qPrintable(found.first()));

        // The check on marks: of two rows that paint the recovered mark, the one whose name leaves
        // it out is found, the one that says it is not.
        const QList<Mark> marks = fixture.marks.value(QStringLiteral("fixture-row-marks"));
        QCOMPARE(marks.size(), 2);
        const QStringList unsaid = unsaidMarks(fixture.screens.value(QStringLiteral("fixture-row-marks")), marks);
        QCOMPARE(unsaid.size(), 1);
        QVERIFY2(unsaid.first().contains(QLatin1String("\"Transcript, 9:41am\", which does not say it")), qPrintable(unsaid.first()));
    }

    // The checks on what is heard once and in words: the fixture's planted faults are each found
    // once, and its sound twins beside them are not.
    void plantedReadingFaultsAreFound()
    {
        const Reading fixture = readScreens(QStringLiteral(QUILLHAVEN_READING_FIXTURE_BIN), {}, 60000);
        QVERIFY2(fixture.error.isEmpty(), qPrintable(fixture.error));
        const QList<Heard> heard = fixture.screens.value(QStringLiteral("fixture-reading-faults"));
        QVERIFY2(!heard.isEmpty(), "the fixture's reading screen was not read");

        const QStringList joined = joinedPunctuation(heard);
        QCOMPARE(joined.size(), 2);
        QVERIFY2(joined.at(0).contains(QLatin1String("\"Take notes of this call?. Take Notes\"")), qPrintable(joined.join(u'\n')));
        QVERIFY2(joined.at(1).contains(QLatin1String("\"You can keep going with it.. Keep Going\"")), qPrintable(joined.join(u'\n')));

        const QStringList twice = heardTwice(heard);
        const QString all = twice.join(u'\n');
        QCOMPARE(twice.size(), 3);
        QVERIFY2(all.contains(QLatin1String("\"Saved\" is described by its own name")), qPrintable(all));
        QVERIFY2(all.contains(QLatin1String("\"The microphone is gone\" says its parent's name again")), qPrintable(all));
        QVERIFY2(all.contains(QLatin1String("label \"Write a note\" and text \"Write a note\" beside it say the same")), qPrintable(all));

        const QStringList broken = brokenSentences(heard);
        QCOMPARE(broken.size(), 1);
        QVERIFY2(broken.first().startsWith(QLatin1String("label \"Press Enter or\" stops in the middle")), qPrintable(broken.first()));

        const QStringList silent = silentLeaves(heard);
        QCOMPARE(silent.size(), 1);
        QVERIFY2(silent.first().startsWith(QLatin1String("filler with nothing to say")), qPrintable(silent.first()));
    }

    // No spoken name joins its parts with a doubled stop ("?." "..") or a comma after a stop.
    void noNameJoinsItsPartsTwice_data() { everyControlHasAName_data(); }
    void noNameJoinsItsPartsTwice()
    {
        QFETCH(QString, screen);
        const QStringList found = m_backlog.differences(screen, {QStringLiteral(" joins its parts with doubled punctuation ")}, joinedPunctuation(m_catalogue.screens.value(screen)));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // No text a reader hears alone stops in the middle of its sentence.
    void noTextStopsMidSentence_data() { everyControlHasAName_data(); }
    void noTextStopsMidSentence()
    {
        QFETCH(QString, screen);
        const QStringList found = m_backlog.differences(screen, {QStringLiteral(" stops in the middle of its sentence ")},
                                                        brokenSentences(m_catalogue.screens.value(screen)));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // No text is heard twice in a row: a name and its description, an element and its words-only
    // child, or two neighbours, one of which only says what the other says.
    void noTextIsHeardTwiceInARow_data() { everyControlHasAName_data(); }
    void noTextIsHeardTwiceInARow()
    {
        QFETCH(QString, screen);
        const QStringList found = m_backlog.differences(screen, {QStringLiteral(" is described by its own name "), QStringLiteral(" says its parent's name again "), QStringLiteral(" beside it say the same ")}, heardTwice(m_catalogue.screens.value(screen)));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // A picture a screen draws is said by the element that carries it or is out of the tree: no
    // reader stops on a panel that says nothing.
    void noDrawingIsASilentStop_data() { everyControlHasAName_data(); }
    void noDrawingIsASilentStop()
    {
        QFETCH(QString, screen);
        const QStringList found = m_backlog.differences(screen, {QStringLiteral(" with nothing to say ")}, silentLeaves(m_catalogue.screens.value(screen)));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // Every mark a screen paints is said by what a reader finds under it.
    void everyMarkIsSaid_data()
    {
        QTest::addColumn<QString>("screen");
        for (const QString &screen : std::as_const(m_catalogue.order)) {
            if (!m_catalogue.marks.value(screen).isEmpty())
                QTest::newRow(qPrintable(screen)) << screen;
        }
    }
    void everyMarkIsSaid()
    {
        QFETCH(QString, screen);
        const QStringList found = unsaidMarks(m_catalogue.screens.value(screen), m_catalogue.marks.value(screen));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // Every screen the catalogue lists was shown as asked and read.
    void everyScreenIsRead()
    {
        QVERIFY2(m_catalogue.failures.isEmpty(), qPrintable(m_catalogue.failures.join(QLatin1Char('\n'))));
        QProcess list;
        list.start(QStringLiteral(QUILLHAVEN_SCREENSHOTS_BIN), {QStringLiteral("--list")});
        QVERIFY(list.waitForFinished(60000) && list.exitCode() == 0);
        QList<QString> listed;
        for (const QByteArray &line : list.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                listed << QString::fromUtf8(line.left(line.indexOf(' ')));
        }
        QCOMPARE(m_catalogue.order, listed);
        for (const QString &screen : std::as_const(m_catalogue.order))
            QVERIFY2(!m_catalogue.screens.value(screen).isEmpty(), qPrintable(screen + QStringLiteral(": nothing was heard")));
    }

    void everyControlHasAName_data()
    {
        QTest::addColumn<QString>("screen");
        for (const QString &screen : std::as_const(m_catalogue.order))
            QTest::newRow(qPrintable(screen)) << screen;
    }
    void everyControlHasAName()
    {
        QFETCH(QString, screen);
        const QStringList found = unnamedControls(m_catalogue.screens.value(screen));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // The marks, badges, statuses and icon-only controls the screens draw, each with the name it
    // is heard by (and its role where the role says what it is; none for a group that only
    // carries the words).
    void eachMarkIsHeard_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asAction");
        // Null: the description is not looked at.
        QTest::addColumn<QString>("description");
        const auto heard = [](const char *screen, const char *role, const char *name) {
            QTest::addRow("%s: %s", screen, name) << QString::fromUtf8(screen) << QString::fromUtf8(role) << QString::fromUtf8(name)
                                                  << false << QString();
        };
        // A mark that is one of its element's actions, offered where the element is.
        const auto offered = [](const char *screen, const char *role, const char *name) {
            QTest::addRow("%s: %s (an action)", screen, name)
                << QString::fromUtf8(screen) << QString::fromUtf8(role) << QString::fromUtf8(name) << true << QString();
        };
        // A mark said as the element's state, in its description, and not in its name.
        const auto described = [](const char *screen, const char *role, const char *name, const char *description) {
            QTest::addRow("%s: %s, described %s", screen, name, description)
                << QString::fromUtf8(screen) << QString::fromUtf8(role) << QString::fromUtf8(name) << false
                << QString::fromUtf8(description);
        };
        // Marks and badges drawn into rows and lines.
        heard("dictionary-words", "list item", "Kubernetes, Learned, Added from an imported file");
        heard("dictionary-words", "list item", "Dunmore, Learned");
        heard("dictionary-words", "list item", "Siobhán, Added from an imported file");
        // A rule that is off says so as its state, after its name; the imported mark is not said.
        described("replacements-rules-off", "list item", "“cloud code” becomes “Claude Code”", "Off");
        described("replacements-rules-off", "list item", "“my email” becomes “mary.major@example.com”", "On");
        heard("scratchpad-page-list-1350", "push button", "Pinned, Groceries, Groceries, milk, basil and the good olive oil, Mar 10, 9:41am");
        heard("main-sidebar-open", "push button", "Transcript, 7:41am, Recovered");
        heard("meeting-summary", "", "Done");
        heard("meeting-transcript-find", "push button", "Changed by you");
        heard("settings-speech-model-downloaded", "label", "In use");
        heard("scratchpad-editor-blocks", "image", "Image");
        // Statuses.
        heard("questions-rail-rows", "push button", "Recap my week, Answering");
        heard("questions-rail-rows", "push button", "Who owns the launch checklist?, New response ready");
        heard("design-inputs", "label", "58 of 200 characters");
        heard("meeting-transcript-filtered", "label", "00:04");
        heard("meeting-transcript-find", "", "Match 2 of 3");
        heard("notepad-live-transcript", "label", "Taking notes · 12:34");
        heard("notepad-ended", "label", "The meeting ended");
        heard("meeting-page-audio-kept", "label", "Audio kept, not compressed yet");
        // The stop control the widget's root lays over the pill says it; the pill's own picture does not.
        heard("widget-root-meeting", "", "Finishing the notes");
        heard("onboarding-step-permissions-all", "", "Quillhaven knows where you type");
        heard("onboarding-step-permissions-system-audio-confirmed", "label", "Allowed");
        heard("my-tasks-date-picker", "table cell", "Tuesday, March 10, 2026, today");
        heard("my-tasks-date-picker", "table cell", "Sunday, March 1, 2026");
        heard("main-sidebar-open", "", "66 total words");
        heard("main-sidebar-open", "", "110 words per minute");
        heard("main-sidebar-open", "", "Current streak: 2 days");
        heard("meetings-rows-status", "push button", "Weekly sync, 5:41pm • 45 min • Zoom, 2 of 3 tasks done");
        heard("scratchpad-window-card-table-picker", "", "4 columns × 3 rows");
        heard("design-progress-badges", "progress bar", "Loading");
        heard("design-progress-badges", "progress bar", "Download");
        heard("design-progress-badges", "progress bar", "Step 1 of 4");
        heard("meetings-setup-checklist", "progress bar", "Meetings setup progress");
        // Controls shown as an icon alone, or as a pill whose name says more than it shows.
        heard("design-list-page-hover", "push button", "Edit");
        heard("design-list-page-hover", "push button", "Delete");
        heard("design-list-page-rows", "push button", "Sort");
        heard("design-composites", "push button", "Close");
        heard("main-sidebar-open", "push button", "Hide sidebar");
        heard("main-sidebar-collapsed", "push button", "Show sidebar");
        heard("main-sidebar-open", "push button", "Theme");
        heard("meetings-folder-page", "push button", "Back");
        heard("meetings-folder-page", "push button", "Folder actions");
        heard("meetings-rows-hover", "push button", "More options");
        heard("meetings-rows-status", "push button", "Add to folder");
        heard("meetings-folder-chip-picker", "push button", "Change folders (Design, Customers, Standups)");
        heard("notepad-live-transcript", "push button", "Close");
        heard("notepad-live-transcript", "push button", "All notes");
        heard("notepad-live-transcript", "push button", "Split screen with the call");
        heard("notepad-live-transcript", "push button", "More");
        heard("notepad-live-transcript", "push button", "Keep in Front");
        heard("notepad-live-transcript", "push button", "Recording options");
        heard("notepad-chat-card", "push button", "Minimize");
        heard("notepad-chat-card", "push button", "Copy response");
        heard("meeting-page-prompts", "push button", "Show the conversation");
        heard("meeting-page-summary", "push button", "Copy Notes");
        heard("meeting-page-summary", "push button", "Copy Section");
        heard("meeting-summary", "push button", "Discussed 00:00–01:14, show in the transcript");
        heard("meeting-transcript-find", "push button", "Previous match");
        heard("meeting-transcript-find", "push button", "Next match");
        heard("meeting-transcript-find", "push button", "Clear");
        heard("meeting-tasks-tab", "push button", "Said at 00:14, show in the transcript");
        heard("meetings-home-ask", "push button", "Skills");
        heard("questions-page-skill-chip", "push button", "Remove skill");
        heard("meetings-join-button", "push button", "Join + Start");
        heard("meetings-join-button", "push button", "More ways to join");
        heard("my-tasks-open", "push button", "Task actions");
        heard("my-tasks-selection", "push button", "Clear the selection");
        heard("my-tasks-date-picker", "push button", "Previous Month");
        heard("my-tasks-date-picker", "push button", "Next Month");
        heard("scratchpad-window-one-tab-small", "push button", "New note");
        offered("scratchpad-window-one-tab-small", "page tab", "Close tab");
        heard("scratchpad-window-one-tab-small", "push button", "Search notes");
        heard("scratchpad-window-card", "push button", "Delete note");
        heard("scratchpad-editor-find", "push button", "Previous match");
        heard("scratchpad-transforms-bar-full", "push button", "Get new suggestions");
        heard("scratchpad-window-message-preview-send-hovered", "push button", "Send");
        heard("widget-root-dictation", "push button", "Start recording");
        heard("widget-root-dictation", "push button", "Cancel recording");
        heard("widget-root-dictation", "push button", "Finish recording");
        heard("widget-root-dictation", "push button", "Dismiss");
        heard("widget-root-meeting", "push button", "Stop Notes");
        heard("widget-meeting-cards", "push button", "Stop");
        heard("widget-scratchpad-button", "push button", "Scratchpad");
    }
    void eachMarkIsHeard()
    {
        QFETCH(QString, screen);
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(bool, asAction);
        QFETCH(QString, description);
        QVERIFY2(m_catalogue.screens.contains(screen), qPrintable(screen + QStringLiteral(" was not read")));
        const QList<Heard> heard = m_catalogue.screens.value(screen);
        const auto fits = [&](const Heard &h) {
            return (asAction ? h.actions.contains(name) : h.name == name) && (role.isEmpty() || h.role == role)
                   && (description.isNull() || h.description == description);
        };
        if (std::none_of(heard.cbegin(), heard.cend(), fits)) {
            QStringList near;
            for (const Heard &h : heard) {
                if (h.name == name || (!role.isEmpty() && h.role == role))
                    near << QStringLiteral("%1 \"%2\"").arg(h.role, h.name)
                                + (asAction ? QStringLiteral(" [%1]").arg(h.actions.join(QStringLiteral(", "))) : QString())
                                + (description.isNull() ? QString() : QStringLiteral(" (%1)").arg(h.description));
            }
            QFAIL(qPrintable(QStringLiteral("no %1 \"%2\" is heard; heard: %3")
                                 .arg(role.isEmpty() ? QStringLiteral("element") : role, name, near.join(QStringLiteral(", ")))));
        }
    }
};

QTEST_GUILESS_MAIN(tst_ScreenReading)
#include "tst_ScreenReading.moc"
