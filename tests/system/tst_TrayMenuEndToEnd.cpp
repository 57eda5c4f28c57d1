// The tray menu of the real application, as a desktop's panel shows it: the icon registers with
// the stand-in StatusNotifierWatcher of scripts/test-env and its menu is read and clicked over
// com.canonical.dbusmenu. "Start Dictation" and then "Stop Dictation" dictate into the editor.
#include "SystemEndToEnd.h"
#include "TrayMenu.h"

#include <QtTest>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
constexpr int kTranscriptBoundMs = 90000;

} // namespace

class tst_TrayMenuEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        QCOMPARE(m_files.make(), QString());
    }

    void cleanup()
    {
        if (m_harness && QTest::currentTestFailed())
            qWarning().noquote() << m_harness->appLogTail(60);
        m_harness.reset();
    }

    void startAndStopDictationFromTheTrayMenu()
    {
        m_harness = std::make_unique<DictationHarness>();
        QCOMPARE(m_files.prepare(*m_harness), QString());
        QCOMPARE(m_harness->startApp(kApp), QString());
        QString error;
        const qint64 editor = m_harness->startEditor(kEditor, {}, &error);
        QVERIFY2(editor > 0, qPrintable(error));

        // The icon registered with the watcher, and its menu's object.
        const std::optional<TrayMenu> menu = TrayMenu::of(m_harness->appPid(), 20000);
        QVERIFY2(menu, "the application registered no tray icon with a menu at the StatusNotifierWatcher");

        // "Start Dictation" is enabled once nothing blocks a start (right after launch the model
        // may still be looked at).
        QVERIFY(waitUntil([&] {
            if (menu->click(QStringLiteral("Start Dictation")))
                return true;
            QTest::qWait(500);
            return false;
        }, 30000));
        QVERIFY2(m_harness->waitForDictationStream(15000), qPrintable(m_harness->diagnoseNoRecording()));
        QCOMPARE(m_harness->playIntoMicrophone(m_files.clip, 20000), QString());
        // While recording the menu offers the stop and the cancel.
        QVERIFY(waitUntil([&] { return menu->has(QStringLiteral("Cancel Dictation")); }, 10000));
        QVERIFY(menu->click(QStringLiteral("Stop Dictation")));

        std::optional<QList<HistoryEntry>> history;
        QVERIFY2(waitUntil([&] {
                     history = m_harness->history();
                     return history && !history->isEmpty();
                 }, kTranscriptBoundMs),
                 "no transcript was recorded");
        const QString text = history->constFirst().text;
        QVERIFY2(waitUntil([&] { return m_harness->editorText(editor) == text; }, 15000),
                 qPrintable(QStringLiteral("the editor holds \"%1\", not \"%2\"")
                                .arg(m_harness->editorText(editor).value_or(QString()), text)));
    }

private:
    SpokenDictationFiles m_files;
    std::unique_ptr<DictationHarness> m_harness;
};

QTEST_MAIN(tst_TrayMenuEndToEnd)
#include "tst_TrayMenuEndToEnd.moc"
