// A separate Qt application (quillhaven-test-editor) registers on the accessibility bus, and
// libatspi finds its focused text field by the process id and reads the text, as the insertion code
// will before and after it delivers text.

#include <QProcess>
#include <QtTest>

#include "atspi/AtspiTestTree.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>

using namespace qh::test;

namespace {

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};

struct Field {
    Accessible accessible;
    AtspiRole role = ATSPI_ROLE_INVALID;
};

bool isTextField(AtspiRole role)
{
    return role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_PASSWORD_TEXT;
}

// The first text field of the application, in a walk bounded for the editor's small window.
Field findTextField(AtspiAccessible *application)
{
    Field field;
    walkTree(
        application,
        [&](AtspiAccessible *node, int) {
            const AtspiRole role = atspi_accessible_get_role(node, nullptr);
            if (!isTextField(role) || !GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(node)))
                return Visit::Descend;
            field = Field{retained(node), role};
            return Visit::Stop;
        },
        {.nodes = 500, .children = 100});
    return field;
}

} // namespace

class TestAtspiText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariable("QUILLHAVEN_TEST_ENV") == QLatin1String("1"),
                 "this test reads other applications: it only runs inside scripts/test-env");
        const int status = atspi_init();
        QVERIFY2(status == 0 || status == 1, "atspi_init failed");
    }

    void cleanupTestCase() { atspi_exit(); }

    void cleanup()
    {
        if (m_editor.state() != QProcess::NotRunning) {
            m_editor.terminate();
            if (!m_editor.waitForFinished(5000))
                m_editor.kill();
            m_editor.waitForFinished(5000);
        }
    }

    void readsTheFocusedField_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("text");

        const QString plain = QStringLiteral("The quick brown fox jumps over the lazy dog.");
        // AT-SPI counts characters where Qt counts UTF-16 units: the emoji tells them apart.
        const QString wide = QStringLiteral("Grüße, naïve café — 日本語 and 🎙️ dictation\nsecond line");
        QTest::newRow("plain text") << QStringList{QStringLiteral("--text"), plain} << int(ATSPI_ROLE_TEXT) << plain;
        QTest::newRow("non-ASCII, two lines") << QStringList{QStringLiteral("--text"), wide} << int(ATSPI_ROLE_TEXT)
                                              << wide;
        QTest::newRow("empty") << QStringList{} << int(ATSPI_ROLE_TEXT) << QString();
        QTest::newRow("password") << QStringList{QStringLiteral("--password"), QStringLiteral("--text"),
                                                 QStringLiteral("s3cret")}
                                  << int(ATSPI_ROLE_PASSWORD_TEXT) << QString();
    }

    void readsTheFocusedField()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, role);
        QFETCH(QString, text);

        const Field field = startEditor(arguments);
        QVERIFY(field.accessible);
        QCOMPARE(int(field.role), role);
        if (role == ATSPI_ROLE_PASSWORD_TEXT) {
            // The secret itself must never be readable by other processes.
            QVERIFY(!textOf(field.accessible.get()).value_or(QString()).contains(QStringLiteral("s3cret")));
        } else {
            QCOMPARE(textOf(field.accessible.get()).value_or(QString()), text);
        }
    }

    // Keys posted through XTest land in the editor's field: it really holds the X keyboard focus.
    void typedKeysReachTheField()
    {
        const Field field = startEditor({QStringLiteral("--text"), QStringLiteral("ok ")});
        QVERIFY(field.accessible);

        std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
        QVERIFY(display);
        for (const KeySym keysym : {KeySym(XK_h), KeySym(XK_i)}) {
            const KeyCode keycode = XKeysymToKeycode(display.get(), keysym);
            QVERIFY(keycode != 0);
            XTestFakeKeyEvent(display.get(), keycode, True, CurrentTime);
            XTestFakeKeyEvent(display.get(), keycode, False, CurrentTime);
        }
        XSync(display.get(), False);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(field.accessible.get()).value_or(QString()), QStringLiteral("ok hi"), 10000);
    }

private:
    // Starts the editor and returns its text field once it is on the accessibility bus and focused.
    Field startEditor(const QStringList &arguments)
    {
        m_editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_editor.start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), arguments);
        if (!m_editor.waitForStarted(5000)) {
            qWarning("cannot start the editor: %s", qPrintable(m_editor.errorString()));
            return {};
        }
        // Not a QTRY condition: reading the output consumes it.
        QByteArray output;
        const QDeadlineTimer shown(10000);
        while (!output.contains("ready") && !shown.hasExpired() &&
               m_editor.waitForReadyRead(int(shown.remainingTime())))
            output += m_editor.readAllStandardOutput();
        if (!output.contains("ready")) {
            qWarning("the editor did not show its window within 10 s");
            return {};
        }

        Accessible application;
        if (!QTest::qWaitFor([&] { return (application = applicationOfProcess(m_editor.processId())) != nullptr; },
                             10000)) {
            qWarning("the editor did not appear on the accessibility bus within 10 s");
            return {};
        }
        Field field;
        if (!QTest::qWaitFor([&] { return (field = findTextField(application.get())).accessible != nullptr; },
                             10000)) {
            qWarning("no text field in the editor's accessibility tree");
            return {};
        }
        if (!QTest::qWaitFor([&] { return hasState(field.accessible.get(), ATSPI_STATE_FOCUSED); }, 10000)) {
            qWarning("the editor's text field did not get the keyboard focus within 10 s");
            return {};
        }
        return field;
    }

    QProcess m_editor;
};

QTEST_GUILESS_MAIN(TestAtspiText)
#include "tst_AtspiText.moc"
