// The password-focus sign over the accessibility bus, against live applications: the Qt test
// editor with its password field (a QLineEdit in password mode, role PASSWORD_TEXT) and with its
// plain text, each taking the keyboard focus when it starts, and a window of this process.
#include "platform/atspi/AtspiPasswordFocus.h"

#include "core/EventWait.h"

#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <memory>
#include <vector>

using namespace qh;

class tst_AtspiPasswordFocus : public QObject {
    Q_OBJECT

    std::vector<std::unique_ptr<QProcess>> m_editors;

    // Starts the test editor and waits for its "ready" line.
    bool startEditor(const QStringList &arguments)
    {
        m_editors.push_back(std::make_unique<QProcess>());
        QProcess &editor = *m_editors.back();
        editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        editor.start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), arguments);
        if (!editor.waitForStarted(10000))
            return false;
        QByteArray output;
        return processEventsUntil([&] {
            editor.waitForReadyRead(20);
            output += editor.readAllStandardOutput();
            return output.contains("ready");
        }, 30000);
    }

    static bool becomes(const AtspiPasswordFocus &watch, bool password)
    {
        return processEventsUntil([&] { return watch.passwordFocused() == password; }, 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No display: run the test under scripts/test-env");
    }

    void cleanup()
    {
        for (auto &editor : m_editors) {
            editor->kill();
            editor->waitForFinished(5000);
        }
        m_editors.clear();
    }

    // The focus landing on a password field of another application sets the sign; the focus
    // going on to another application's text clears it, and a field of that password kind in
    // this process leaves it clear (our own fields are the caller's to tell).
    void followsTheFocusIntoAndOutOfPasswordFields()
    {
        AtspiPasswordFocus watch;
        QVERIFY(processEventsUntil([&] { return watch.isListening(); }, 20000));
        QVERIFY(!watch.passwordFocused());

        QVERIFY(startEditor({QStringLiteral("--password")}));
        QVERIFY(becomes(watch, true));

        QVERIFY(startEditor({QStringLiteral("--text"), QStringLiteral("Plain words")}));
        QVERIFY(becomes(watch, false));

        QVERIFY(startEditor({QStringLiteral("--password")}));
        QVERIFY(becomes(watch, true));

        QLineEdit own;
        own.setEchoMode(QLineEdit::Password);
        own.show();
        own.activateWindow();
        own.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&own));
        QVERIFY(becomes(watch, false));
    }

    // A password field whose window gives up the keyboard to a window that tells nothing (an
    // application off the accessibility bus) no longer has the focus.
    void aDeactivatedPasswordWindowClearsTheSign()
    {
        AtspiPasswordFocus watch;
        QVERIFY(processEventsUntil([&] { return watch.isListening(); }, 20000));
        QVERIFY(startEditor({QStringLiteral("--password")}));
        QVERIFY(becomes(watch, true));

        QProcess silent;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        silent.setProcessEnvironment(environment);
        silent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        silent.start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), {QStringLiteral("--text"), QStringLiteral("Unheard")});
        const auto stop = qScopeGuard([&] {
            silent.kill();
            silent.waitForFinished(5000);
        });
        QVERIFY(silent.waitForStarted(10000));
        QVERIFY(becomes(watch, false));
    }
};

QTEST_MAIN(tst_AtspiPasswordFocus)
#include "tst_AtspiPasswordFocus.moc"
