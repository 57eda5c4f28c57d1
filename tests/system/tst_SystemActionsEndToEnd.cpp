// The system actions on the real application: over D-Bus, as a launcher or a keyboard shortcut
// calls them, and through "quillhaven --action", as a script does.
#include "SystemEndToEnd.h"
#include "../e2e/TestStep.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QProcess>
#include <QtTest>

#include <csignal>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
constexpr int kTranscriptBoundMs = 90000;

} // namespace

class tst_SystemActionsEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        QCOMPARE(m_files.make(), QString());
    }

    void init()
    {
        m_harness = std::make_unique<DictationHarness>();
        QCOMPARE(m_files.prepare(*m_harness), QString());
    }

    // With no application running, an action starts it first and is then answered by it.
    void anActionStartsTheApplicationFirst()
    {
        const auto [status, output] = action({QStringLiteral("cancel")});
        const qint64 started = ownerOfTheActions();
        if (started > 0)
            ::kill(pid_t(started), SIGTERM); // the harness did not start it: end it here
        QCOMPARE(status, 0);
        QCOMPARE(output.trimmed(), QStringLiteral("There’s no dictation to cancel."));
        QVERIFY(started > 0);
        QVERIFY(waitUntil([] { return ownerOfTheActions() <= 0; }, 20000));
    }

    void cleanup()
    {
        if (m_harness && QTest::currentTestFailed())
            qWarning().noquote() << m_harness->appLogTail(60);
        m_harness.reset();
    }

    // "Dictate" starts a dictation into the focused field, "Dictate" again ends it; the
    // transcript lands in the editor. Then "--action copy_last" puts it on the clipboard.
    void dictateTwiceOverDBusThenCopyTheLastTranscript()
    {
        STEP(startAppAndEditor());
        // Right after launch a start may still be refused (the model is being looked at): the
        // refusal names why, and a later try starts.
        QStringList started;
        waitUntil([&] {
            started = call(QStringLiteral("Dictate"));
            if (started.value(0) != QLatin1String("blocked"))
                return true;
            QTest::qWait(500);
            return false;
        }, 30000);
        QCOMPARE(started, (QStringList{"dictation_started", ""}));
        QVERIFY2(m_harness->waitForDictationStream(15000), qPrintable(m_harness->diagnoseNoRecording()));
        QCOMPARE(m_harness->playIntoMicrophone(m_files.clip, 20000), QString());
        QCOMPARE(call(QStringLiteral("Dictate")), (QStringList{"dictation_stopped", "Stopped dictating."}));

        std::optional<QList<HistoryEntry>> history;
        QVERIFY2(waitUntil([&] {
                     history = m_harness->history();
                     return history && !history->isEmpty();
                 }, kTranscriptBoundMs),
                 "no transcript was recorded");
        const QString text = history->constFirst().text;
        QVERIFY(!text.trimmed().isEmpty());
        QVERIFY2(waitUntil([&] { return m_harness->editorText(m_editor) == text; }, 15000),
                 qPrintable(QStringLiteral("the editor holds \"%1\"").arg(m_harness->editorText(m_editor).value_or(QString()))));

        // Something else on the clipboard first, so that the copy shows.
        m_harness->putUserClipboard();
        QVERIFY(waitUntil([&] { return m_harness->clipboardText() == DictationHarness::knownClipboardText(); }, 5000));
        const auto [status, output] = action({QStringLiteral("copy_last")});
        QCOMPARE(status, 0);
        QCOMPARE(output.trimmed(), QStringLiteral("Your last transcript is on the clipboard."));
        QVERIFY2(waitUntil([&] { return m_harness->clipboardText() == text; }, 5000),
                 qPrintable(m_harness->clipboardText()));
    }

    // A refused action ends non-zero with its reason; an unknown one names the actions.
    void refusedAndUnknownActions()
    {
        STEP(startAppAndEditor());
        const auto [cancelStatus, cancelOutput] = action({QStringLiteral("cancel")});
        QCOMPARE(cancelStatus, 0);
        QCOMPARE(cancelOutput.trimmed(), QStringLiteral("There’s no dictation to cancel."));
        const auto [unknownStatus, unknownOutput] = action({QStringLiteral("format_disk")});
        QCOMPARE(unknownStatus, 2);
        QVERIFY(unknownOutput.contains(QStringLiteral("copy_last")));
    }

private:
    void startAppAndEditor()
    {
        QCOMPARE(m_harness->startApp(kApp), QString());
        QString error;
        m_editor = m_harness->startEditor(kEditor, {}, &error);
        QVERIFY2(m_editor > 0, qPrintable(error));
    }

    // The process that owns org.quillhaven.Quillhaven on the bus; 0 when none does.
    static qint64 ownerOfTheActions()
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("GetConnectionUnixProcessID"));
        ask << QStringLiteral("org.quillhaven.Quillhaven");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return 0;
        return reply.arguments().constFirst().toLongLong();
    }

    QStringList call(const QString &method)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.quillhaven.Quillhaven"),
                                                              QStringLiteral("/org/quillhaven/Quillhaven"),
                                                              QStringLiteral("org.quillhaven.Quillhaven"), method);
        // Stopping answers once the dictation has been transcribed, which a loaded machine slows.
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message, kTranscriptBoundMs);
        waitUntil([&] { return pending.isFinished(); }, kTranscriptBoundMs);
        const QDBusMessage reply = pending.reply();
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {reply.errorName(), reply.errorMessage()};
        QStringList out;
        for (const QVariant &v : reply.arguments())
            out << v.toString();
        return out;
    }

    std::pair<int, QString> action(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLHAVEN_DATA_DIR"), m_harness->dataDir());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(kApp, QStringList{QStringLiteral("--action")} + arguments);
        waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
        return {process.exitCode(), QString::fromUtf8(process.readAll())};
    }

    SpokenDictationFiles m_files;
    std::unique_ptr<DictationHarness> m_harness;
    qint64 m_editor = -1;
};

QTEST_MAIN(tst_SystemActionsEndToEnd)
#include "tst_SystemActionsEndToEnd.moc"
