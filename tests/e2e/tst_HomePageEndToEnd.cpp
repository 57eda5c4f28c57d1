// The Home page as a user meets it: after a dictation into the test editor, the real
// application's main window lists the transcript first in today's group, read through AT-SPI;
// pressing the row copies it to the clipboard; deleting it shows the toast, Ctrl+Z brings it
// back, and "TranscriptHistory.json" follows each step. A listening screen reader hears "Pasted",
// "Copied to the clipboard" and the toast as they come.

#include "DictationHarness.h"
#include "TestFiles.h"
#include "TrayMenu.h"
#include "../input/X11TestInput.h"

#include "atspi/AtspiEventLog.h"
#include "atspi/AtspiTestTree.h"
#include "atspi/ReadingChecks.h"
#include "modelgen/ModelGen.h"

#include <QGuiApplication>
#include <QtTest>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
constexpr int kTranscriptBoundMs = 90000;
constexpr int kUiBoundMs = 15000;

// The history list of the Home page ("Transcript history").
Accessible findHistory(AtspiAccessible *application)
{
    return findDescendant(application, [](AtspiAccessible *node) {
        return atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_LIST && nameOf(node) == QLatin1String("Transcript history");
    });
}

// The role and name of the focused element under `window`, for a failure's message.
QString focusedIn(AtspiAccessible *window)
{
    QString found = QStringLiteral("nothing");
    walkTree(window, [&](AtspiAccessible *node, int) {
        if (!hasState(node, ATSPI_STATE_FOCUSED))
            return Visit::Descend;
        found = roleNameOf(node) + QLatin1Char(' ') + nameOf(node);
        return Visit::Stop;
    });
    return found;
}

// Whether a screen reader heard `text` announced: a notification shown with it as its name.
bool announced(AtspiEventLog &log, qint64 pid, const QString &text)
{
    return log.waitFor(
        pid,
        [&](const HeardEvent &e) {
            return e.type == QLatin1String("object:state-changed:showing") && e.detail1 == 1
                   && e.role == QLatin1String("notification") && e.name == text;
        },
        kUiBoundMs);
}

} // namespace

class tst_HomePageEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        QCOMPARE(m_files.prepare(), QString());
        m_model = m_files.model();
        QCOMPARE(m_files.writeSpeechClip(5.0, &m_clip), QString());
    }

    void theHistoryListsCopiesDeletesAndRestoresADictation()
    {
        DictationHarness harness;
        QVERIFY2(harness.input().isValid(), "XTest or XInput 2 is missing: cannot post keys as the user");
        QCOMPARE(harness.prepare(m_model), QString());
        QCOMPARE(harness.setDictationLanguages({QStringLiteral("en")}), QString());
        // The screen reader listens before the application starts, as on a user's desktop.
        AtspiEventLog reader;
        QCOMPARE(reader.start(), QString());
        QCOMPARE(harness.startApp(kApp), QString());
        QString error;
        const qint64 editor = harness.startEditor(kEditor, {}, &error);
        QVERIFY2(editor > 0, qPrintable(error));

        // Dictate into the editor.
        harness.tapKey(DictationHarness::dictationKey);
        QVERIFY2(harness.waitForDictationStream(kUiBoundMs), qPrintable(harness.diagnoseNoRecording()));
        QCOMPARE(harness.playIntoMicrophone(m_clip, 20000), QString());
        harness.tapKey(DictationHarness::dictationKey);
        std::optional<QList<HistoryEntry>> history;
        QVERIFY2(waitUntil([&] { return (history = harness.history()) && history->size() == 1; }, kTranscriptBoundMs),
                 qPrintable(QStringLiteral("no transcript in TranscriptHistory.json") + harness.diagnoseNoTranscript()));
        const HistoryEntry entry = history->first();
        QVERIFY2(announced(reader, harness.appPid(), QStringLiteral("Pasted")),
                 qPrintable(QStringLiteral("\"Pasted\" was not heard; heard:\n") + reader.describe(harness.appPid())));

        // Home lists it first in today's group.
        Accessible app = applicationOfProcess(harness.appPid());
        QVERIFY2(app, "the application is not on the accessibility bus");
        Accessible list;
        QVERIFY2(waitUntil([&] { return bool(list = findHistory(app.get())); }, kUiBoundMs),
                 "the Home page's \"Transcript history\" list is not in the main window");
        Accessible heading;
        Accessible row;
        QVERIFY2(waitUntil(
                     [&] {
                         heading = childAt(list.get(), 0);
                         row = childAt(list.get(), 1);
                         return heading && row && nameOf(heading.get()) == QLatin1String("Today")
                                && atspi_accessible_get_role(row.get(), nullptr) == ATSPI_ROLE_PUSH_BUTTON;
                     },
                     kUiBoundMs),
                 "the history does not start with today's group and its transcript");
        QVERIFY(nameOf(row.get()).startsWith(QLatin1String("Transcript, ")));
        // The composed window is heard once and in words, as the catalogue's screens are.
        const Accessible mainWindow = windowNamed(app.get(), QStringLiteral("Quillhaven"));
        QVERIFY2(mainWindow, "the main window is not on the accessibility bus");
        QStringList findings = readingFindings(heardIn(mainWindow.get()));
        // Still waiting, as in the catalogue's reading-backlog.txt: the search field's
        // placeholder, its description in Qt's bridge, says its name again.
        findings.removeAll(QStringLiteral("text \"Search transcripts\" is described by its own name (in filler › filler › filler › filler › filler)"));
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QLatin1Char('\n'))));

        // Pressing the row copies its text.
        QVERIFY(perform(row.get(), QStringLiteral("Press")));
        QVERIFY2(waitUntil([&] { return harness.clipboardText() == entry.text; }, kUiBoundMs),
                 qPrintable(QStringLiteral("the clipboard holds \"%1\", not \"%2\"").arg(harness.clipboardText(), entry.text)));
        QVERIFY2(announced(reader, harness.appPid(), QStringLiteral("Copied to the clipboard")),
                 qPrintable(reader.describe(harness.appPid())));

        // The tray's Copy Last Transcript copies it again and shows nothing of ours: it is heard,
        // once (the announcement follows only a copy made).
        reader.forget();
        const std::optional<TrayMenu> tray = TrayMenu::of(harness.appPid(), kUiBoundMs);
        QVERIFY2(tray, "the application registered no tray icon with a menu");
        QVERIFY(tray->click(QStringLiteral("Copy Last Transcript")));
        QVERIFY2(announced(reader, harness.appPid(), QStringLiteral("Copied to the clipboard")),
                 qPrintable(QStringLiteral("the tray's copy was not heard; heard:\n") + reader.describe(harness.appPid())));
        const int heardCopies = reader.count(
            harness.appPid(),
            [](const HeardEvent &e) {
                return e.type == QLatin1String("object:state-changed:showing") && e.detail1 == 1
                       && e.role == QLatin1String("notification") && e.name == QLatin1String("Copied to the clipboard");
            },
            1500);
        QCOMPARE(heardCopies, 1);

        // Delete: the file follows; Ctrl+Z in the window brings it back, and the file follows.
        QVERIFY(perform(row.get(), QStringLiteral("Delete")));
        QVERIFY2(waitUntil([&] { return (history = harness.history()) && history->isEmpty(); }, kUiBoundMs),
                 "TranscriptHistory.json still holds the deleted transcript");
        QVERIFY2(announced(reader, harness.appPid(), QStringLiteral("Transcript deleted.")), qPrintable(reader.describe(harness.appPid())));
        // The key goes to the main window: the editor goes and the window takes the keyboard (as a
        // window manager would give it on a click).
        harness.stopEditors();
        const auto window = harness.topLevelWindow(QStringLiteral("Quillhaven"));
        QVERIFY2(window && window->viewable, "the main window is not on the screen");
        // The keys are pressed once the application itself has the window active, as a user sees
        // before typing: on a loaded machine the X focus change reaches the toolkit later than
        // the test's own read of it. (The emptied list has left the page with the transcript.)
        // With no window manager on this display the X focus has been seen to fall back to the
        // pointer's window meanwhile; a user would click the window again, and so does the test
        // (at most three times). Keys that reached the active window without bringing the
        // transcript back fail at once.
        const auto hasKeyboard = [&] {
            return harness.topLevelOf(harness.inputFocusWindow()) == window->id || harness.inputFocusWindow() == window->id;
        };
        Accessible frame;
        bool restored = false;
        for (int attempt = 0; attempt < 3 && !restored; ++attempt) {
            harness.focusWindow(window->id);
            QVERIFY2(waitUntil(hasKeyboard, kUiBoundMs), qPrintable(QStringLiteral("the main window did not take the keyboard focus (now %1, viewable %2)\n%3")
                .arg(harness.topLevelWindow(QStringLiteral("Quillhaven")) ? harness.topLevelWindow(QStringLiteral("Quillhaven"))->id : 0)
                .arg(harness.topLevelWindow(QStringLiteral("Quillhaven")) ? harness.topLevelWindow(QStringLiteral("Quillhaven"))->viewable : false)
                .arg(harness.appLogTail())));
            QVERIFY2(waitUntil([&] { return (frame = windowNamed(app.get(), QStringLiteral("Quillhaven"))) && hasState(frame.get(), ATSPI_STATE_ACTIVE); },
                               kUiBoundMs),
                     "the application never made its main window active");
            harness.input().xtestKey("Control_L", true);
            harness.input().xtestKey("z", true);
            harness.input().xtestKey("z", false);
            harness.input().xtestKey("Control_L", false);
            restored = waitUntil([&] { return (history = harness.history()) && history->size() == 1; }, kUiBoundMs);
            if (!restored && hasKeyboard() && hasState(frame.get(), ATSPI_STATE_ACTIVE))
                break;
            if (!restored)
                qWarning("the main window lost the keyboard before Ctrl+Z reached it (X focus on %u); focusing it again",
                         harness.inputFocusWindow());
        }
        QVERIFY2(restored,
                 qPrintable(QStringLiteral("Ctrl+Z did not restore the deleted transcript (window active: %1, focus on: %2, "
                                           "X focus on window %3 of top-level %4, the main window being %5)")
                                .arg(hasState(frame.get(), ATSPI_STATE_ACTIVE))
                                .arg(focusedIn(frame.get()))
                                .arg(harness.inputFocusWindow())
                                .arg(harness.topLevelOf(harness.inputFocusWindow()))
                                .arg(window->id)));
        QCOMPARE(history->first().id, entry.id);
    }

private:
    TestFiles m_files;
    QString m_model;
    QString m_clip;
};

QTEST_MAIN(tst_HomePageEndToEnd)
#include "tst_HomePageEndToEnd.moc"
