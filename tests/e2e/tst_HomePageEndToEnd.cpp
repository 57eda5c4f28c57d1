// The Home page as a user meets it: after a dictation into the test editor, the real
// application's main window lists the transcript first in today's group, read through AT-SPI;
// pressing the row copies it to the clipboard; deleting it shows the toast, Ctrl+Z brings it
// back, and "TranscriptHistory.json" follows each step.

#include "DictationHarness.h"
#include "../input/X11TestInput.h"

#include "modelgen/ModelGen.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <atspi/atspi.h>

#include <deque>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
const QString kSpeech = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");
constexpr int kTranscriptBoundMs = 90000;
constexpr int kUiBoundMs = 15000;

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

Accessible applicationOfProcess(qint64 pid)
{
    Accessible desktop(atspi_get_desktop(0));
    if (!desktop)
        return {};
    atspi_accessible_clear_cache(desktop.get());
    const gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (gint i = 0; i < count; ++i) {
        Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (app && qint64(atspi_accessible_get_process_id(app.get(), nullptr)) == pid)
            return app;
    }
    return {};
}

// The history list of the Home page ("Transcript history"), breadth-first and bounded.
Accessible findHistory(AtspiAccessible *application)
{
    std::deque<Accessible> queue;
    queue.emplace_back(static_cast<AtspiAccessible *>(g_object_ref(application)));
    for (int visited = 0; !queue.empty() && visited < 3000; ++visited) {
        Accessible node = std::move(queue.front());
        queue.pop_front();
        if (atspi_accessible_get_role(node.get(), nullptr) == ATSPI_ROLE_LIST
            && nameOf(node.get()) == QLatin1String("Transcript history"))
            return node;
        const gint count = atspi_accessible_get_child_count(node.get(), nullptr);
        for (gint i = 0; i < count && i < 200; ++i)
            if (AtspiAccessible *child = atspi_accessible_get_child_at_index(node.get(), i, nullptr))
                queue.emplace_back(child);
    }
    return {};
}

Accessible childAt(AtspiAccessible *node, int index)
{
    atspi_accessible_clear_cache(node);
    return Accessible(atspi_accessible_get_child_at_index(node, index, nullptr));
}

bool hasState(AtspiAccessible *node, AtspiStateType state)
{
    atspi_accessible_clear_cache(node);
    std::unique_ptr<AtspiStateSet, GObjectUnref> states(atspi_accessible_get_state_set(node));
    return states && atspi_state_set_contains(states.get(), state);
}

// The application's top-level window named `title`.
Accessible windowNamed(AtspiAccessible *application, const QString &title)
{
    atspi_accessible_clear_cache(application);
    const gint count = atspi_accessible_get_child_count(application, nullptr);
    for (gint i = 0; i < count; ++i) {
        Accessible window(atspi_accessible_get_child_at_index(application, i, nullptr));
        if (window && nameOf(window.get()) == title)
            return window;
    }
    return {};
}

// The role and name of the focused element under `window`, for a failure's message.
QString focusedIn(AtspiAccessible *window)
{
    std::deque<Accessible> queue;
    queue.emplace_back(static_cast<AtspiAccessible *>(g_object_ref(window)));
    for (int visited = 0; !queue.empty() && visited < 3000; ++visited) {
        Accessible node = std::move(queue.front());
        queue.pop_front();
        if (hasState(node.get(), ATSPI_STATE_FOCUSED)) {
            gchar *role = atspi_accessible_get_role_name(node.get(), nullptr);
            const QString found = QString::fromUtf8(role) + QLatin1Char(' ') + nameOf(node.get());
            g_free(role);
            return found;
        }
        const gint count = atspi_accessible_get_child_count(node.get(), nullptr);
        for (gint i = 0; i < count && i < 200; ++i)
            if (AtspiAccessible *child = atspi_accessible_get_child_at_index(node.get(), i, nullptr))
                queue.emplace_back(child);
    }
    return QStringLiteral("nothing");
}

bool doAction(AtspiAccessible *node, const QString &name)
{
    std::unique_ptr<AtspiAction, GObjectUnref> action(atspi_accessible_get_action_iface(node));
    if (!action)
        return false;
    const gint count = atspi_action_get_n_actions(action.get(), nullptr);
    for (gint i = 0; i < count; ++i) {
        gchar *actionName = atspi_action_get_action_name(action.get(), i, nullptr);
        const bool match = QString::fromUtf8(actionName) == name;
        g_free(actionName);
        if (match)
            return atspi_action_do_action(action.get(), i, nullptr);
    }
    return false;
}

} // namespace

class tst_HomePageEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        QVERIFY(m_files.isValid());
        m_model = m_files.filePath(QStringLiteral("model.bin"));
        QCOMPARE(writeTestModel(m_model), QString());
        m_clip = m_files.filePath(QStringLiteral("speech-5s.wav"));
        QCOMPARE(writeSpeechClip(kSpeech, m_clip, 5.0), QString());
    }

    void theHistoryListsCopiesDeletesAndRestoresADictation()
    {
        DictationHarness harness;
        QVERIFY2(harness.input().isValid(), "XTest or XInput 2 is missing: cannot post keys as the user");
        QCOMPARE(harness.prepare(m_model), QString());
        QCOMPARE(harness.setDictationLanguages({QStringLiteral("en")}), QString());
        QCOMPARE(harness.startApp(kApp), QString());
        QString error;
        const qint64 editor = harness.startEditor(kEditor, {}, &error);
        QVERIFY2(editor > 0, qPrintable(error));

        // Dictate into the editor.
        harness.tapKey(DictationHarness::dictationKey);
        QCOMPARE(harness.playIntoMicrophone(m_clip, 20000), QString());
        harness.tapKey(DictationHarness::dictationKey);
        std::optional<QList<HistoryEntry>> history;
        QVERIFY2(waitUntil([&] { return (history = harness.history()) && history->size() == 1; }, kTranscriptBoundMs),
                 qPrintable(QStringLiteral("no transcript in TranscriptHistory.json") + harness.diagnoseNoTranscript()));
        const HistoryEntry entry = history->first();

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

        // Pressing the row copies its text.
        QVERIFY(doAction(row.get(), QStringLiteral("Press")));
        QVERIFY2(waitUntil([&] { return harness.clipboardText() == entry.text; }, kUiBoundMs),
                 qPrintable(QStringLiteral("the clipboard holds \"%1\", not \"%2\"").arg(harness.clipboardText(), entry.text)));

        // Delete: the file follows; Ctrl+Z in the window brings it back, and the file follows.
        QVERIFY(doAction(row.get(), QStringLiteral("Delete")));
        QVERIFY2(waitUntil([&] { return (history = harness.history()) && history->isEmpty(); }, kUiBoundMs),
                 "TranscriptHistory.json still holds the deleted transcript");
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
            QVERIFY2(waitUntil(hasKeyboard, kUiBoundMs), "the main window did not take the keyboard focus");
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
    QTemporaryDir m_files;
    QString m_model;
    QString m_clip;
};

QTEST_MAIN(tst_HomePageEndToEnd)
#include "tst_HomePageEndToEnd.moc"
