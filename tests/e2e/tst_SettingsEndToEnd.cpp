// The General settings pane of the real application, driven as a user would: the mouse-button
// row opened through AT-SPI, Escape cancelling the recording, XTest's middle and first side
// buttons bound (and stored as the hotkeys read them), and the bound side button then dictating
// into the test editor; a custom shortcut typed with XTest keys into the dictation-key dialog,
// which then dictates.

#include "DictationHarness.h"
#include "TestFiles.h"
#include "../input/X11TestInput.h"

#include "core/AppDefaults.h"
#include "modelgen/ModelGen.h"

#include <QtTest>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
constexpr int kUiBoundMs = 15000;
constexpr int kTranscriptBoundMs = 90000;
const QString kRecord = QStringLiteral("Record a Button…");
const QString kRemove = QStringLiteral("Remove the mouse button");
const QString kDomain = QStringLiteral("org.quillhaven.Quillhaven");

} // namespace

class tst_SettingsEndToEnd : public QObject {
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

    void cleanup()
    {
        if (m_harness && (QTest::currentTestFailed() || qEnvironmentVariableIsSet("QUILLHAVEN_E2E_SHOW_LOG")))
            qWarning().noquote() << m_harness->appLogTail(60);
        m_harness.reset();
    }

    void aRecordedMouseButtonDictates()
    {
        m_harness = std::make_unique<DictationHarness>();
        DictationHarness &h = *m_harness;
        QVERIFY2(h.input().isValid(), "XTest or XInput 2 is missing: cannot post input as the user");
        QCOMPARE(h.prepare(m_model), QString());
        QCOMPARE(h.setDictationLanguages({QStringLiteral("en")}), QString());
        QCOMPARE(h.startApp(kApp), QString());

        // General is the tab the settings open on.
        QVERIFY2(h.pressAccessible(QStringLiteral("Settings"), kUiBoundMs), "no Settings row in the main window");
        QVERIFY2(h.pressAccessible(kRecord, kUiBoundMs), "no \"Record a Button…\" in the General pane");
        // The row takes a button pressed over the application's windows: the pointer goes onto
        // the row, where its Cancel button stands while it records.
        QRect cancel;
        QVERIFY2(waitUntil([&] { return !(cancel = extentsOf(QStringLiteral("Cancel"))).isEmpty(); }, kUiBoundMs),
                 "the row is not recording");
        h.input().movePointer(cancel.center().x(), cancel.center().y());

        // Escape ends the recording and binds nothing. It is the recording's Cancel on the
        // keyboard, taken by the recording wherever the focus is: the Cancel button under the
        // pointer goes with the recording it ends.
        {
            const auto allow = h.allow("Escape is the recording's own Cancel: the Cancel button goes with the recording");
            h.tapKey("Escape");
            QVERIFY2(waitUntil([&] { return hasAccessible(kRecord); }, kUiBoundMs), "Escape did not end the recording");
        }
        QCOMPARE(storedButton(), std::optional<qint64>());

        // The middle button binds; removing it unbinds it.
        bindButton(2, 2, QStringLiteral("Middle Button"));
        QVERIFY2(h.pressAccessible(kRemove, kUiBoundMs), "no remove button beside the bound button");
        QVERIFY2(waitUntil([&] { return storedButton() == 0; }, kUiBoundMs), "removing the button did not store it");

        // The first side button (X11 8) binds as "Mouse 4" and then dictates, held while speaking.
        bindButton(8, 3, QStringLiteral("Mouse 4"));
        QString error;
        QVERIFY2(h.startEditor(kEditor, {}, &error) > 0, qPrintable(error));
        h.input().button(8, true);
        // The clip plays once the recording runs on the sound server, not at the press.
        const bool live = h.waitForDictationStream(kUiBoundMs);
        if (!live)
            h.input().button(8, false);
        QVERIFY2(live, qPrintable(QStringLiteral("the side button started no recording") + h.diagnoseNoTranscript()));
        const QString played = h.playIntoMicrophone(m_clip, 20000);
        h.input().button(8, false);
        QCOMPARE(played, QString());
        std::optional<QList<HistoryEntry>> history;
        QVERIFY2(waitUntil([&] { return (history = h.history()) && history->size() == 1; }, kTranscriptBoundMs),
                 qPrintable(QStringLiteral("the side button did not dictate") + h.diagnoseNoTranscript()));
    }

    void aRecordedShortcutDictates()
    {
        m_harness = std::make_unique<DictationHarness>();
        DictationHarness &h = *m_harness;
        QVERIFY2(h.input().isValid(), "XTest or XInput 2 is missing: cannot post input as the user");
        QCOMPARE(h.prepare(m_model), QString());
        QCOMPARE(h.setDictationLanguages({QStringLiteral("en")}), QString());
        {
            // Custom chosen before, no shortcut recorded yet.
            qh::AppDefaults defaults(h.settingsFile(), kDomain);
            defaults.setValue(QStringLiteral("Quillhaven.SelectedHotkey"), QStringLiteral("custom"));
            QVERIFY(defaults.sync());
        }
        QCOMPARE(h.startApp(kApp), QString());

        // The pane has three "Change" buttons: the one on the dictation key's row opens the dialog
        // with the recorder.
        QVERIFY2(h.pressAccessible(QStringLiteral("Settings"), kUiBoundMs), "no Settings row in the main window");
        QRect change;
        QVERIFY2(waitUntil([&] { return !(change = changeOnRow(QStringLiteral("Dictation key"))).isEmpty(); }, kUiBoundMs),
                 "no \"Change\" on the dictation key's row");
        h.input().movePointer(change.center().x(), change.center().y());
        h.input().click(1);
        QVERIFY2(h.pressAccessible(QStringLiteral("Record Shortcut"), kUiBoundMs), "no recorder in the dictation-key dialog");
        QVERIFY2(waitUntil([&] { return hasAccessible(QStringLiteral("Type a shortcut…")); }, kUiBoundMs),
                 "the recorder is not recording");
        // Typed on the core keyboard: the recorder grabs that one, as a user's keyboard is.
        h.input().xtestKey("Control_L", true);
        h.input().xtestKey("Alt_L", true);
        h.input().xtestKey("d", true);
        h.input().xtestKey("d", false);
        h.input().xtestKey("Alt_L", false);
        h.input().xtestKey("Control_L", false);
        const QString key = QStringLiteral("Quillhaven.KeyboardShortcut.toggleRecording");
        QVERIFY2(waitUntil([&] { return qh::AppDefaults(h.settingsFile(), kDomain).value(key).toString() == QLatin1String("Ctrl+Alt+d"); },
                           kUiBoundMs),
                 qPrintable(QStringLiteral("the shortcut was stored as \"%1\"")
                                .arg(qh::AppDefaults(h.settingsFile(), kDomain).value(key).toString())));

        // The shortcut toggles a dictation into the editor.
        QString error;
        QVERIFY2(h.startEditor(kEditor, {}, &error) > 0, qPrintable(error));
        const auto chord = [&h] {
            h.input().key("Control_L", true);
            h.input().key("Alt_L", true);
            h.tapKey("d");
            h.input().key("Alt_L", false);
            h.input().key("Control_L", false);
        };
        chord();
        QVERIFY2(h.waitForDictationStream(kUiBoundMs),
                 qPrintable(QStringLiteral("the recorded shortcut started no recording") + h.diagnoseNoTranscript()));
        QCOMPARE(h.playIntoMicrophone(m_clip, 20000), QString());
        chord();
        std::optional<QList<HistoryEntry>> history;
        QVERIFY2(waitUntil([&] { return (history = h.history()) && history->size() == 1; }, kTranscriptBoundMs),
                 qPrintable(QStringLiteral("the recorded shortcut did not dictate") + h.diagnoseNoTranscript()));
    }

private:
    // Where the application's element of that name is on the screen (empty: none shows).
    QRect extentsOf(const QString &name) const
    {
        for (const DictationHarness::AccessibleNode &node : m_harness->appAccessibles())
            if (node.name == name && !node.extents.isEmpty())
                return node.extents;
        return {};
    }
    // The "Change" button beside the row title `title`.
    QRect changeOnRow(const QString &title) const
    {
        const QList<DictationHarness::AccessibleNode> nodes = m_harness->appAccessibles();
        for (const DictationHarness::AccessibleNode &row : nodes) {
            if (row.name != title || row.extents.isEmpty())
                continue;
            for (const DictationHarness::AccessibleNode &button : nodes)
                if (button.name == QLatin1String("Change") && !button.extents.isEmpty()
                    && button.extents.top() <= row.extents.bottom() && row.extents.top() <= button.extents.bottom())
                    return button.extents;
        }
        return {};
    }
    bool hasAccessible(const QString &name) const { return !extentsOf(name).isEmpty(); }

    std::optional<qint64> storedButton() const
    {
        return qh::AppDefaults(m_harness->settingsFile(), kDomain).storedInt(QStringLiteral("Quillhaven.DictationMouseButton"), kDomain);
    }

    void bindButton(int x11Button, qint64 stored, const QString &shown)
    {
        DictationHarness &h = *m_harness;
        QVERIFY2(h.pressAccessible(kRecord, kUiBoundMs), "no \"Record a Button…\" in the General pane");
        QVERIFY2(waitUntil([&] { return hasAccessible(QStringLiteral("Cancel")); }, kUiBoundMs), "the row is not recording");
        h.input().click(x11Button);
        QVERIFY2(waitUntil([&] { return storedButton() == stored; }, kUiBoundMs),
                 qPrintable(QStringLiteral("X11 button %1 was not stored as %2").arg(x11Button).arg(stored)));
        QVERIFY2(waitUntil([&] { return hasAccessible(shown); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the row does not show \"%1\"").arg(shown)));
        // The click was the row's: the button it bound did not take it as a press of its own.
        QVERIFY2(!h.appLog().contains(QLatin1String("Processing accepted hotkey gesture")),
                 qPrintable(QStringLiteral("the click that bound X11 button %1 started a dictation").arg(x11Button)));
    }

    TestFiles m_files;
    QString m_model;
    QString m_clip;
    std::unique_ptr<DictationHarness> m_harness;
};

QTEST_MAIN(tst_SettingsEndToEnd)
#include "tst_SettingsEndToEnd.moc"
