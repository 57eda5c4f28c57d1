// The scratchpad as a user meets it: the real quillhaven executable on a private desktop with a
// window manager, the test editor as the application in front, the scratchpad's shortcut (Alt+S,
// set before launch) typed through XTest. The panel must take the keyboard, keep what is typed
// in a note on disk, and give the keyboard back when the shortcut hides it again.

#include "DictationHarness.h"
#include "TestFiles.h"
#include "../input/X11TestInput.h"

#include "core/AppDefaults.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QtTest>

#include <algorithm>
#include <initializer_list>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
constexpr int kUiBoundMs = 15000;
// The note is saved 2 s after the last key; generous for a loaded machine.
constexpr int kSaveBoundMs = 20000;

// Whether the keyboard's focus is in `window` (its client window or the frame around it).
bool holdsFocus(const DictationHarness &h, quint32 window)
{
    const quint32 focus = h.inputFocusWindow();
    return focus == window || h.topLevelOf(focus) == window || h.topLevelOf(focus) == h.topLevelOf(window);
}

// The application's lines about the scratchpad and its shortcut, for failure messages.
QString scratchpadLog(const DictationHarness &h)
{
    QStringList lines;
    for (const QString &line : h.appLog().split(u'\n')) {
        if (line.contains(QLatin1String("cratchpad")) || line.contains(QLatin1String("hortcut")))
            lines.append(line);
    }
    return lines.mid(std::max<qsizetype>(0, lines.size() - 40)).join(u'\n');
}

// The scratchpad's shortcut, Alt+S, typed as the user would.
void pressShortcut(DictationHarness &h)
{
    h.typeChord("Alt_L", "s");
}

} // namespace

class tst_ScratchpadEndToEnd : public QObject {
    Q_OBJECT

    // A generated model and the scratchpad's shortcut, Alt+S.
    static void prepareWithShortcut(DictationHarness &h, TestFiles &files)
    {
        QCOMPARE(files.prepare(), QString());
        const QString prepared = h.prepare(files.model());
        QVERIFY2(prepared.isEmpty(), qPrintable(prepared));
        QCOMPARE(h.setSetting(QStringLiteral("Quillhaven.Scratchpad.Shortcut"), QStringLiteral("115:2048")), QString());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Focus hand-back and activation are a window manager's work.
        if (qEnvironmentVariable("QUILLHAVEN_TEST_WM") != QLatin1String("openbox"))
            QSKIP("needs a window manager; runs as e2e/tst_ScratchpadEndToEnd_openbox");
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
    }

    void shortcutOpensTypesAndHandsBack()
    {
        DictationHarness h;
        QVERIFY2(h.input().isValid(), "XTest or XInput 2 is missing: cannot post keys as the user");
        TestFiles files;
        prepareWithShortcut(h, files);
        if (QTest::currentTestFailed())
            return;
        const QString started = h.startApp(kApp);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QString error;
        const qint64 editor = h.startEditor(kEditor, {}, &error);
        QVERIFY2(editor > 0, qPrintable(error));
        QVERIFY2(waitUntil([&] { return h.editorFieldFocused(editor); }, kUiBoundMs), "the test editor does not hold the focus");

        // 1. The shortcut brings the panel up with the keyboard.
        pressShortcut(h);
        std::optional<DictationHarness::XWindowInfo> panel;
        QVERIFY2(waitUntil(
                     [&] {
                         panel = h.topLevelWindow(QStringLiteral("Scratchpad"));
                         return panel && panel->viewable && holdsFocus(h, panel->id);
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("the scratchpad panel (%1, viewable %2) did not take the keyboard (focus on %3)\n%4")
                                .arg(panel ? panel->id : 0)
                                .arg(panel && panel->viewable)
                                .arg(h.inputFocusWindow())
                                .arg(scratchpadLog(h))));

        // 2. What is typed lands in the note, and the note reaches the disk.
        for (const char *key : {"m", "i", "l", "k"}) {
            h.input().xtestKey(key, true);
            h.input().xtestKey(key, false);
        }
        QVERIFY2(waitUntil([&] { return scratchpadNotesHold(h.dataDir(), "milk"); }, kSaveBoundMs),
                 qPrintable(QStringLiteral("the typed text was not saved\n%1").arg(scratchpadLog(h))));
        QCOMPARE(h.editorText(editor).value_or(QString()).contains(QStringLiteral("milk")), false);

        // 3. A second press hides the panel; the keyboard goes back to the editor.
        pressShortcut(h);
        QVERIFY2(waitUntil(
                     [&] {
                         const auto info = h.topLevelWindow(QStringLiteral("Scratchpad"));
                         return !info || !info->viewable;
                     },
                     kUiBoundMs),
                 "the scratchpad panel stayed up");
        QVERIFY2(waitUntil([&] { return h.editorFieldFocused(editor); }, kUiBoundMs), "the keyboard did not go back to the editor");

        // 4. Shown again, the panel is still no button in the taskbar or the pager, and still on
        // every desktop above the others (a window manager clears a hidden window's states).
        pressShortcut(h);
        QVERIFY2(waitUntil(
                     [&] {
                         panel = h.topLevelWindow(QStringLiteral("Scratchpad"));
                         return panel && panel->viewable;
                     },
                     kUiBoundMs),
                 "the scratchpad panel did not come back");
        const QStringList wanted{QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"),
                                 QStringLiteral("_NET_WM_STATE_SKIP_PAGER"), QStringLiteral("_NET_WM_STATE_ABOVE")};
        const auto hasWanted = [&] {
            const QStringList states = h.windowStates(panel->id);
            return std::all_of(wanted.begin(), wanted.end(),
                               [&](const QString &state) { return states.contains(state); });
        };
        waitUntil(hasWanted, 3000);
        QVERIFY2(hasWanted(),
                 qPrintable(QStringLiteral("the panel shown again has only %1")
                                .arg(h.windowStates(panel->id).join(QLatin1Char(' ')))));
        // A normal window, not Qt's utility window, which KWin hides while another application
        // is active: the floating panel stays beside the window the user works in.
        const QStringList types = h.windowAtoms(panel->id, "_NET_WM_WINDOW_TYPE");
        QVERIFY2(types.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL")) && !types.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")),
                 qPrintable(types.join(QLatin1Char(' '))));
        pressShortcut(h);

        // 5. A crash keeps the saved note.
        QVERIFY(h.killApp(kUiBoundMs));
        QVERIFY(scratchpadNotesHold(h.dataDir(), "milk"));
    }

    // The note window's × clicked as a user clicks it: what was typed is on disk at once, the
    // window ends and the keyboard goes back to the editor, and the shortcut opens a note again.
    void closeButtonEndsTheWindowAndHandsBack()
    {
        DictationHarness h;
        QVERIFY2(h.input().isValid(), "XTest or XInput 2 is missing: cannot post keys as the user");
        TestFiles files;
        prepareWithShortcut(h, files);
        if (QTest::currentTestFailed())
            return;
        const QString started = h.startApp(kApp);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QString error;
        const qint64 editor = h.startEditor(kEditor, {}, &error);
        QVERIFY2(editor > 0, qPrintable(error));
        QVERIFY2(waitUntil([&] { return h.editorFieldFocused(editor); }, kUiBoundMs), "the test editor does not hold the focus");
        const auto shownPanel = [&] {
            const auto info = h.topLevelWindow(QStringLiteral("Scratchpad"));
            return info && info->viewable && holdsFocus(h, info->id);
        };
        pressShortcut(h);
        QVERIFY2(waitUntil(shownPanel, kUiBoundMs),
                 qPrintable(QStringLiteral("the scratchpad panel did not take the keyboard\n%1").arg(scratchpadLog(h))));
        for (const char *key : {"m", "i", "l", "k"}) {
            h.input().xtestKey(key, true);
            h.input().xtestKey(key, false);
        }
        QRect close;
        QVERIFY2(waitUntil(
                     [&] {
                         for (const DictationHarness::AccessibleNode &node : h.appAccessibles())
                             if (node.name == QLatin1String("Close") && node.showing && !node.extents.isEmpty()) {
                                 close = node.extents;
                                 return true;
                             }
                         return false;
                     },
                     kUiBoundMs),
                 "the note window shows no Close button");
        h.input().movePointer(close.center().x(), close.center().y());
        waitUntil([] { return false; }, 200);
        h.input().click(1);

        QVERIFY2(waitUntil(
                     [&] {
                         const auto info = h.topLevelWindow(QStringLiteral("Scratchpad"));
                         return !info || !info->viewable;
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("the note window stayed after its ×\n%1").arg(scratchpadLog(h))));
        QVERIFY2(waitUntil([&] { return scratchpadNotesHold(h.dataDir(), "milk"); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the note closed by its × lost what was typed\n%1").arg(scratchpadLog(h))));
        QVERIFY2(waitUntil([&] { return h.editorFieldFocused(editor); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the keyboard did not go back to the editor (focus on %1)").arg(h.inputFocusWindow())));
        QVERIFY(h.appRunning());

        pressShortcut(h);
        QVERIFY2(waitUntil(shownPanel, kUiBoundMs),
                 qPrintable(QStringLiteral("the shortcut brought no note after the ×\n%1").arg(scratchpadLog(h))));
    }

    // The settings are open in the main window when a note comes up over them, to jot something
    // down. Back in the settings, the note stays in view above them, as it does above any other
    // window: the click on the settings gives them the keyboard, the server address typed into
    // their field lands there and not in the note, and a click on the note takes the keys back.
    void noteStaysAboveTheSettingsTheUserTurnsTo()
    {
        DictationHarness h;
        QVERIFY2(h.input().isValid(), "XTest or XInput 2 is missing: cannot post keys as the user");
        TestFiles files;
        prepareWithShortcut(h, files);
        if (QTest::currentTestFailed())
            return;
        // The AI on a server of the user's: its address field shows on the AI Enhancement tab.
        QCOMPARE(h.setSetting(QStringLiteral("AiRunsOn"), QStringLiteral("server")), QString());
        const QString started = h.startApp(kApp);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const auto extentsOf = [&h](const QString &name, const QString &role = {}) {
            for (const DictationHarness::AccessibleNode &node : h.appAccessibles())
                if (node.name == name && node.showing && !node.extents.isEmpty() && (role.isEmpty() || node.role == role))
                    return node.extents;
            return QRect();
        };
        const auto click = [&h](QPoint at) {
            h.input().movePointer(at.x(), at.y());
            waitUntil([] { return false; }, 200);
            h.input().click(1);
        };
        const auto typeKeys = [&h](std::initializer_list<const char *> keys) {
            for (const char *key : keys) {
                h.input().xtestKey(key, true);
                h.input().xtestKey(key, false);
            }
        };
        std::optional<DictationHarness::XWindowInfo> main;
        QVERIFY2(waitUntil([&] { return (main = h.topLevelWindow(QStringLiteral("Quillhaven"))) && main->viewable; }, kUiBoundMs),
                 "the main window did not come up");
        QRect settings;
        QVERIFY2(waitUntil([&] { return !(settings = extentsOf(QStringLiteral("Settings"))).isEmpty(); }, kUiBoundMs),
                 "no Settings row in the main window");
        click(settings.center());
        QRect tab;
        QVERIFY2(waitUntil([&] { return !(tab = extentsOf(QStringLiteral("AI Enhancement"))).isEmpty(); }, kUiBoundMs),
                 "the settings show no AI Enhancement tab");
        click(tab.center());
        QRect field;
        QVERIFY2(waitUntil([&] { return !(field = extentsOf(QStringLiteral("Server address"), QStringLiteral("text"))).isEmpty(); },
                           kUiBoundMs),
                 "the AI Enhancement tab shows no server address field");

        // The note hangs from the pointer (the desktop's own, which the application reads; the
        // harness clicks with one of its own) over the field's left end, clear of its right end
        // and of the tabs.
        const QPoint covered(field.left() + 20, field.center().y());
        const QPoint uncovered(field.right() - 20, field.center().y());
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(covered.x() - 40),
                                                               QString::number(std::max(0, covered.y() - 200))}),
                 0);
        pressShortcut(h);
        std::optional<DictationHarness::XWindowInfo> panel;
        QVERIFY2(waitUntil(
                     [&] {
                         panel = h.topLevelWindow(QStringLiteral("Scratchpad"));
                         return panel && panel->viewable && holdsFocus(h, panel->id);
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("the scratchpad panel did not take the keyboard\n%1").arg(scratchpadLog(h))));
        QVERIFY2(panel->geometry.contains(covered) && !panel->geometry.contains(uncovered) && !panel->geometry.contains(tab.center()),
                 qPrintable(QStringLiteral("the note (%1,%2 %3x%4) does not cover the field's left end alone (field %5,%6 %7x%8)")
                                .arg(panel->geometry.x()).arg(panel->geometry.y()).arg(panel->geometry.width()).arg(panel->geometry.height())
                                .arg(field.x()).arg(field.y()).arg(field.width()).arg(field.height())));
        typeKeys({"m", "i", "l", "k"});

        // Back to the settings, then into the field where the note leaves it, and an address
        // typed and submitted.
        click(tab.center());
        QVERIFY2(waitUntil([&] { return holdsFocus(h, main->id); }, kUiBoundMs), "the click on the settings left the keyboard in the note");
        click(uncovered);
        // The window manager hands the click on after its own focus handling, while keys go
        // straight to the focused window: they wait for the click to have landed.
        waitUntil([] { return false; }, 500);
        typeKeys({"l", "o", "c", "a", "l", "h", "o", "s", "t", "Return"});
        const QString stored = QStringLiteral("https://localhost");
        QVERIFY2(waitUntil([&] { return qh::AppDefaults(h.settingsFile(), QStringLiteral("org.quillhaven.Quillhaven"))
                                            .stringValue(QStringLiteral("AiServerURL")) == stored; },
                           kUiBoundMs),
                 qPrintable(QStringLiteral("the typed address did not reach the settings\n%1").arg(scratchpadLog(h))));
        QVERIFY2(h.stackedAbove(panel->id, main->id), "the settings the user turned to came over the note");

        // Where the note lies over the settings, a click lands in the note: in its text, over
        // the field. With the desktop's own pointer, as the user clicks: the window manager
        // gives the keyboard to the window its press is on, and it misses now and then the
        // press of the harness's second pointer there.
        const QPoint onNote(panel->geometry.center().x(), covered.y());
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("mousemove"), QString::number(onNote.x()), QString::number(onNote.y()),
                                    QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")}),
                 0);
        QVERIFY2(waitUntil([&] { return holdsFocus(h, panel->id); }, kUiBoundMs),
                 "a click on the note over the settings did not take the keyboard into the note");
        QVERIFY2(waitUntil([&] { return scratchpadNotesHold(h.dataDir(), "milk"); }, kSaveBoundMs), "the note lost what was typed in it");
        QVERIFY(!scratchpadNotesHold(h.dataDir(), "localhost"));
    }

    // In an application set to the dark look the note window is dark, from the first launch
    // and again after a relaunch.
    void darkApplicationShowsDarkNotes()
    {
        DictationHarness h;
        QVERIFY2(h.input().isValid(), "XTest or XInput 2 is missing: cannot post keys as the user");
        TestFiles files;
        prepareWithShortcut(h, files);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(h.setSetting(QStringLiteral("Quillhaven.Appearance"), QStringLiteral("dark")), QString());

        for (int launch = 1; launch <= 2; ++launch) {
            const QString started = h.startApp(kApp);
            QVERIFY2(started.isEmpty(), qPrintable(started));
            std::optional<DictationHarness::XWindowInfo> panel;
            pressShortcut(h);
            QVERIFY2(waitUntil(
                         [&] {
                             panel = h.topLevelWindow(QStringLiteral("Scratchpad"));
                             return panel && panel->viewable;
                         },
                         kUiBoundMs),
                     qPrintable(QStringLiteral("launch %1: the scratchpad panel did not come up\n%2").arg(launch).arg(scratchpadLog(h))));
            double lightness = -1;
            QVERIFY2(waitUntil(
                         [&] {
                             lightness = meanLightness(panel->id);
                             return lightness >= 0 && lightness < 0.3;
                         },
                         kUiBoundMs),
                     qPrintable(QStringLiteral("launch %1: the note window is not dark (mean lightness %2)").arg(launch).arg(lightness)));
            QVERIFY(h.killApp(kUiBoundMs));
        }
    }
};

QTEST_MAIN(tst_ScratchpadEndToEnd)
#include "tst_ScratchpadEndToEnd.moc"
