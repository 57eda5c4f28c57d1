// The floating widget as a user meets it: the real quillhaven executable on the private desktop of
// scripts/test-env (bare Xvfb, and again under openbox), the test editor as the focused
// application reporting every focus change, the dictation key and the pointer driven through
// XTest. The widget must show the dictation without ever taking the focus: the paste has to land
// in the editor. Everything is checked from the outside: the X server's windows and input focus,
// the widget's accessible objects, the editor's field, the clipboard and the history file.

#include "DictationHarness.h"
#include "TestFiles.h"
#include "TestStep.h"
#include "../input/X11TestInput.h"

#include "modelgen/ModelGen.h"

#include <QGuiApplication>
#include <QtTest>

#include <algorithm>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
const QString kWidgetWindow = QStringLiteral("Quillhaven Widget");
const QString kEditorWindow = QStringLiteral("Quillhaven Test Editor");

// Generous for a loaded machine.
constexpr int kStartBoundMs = 8000;
constexpr int kTranscriptBoundMs = 90000;
constexpr int kDeliveryBoundMs = 15000;

} // namespace

class tst_WidgetEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        if (qEnvironmentVariable("QUILLHAVEN_TEST_WM") == QLatin1String("openbox"))
            qInfo("running under the openbox window manager");
        QCOMPARE(m_files.prepare(), QString());
        m_model = m_files.model();
        QCOMPARE(m_files.writeSpeechClip(4.0, &m_clip), QString());
    }

    void init()
    {
        m_harness = std::make_unique<DictationHarness>();
        m_focusLog.clear();
        QVERIFY2(m_harness->input().isValid(), "XTest or XInput 2 is missing: cannot post input as the user");
        const QString prepared = m_harness->prepare(m_model);
        QVERIFY2(prepared.isEmpty(), qPrintable(prepared));
        const QString languages = m_harness->setDictationLanguages({QStringLiteral("en")});
        QVERIFY2(languages.isEmpty(), qPrintable(languages));
        // Shown only while dictating, so that a second dictation shows it again.
        if (QByteArray(QTest::currentTestFunction()) == "windowsStayOffTheTaskbar")
            QCOMPARE(m_harness->setSetting(QStringLiteral("Quillhaven.ShowWidgetAtAllTimes"), false), QString());
        const QString started = m_harness->startApp(kApp);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // The editor owns the user's clipboard: this process is often inside a call into the
        // application (reading the widget) while the dictation backs the clipboard up.
        QString error;
        m_editor = m_harness->startEditor(kEditor, {QStringLiteral("--report-focus"), QStringLiteral("--own-clipboard")}, &error);
        QVERIFY2(m_editor > 0, qPrintable(error));
        const auto editorWindow = m_harness->topLevelWindow(kEditorWindow);
        QVERIFY2(editorWindow, "the editor's window is not on the X server");
        m_editorTop = m_harness->topLevelOf(editorWindow->id);
        QVERIFY2(waitUntil([&] { return focusOnEditor(); }, 10000), "the editor never had the X input focus");
        // The pointer rests away from the editor and the widget.
        m_harness->input().movePointer(1000, 200);
        // From here on the editor must report no focus change at all.
        waitUntil([] { return false; }, 300);
        m_harness->takeEditorOutput(m_editor);
    }

    void cleanup()
    {
        if (m_harness && (QTest::currentTestFailed() || qEnvironmentVariableIsSet("QUILLHAVEN_E2E_SHOW_LOG")))
            qWarning().noquote() << m_harness->appLogTail(60);
        m_harness.reset();
    }

    // Hold to talk: while recording and while transcribing the widget is mapped at the bottom of
    // the screen, centred under the pointer's screen, and its pill tells the state; the editor
    // keeps the focus throughout and receives the transcript.
    void holdToTalkKeepsTheFocusOnTheEditor()
    {
        const int before = historySize();
        m_harness->pressDictationKey();
        QVERIFY2(waitForPill(QStringLiteral("Recording"), kStartBoundMs), qPrintable(pillReport("Recording")));
        STEP(verifyWidgetAtTheBottom());
        STEP(verifyFocusIntact());
        QVERIFY2(m_harness->waitForDictationStream(kStartBoundMs), qPrintable(m_harness->diagnoseNoRecording()));
        QCOMPARE(m_harness->playIntoMicrophone(TestFiles::speechSample(), 30000), QString());
        m_harness->releaseDictationKey();
        // The processing form lasts as long as the transcription; look often.
        QVERIFY2(waitForPill(QStringLiteral("Transcribing"), kTranscriptBoundMs, 20), qPrintable(pillReport("Transcribing")));
        STEP(verifyWidgetAtTheBottom());
        STEP(verifyFocusIntact());
        STEP(verifyNewestTranscriptLanded(before));
        STEP(verifyFocusIntact());
    }

    // Tap to toggle, then the widget's finish control, clicked where the accessibility bus says
    // it is: the transcript lands in the editor, which never lost the focus.
    void finishControlClickDelivers()
    {
        const int before = historySize();
        m_harness->tapKey(DictationHarness::dictationKey);
        QVERIFY2(waitForPill(QStringLiteral("Recording"), kStartBoundMs), qPrintable(pillReport("Recording")));
        const auto finish = widgetNode(QStringLiteral("Finish recording"));
        QVERIFY2(finish && !finish->extents.isEmpty(), "the hands-free pill shows no finish control on the accessibility bus");
        QVERIFY2(m_harness->waitForDictationStream(kStartBoundMs), qPrintable(m_harness->diagnoseNoRecording()));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        m_harness->input().movePointer(finish->extents.center().x(), finish->extents.center().y());
        waitUntil([] { return false; }, 200);
        m_harness->input().click(1);
        STEP(verifyNewestTranscriptLanded(before));
        STEP(verifyFocusIntact());
    }

    // The context menu: a right click on the pill opens it; "Copy Last Transcript" puts the
    // newest transcript on the clipboard; the editor keeps the focus and the next dictation still
    // pastes into it.
    void contextMenuCopiesTheLastTranscript()
    {
        int before = historySize();
        STEP(dictateOnce(before));
        const auto history = m_harness->history();
        QVERIFY(history && !history->isEmpty());
        const QString newest = history->first().text;
        m_harness->input().movePointer(1000, 200);
        QVERIFY2(waitForPill(QStringLiteral("Start recording"), kDeliveryBoundMs), qPrintable(pillReport("Start recording")));
        const auto pill = widgetNode(QStringLiteral("Start recording"));
        QVERIFY(pill && !pill->extents.isEmpty());
        m_harness->input().movePointer(pill->extents.center().x(), pill->extents.center().y());
        waitUntil([] { return false; }, 200);
        m_harness->input().click(3);
        // The menu is a popup, which Qt leaves out of the application's accessible tree; it has the
        // keyboard while open, so the row is chosen as a keyboard user does: up from the bottom
        // ("Copy Last Transcript" is the last row), then Return.
        waitUntil([] { return false; }, 700);
        for (const char *key : {"Up", "Return"}) {
            m_harness->input().xtestKey(key, true);
            m_harness->input().xtestKey(key, false);
            waitUntil([] { return false; }, 150);
        }
        QVERIFY2(waitUntil([&] { return m_harness->clipboardText() == newest; }, kDeliveryBoundMs),
                 qPrintable(QStringLiteral("the clipboard holds \"%1\", not the newest transcript \"%2\"")
                                .arg(m_harness->clipboardText(), newest)));
        // The open menu holds the keyboard grab, which Qt in the editor sees as the focus leaving
        // for that time; the X input focus never moves, and the editor has it back once the menu
        // has closed.
        QVERIFY2(waitUntil([&] { return focusOnEditor() && m_harness->editorFieldFocused(m_editor); }, 5000),
                 "the editor did not have the focus after the menu closed");
        const QList<QByteArray> reports = m_harness->takeEditorOutput(m_editor).trimmed().split('\n');
        QVERIFY2(reports.isEmpty() || reports.last() == "focus window " + kEditorWindow.toUtf8() || reports.last().startsWith("focus widget Q"),
                 qPrintable(QStringLiteral("the editor's last focus report is \"%1\"").arg(QString::fromUtf8(reports.last()))));
        m_focusLog.clear();
        m_harness->input().movePointer(1000, 200);
        before = historySize();
        STEP(dictateOnce(before));
        STEP(verifyFocusIntact());
    }

    // The widget is never a button in the taskbar or the pager, also when it shows again after
    // it was hidden (a window manager clears a withdrawn window's states, and the toolkit wrote
    // back only "above"); nor is any other window of the application but its main window.
    void windowsStayOffTheTaskbar()
    {
        STEP(dictateOnce(historySize()));
        QVERIFY2(waitUntil(
                     [&] {
                         const auto w = m_harness->topLevelWindow(kWidgetWindow);
                         return w && !w->viewable;
                     },
                     kDeliveryBoundMs),
                 "the widget, shown only while dictating, did not go after the dictation");
        m_harness->pressDictationKey();
        QVERIFY2(waitForPill(QStringLiteral("Recording"), kStartBoundMs), qPrintable(pillReport("Recording")));
        const auto widget = m_harness->topLevelWindow(kWidgetWindow);
        QVERIFY2(widget && widget->viewable, "the widget's window is not mapped while recording");
        // What the window manager made of it settles after the map.
        const auto hasStates = [&](quint32 window, const QStringList &wanted) {
            const QStringList states = m_harness->windowStates(window);
            return std::all_of(wanted.begin(), wanted.end(), [&](const QString &s) { return states.contains(s); });
        };
        const QStringList offTaskbar{QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"),
                                     QStringLiteral("_NET_WM_STATE_SKIP_PAGER")};
        const QStringList widgetStates = offTaskbar + QStringList{QStringLiteral("_NET_WM_STATE_ABOVE")};
        waitUntil([&] { return hasStates(widget->id, widgetStates); }, 3000);
        QVERIFY2(hasStates(widget->id, widgetStates),
                 qPrintable(QStringLiteral("the widget shown again has only %1")
                                .arg(m_harness->windowStates(widget->id).join(QLatin1Char(' ')))));
        QStringList titles;
        const auto windows = m_harness->appManagedWindows(&titles);
        for (qsizetype i = 0; i < windows.size(); ++i) {
            if (titles.at(i) == QLatin1String("Quillhaven"))
                continue;
            QVERIFY2(
                hasStates(windows.at(i).id, offTaskbar),
                qPrintable(QStringLiteral("the window \"%1\" has only %2")
                               .arg(titles.at(i), m_harness->windowStates(windows.at(i).id).join(QLatin1Char(' ')))));
        }
        QVERIFY2(m_harness->waitForDictationStream(kStartBoundMs), qPrintable(m_harness->diagnoseNoRecording()));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        m_harness->releaseDictationKey();
        STEP(verifyFocusIntact());
    }

private:
    bool focusOnEditor() const
    {
        const quint32 focus = m_harness->inputFocusWindow();
        return focus && m_harness->topLevelOf(focus) == m_editorTop;
    }

    void verifyFocusIntact()
    {
        QVERIFY2(focusOnEditor(), qPrintable(QStringLiteral("the X input focus is on window 0x%1, not in the editor")
                                                  .arg(m_harness->inputFocusWindow(), 0, 16)));
        const QByteArray output = m_harness->takeEditorOutput(m_editor);
        m_focusLog += output;
        QVERIFY2(!m_focusLog.contains("focus "),
                 qPrintable(QStringLiteral("the editor reported focus changes:\n%1").arg(QString::fromUtf8(m_focusLog))));
        QVERIFY2(m_harness->editorFieldFocused(m_editor), "the editor's field is no longer focused on the accessibility bus");
    }

    void verifyWidgetAtTheBottom()
    {
        const auto window = m_harness->topLevelWindow(kWidgetWindow);
        QVERIFY2(window, "the widget's window is not on the X server");
        QVERIFY2(window->viewable, "the widget's window is not mapped");
        const QSize screen = m_harness->screenSize();
        const QRect g = window->geometry;
        QVERIFY2(g.bottom() >= screen.height() - 40 && g.bottom() <= screen.height(),
                 qPrintable(QStringLiteral("the widget's window (%1,%2 %3x%4) is not at the bottom of the %5x%6 screen")
                                .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).arg(screen.width()).arg(screen.height())));
        QVERIFY2(std::abs(g.center().x() - screen.width() / 2) <= 2, "the widget's window is not centred on the screen");
    }

    // The widget's accessible object of that name, if it shows now.
    std::optional<DictationHarness::AccessibleNode> widgetNode(const QString &name) const
    {
        for (const auto &node : m_harness->appAccessibles(kWidgetWindow)) {
            if (node.name == name)
                return node;
        }
        return std::nullopt;
    }

    bool waitForPill(const QString &name, int timeoutMs, int pollMs = 100)
    {
        const QElapsedTimer started = [] { QElapsedTimer t; t.start(); return t; }();
        while (started.elapsed() < timeoutMs) {
            if (widgetNode(name))
                return true;
            waitUntil([] { return false; }, pollMs);
        }
        return false;
    }

    QString pillReport(const char *wanted) const
    {
        QStringList seen;
        for (const auto &node : m_harness->appAccessibles(kWidgetWindow))
            seen << QStringLiteral("%1 \"%2\"").arg(node.role, node.name);
        return QStringLiteral("the widget never showed \"%1\"; it holds: %2").arg(QLatin1String(wanted), seen.join(QStringLiteral(", ")));
    }

    int historySize() const
    {
        const auto history = m_harness->history();
        return history ? int(history->size()) : 0;
    }

    // Waits for a transcript beyond `before` and for its text in the editor.
    void verifyNewestTranscriptLanded(int before)
    {
        std::optional<QList<HistoryEntry>> history;
        QVERIFY2(waitUntil([&] { history = m_harness->history(); return history && history->size() > before; }, kTranscriptBoundMs),
                 qPrintable(QStringLiteral("no transcript was recorded: %1").arg(m_harness->diagnoseNoTranscript())));
        const QString text = history->first().text;
        QVERIFY2(!text.isEmpty(), "the newest transcript is empty");
        QVERIFY2(waitUntil([&] { const auto t = m_harness->editorText(m_editor); return t && t->contains(text); }, kDeliveryBoundMs),
                 qPrintable(QStringLiteral("the editor holds \"%1\", without the transcript \"%2\"")
                                .arg(m_harness->editorText(m_editor).value_or(QStringLiteral("<unreadable>")), text)));
    }

    void dictateOnce(int before)
    {
        m_harness->pressDictationKey();
        QVERIFY2(waitForPill(QStringLiteral("Recording"), kStartBoundMs), qPrintable(pillReport("Recording")));
        QVERIFY2(m_harness->waitForDictationStream(kStartBoundMs), qPrintable(m_harness->diagnoseNoRecording()));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        m_harness->releaseDictationKey();
        STEP(verifyNewestTranscriptLanded(before));
    }

    TestFiles m_files;
    QString m_model;
    QString m_clip;
    std::unique_ptr<DictationHarness> m_harness;
    qint64 m_editor = 0;
    quint32 m_editorTop = 0;
    QByteArray m_focusLog;
};

QTEST_MAIN(tst_WidgetEndToEnd)
#include "tst_WidgetEndToEnd.moc"
