// The paste chord through GNOME's own RemoteDesktop portal: headless mutter, xdg-desktop-portal-gnome
// and the portal frontend of scripts/test-env (QUILLHAVEN_TEST_WAYLAND=mutter). The consent dialog
// is answered over AT-SPI as a user would; the keys must land in a Wayland-native GTK field.

#include "platform/portal/RemoteDesktopKeystrokes.h"

#include "atspi/AtspiTestTree.h"
#include "testenv/TestEnvRelaunch.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace qh;
using namespace qh::test;

namespace {

// GTK 4 names a button by its mnemonic label and its text ("_Share Share"): either counts.
bool called(AtspiAccessible *node, const QString &label)
{
    const QStringList words = nameOf(node).remove(u'_').split(u' ', Qt::SkipEmptyParts);
    return nameOf(node) == label || (!label.contains(u' ') && words.contains(label));
}

// Breadth-first over every application, bounded so that a broken tree cannot hang the test.
Accessible findOnDesktop(const QString &label, AtspiRole role)
{
    const Accessible desktop(atspi_get_desktop(0));
    if (!desktop)
        return {};
    atspi_accessible_clear_cache(desktop.get());
    return findDescendant(desktop.get(), [&](AtspiAccessible *node) {
        return atspi_accessible_get_role(node, nullptr) == role && called(node, label);
    });
}

// The user at GNOME's "Remote desktop" dialog: allows remote interaction and shares, or cancels.
// Polled while the app waits for the portal's answer; counts the dialogs it answered.
class DialogUser final : public QObject {
public:
    enum Answer { Share, Cancel };
    int dialogsAnswered = 0;
    explicit DialogUser(Answer answer) : m_answer(answer)
    {
        m_timer.setInterval(250);
        connect(&m_timer, &QTimer::timeout, this, &DialogUser::look);
        m_timer.start();
    }

private:
    void look()
    {
        Accessible share = findOnDesktop(QStringLiteral("Share"), ATSPI_ROLE_PUSH_BUTTON);
        // A dialog is told from the next by its button's object path: the next can open before
        // this one has left the tree.
        const QString dialog = share ? QString::fromUtf8(share->parent.path) : QString();
        if (dialog.isEmpty() || m_answered.contains(dialog))
            return;
        Accessible allow = findOnDesktop(QStringLiteral("Allow remote interaction"), ATSPI_ROLE_CHECK_BOX);
        if (m_answer == Share && allow && !hasState(allow.get(), ATSPI_STATE_CHECKED))
            perform(allow.get());
        Accessible button = m_answer == Share ? std::move(share) : findOnDesktop(QStringLiteral("Cancel"), ATSPI_ROLE_PUSH_BUTTON);
        if (button && perform(button.get())) {
            m_answered.insert(dialog);
            ++dialogsAnswered;
        }
    }
    Answer m_answer;
    QSet<QString> m_answered;
    QTimer m_timer;
};

} // namespace

class tst_GnomeRemoteDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        for (const QString &program : {QStringLiteral("/usr/libexec/xdg-desktop-portal"),
                                       QStringLiteral("/usr/libexec/xdg-desktop-portal-gnome")}) {
            if (!QFileInfo(program).isExecutable())
                QSKIP(qPrintable(program + QStringLiteral(" is not installed (run scripts/bootstrap)")));
        }
        if (QStandardPaths::findExecutable(QStringLiteral("mutter")).isEmpty())
            QSKIP("mutter is not installed (run scripts/bootstrap)");
        QVERIFY2(qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_ENV_FAILED"),
                 qPrintable(qEnvironmentVariable("QUILLHAVEN_TEST_ENV_FAILED")));
        QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "no mutter: run under QUILLHAVEN_TEST_WAYLAND=mutter scripts/test-env");
        QVERIFY(atspi_init() >= 0);
    }
    void cleanup()
    {
        if (m_target.state() != QProcess::NotRunning) {
            m_target.kill();
            m_target.waitForFinished(5000);
        }
    }

    // Debian 12's frontend reports version 1 and hands out no restore token: the consented session
    // is kept, so later posts ask nothing. mutter gives its seat a keyboard only with the first
    // remote desktop session, so the field gets the focus after the first post (a Return) and the
    // two pastes then land in it.
    void pasteChordReachesAWaylandClientAskingOnce()
    {
        QVERIFY(RemoteDesktopKeystrokes::isOffered(QDBusConnection::sessionBus()));
        const QString clip = QStringLiteral("pasted through the portal");
        QVERIFY(startTarget(clip));

        int tokensSaved = 0;
        RemoteDesktopKeystrokes keys(QDBusConnection::sessionBus(), [] { return QString(); },
                                     [&](const QString &) { ++tokensSaved; });
        DialogUser user(DialogUser::Share);
        QVERIFY(QCoro::waitFor(keys.postReturn()));
        QCOMPARE(user.dialogsAnswered, 1);
        QVERIFY2(waitForLine("ready", 20000), "the paste target did not get the keyboard focus within 20 s");

        const std::optional<QString> before = targetText();
        QVERIFY(before);
        QVERIFY(QCoro::waitFor(keys.postPaste(0, PasteChord::ControlV)));
        QTRY_COMPARE_WITH_TIMEOUT(targetText(), std::optional<QString>(*before + clip), 10000);
        QVERIFY(QCoro::waitFor(keys.postPaste(0, PasteChord::ControlV)));
        QTRY_COMPARE_WITH_TIMEOUT(targetText(), std::optional<QString>(*before + clip + clip), 10000);
        QCOMPARE(user.dialogsAnswered, 1);
        QCOMPARE(tokensSaved, 0);
    }

    // Cancel in the dialog: the portal's refusal makes the paste fail, and the next paste asks again.
    void cancelledDialogFailsThePaste()
    {
        RemoteDesktopKeystrokes keys(QDBusConnection::sessionBus(), [] { return QString(); }, [](const QString &) {});
        DialogUser user(DialogUser::Cancel);
        QVERIFY(!QCoro::waitFor(keys.postPaste(0, PasteChord::ControlV)));
        QCOMPARE(user.dialogsAnswered, 1);
        QVERIFY(!QCoro::waitFor(keys.postPaste(0, PasteChord::ControlV)));
        QCOMPARE(user.dialogsAnswered, 2);
    }

private:
    bool startTarget(const QString &clip)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        m_target.setProcessEnvironment(env);
        m_target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_target.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(QUILLHAVEN_SOURCE_DIR "/tests/platform/portal/paste-target.py"), clip});
        return m_target.waitForStarted(10000) && waitForLine("mapped", 20000);
    }
    bool waitForLine(const QByteArray &line, int milliseconds)
    {
        QByteArray read;
        // The answer is the line read, whatever ended the wait.
        (void)QTest::qWaitFor([&] {
            while (read != line && m_target.canReadLine())
                read = m_target.readLine().trimmed();
            return read == line || m_target.state() == QProcess::NotRunning;
        }, milliseconds);
        return read == line;
    }
    std::optional<QString> targetText()
    {
        Accessible field = findOnDesktop(QStringLiteral("Paste target"), ATSPI_ROLE_TEXT);
        return field ? textOf(field.get()) : std::nullopt;
    }

    QProcess m_target;
};

// Outside mutter the test hands itself to a run of scripts/test-env with GNOME's portal.
int main(int argc, char *argv[])
{
    if (qgetenv("QUILLHAVEN_TEST_WAYLAND") != "mutter")
        return qh::test::relaunchInTestEnv("mutter", "tst_GnomeRemoteDesktop", argc, argv);
    QCoreApplication app(argc, argv);
    tst_GnomeRemoteDesktop test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_GnomeRemoteDesktop.moc"
