// Our shortcuts through KDE's own GlobalShortcuts portal: kwin_wayland on a virtual output with its
// global shortcuts service, xdg-desktop-portal-kde and the portal frontend of scripts/test-env
// (QUILLHAVEN_TEST_WAYLAND=kwin).

#include "platform/portal/GlobalShortcutsPortal.h"

#include "testenv/TestEnvRelaunch.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

using namespace qh;

namespace {

// Every answer the portal sends our connection, whichever request it ends.
class Responses final : public QObject {
    Q_OBJECT
public:
    QList<std::pair<uint, QVariantMap>> answers;
    explicit Responses(QDBusConnection bus)
    {
        bus.connect(GlobalShortcutsPortal::service, QString(), QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"), this, SLOT(take(QDBusMessage)));
    }
    Q_SLOT void take(const QDBusMessage &message)
    {
        const QList<QVariant> args = message.arguments();
        if (args.size() >= 2)
            answers.append({args.at(0).toUInt(), qdbus_cast<QVariantMap>(args.at(1))});
    }
};

QString kdePortalProgram()
{
    for (const QString &candidate : {QStringLiteral("/usr/libexec/xdg-desktop-portal-kde"),
                                     QStringLiteral("/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde"),
                                     QStringLiteral("/usr/lib/aarch64-linux-gnu/libexec/xdg-desktop-portal-kde")}) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return {};
}

} // namespace

class tst_KdeGlobalShortcuts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo(QStringLiteral("/usr/libexec/xdg-desktop-portal")).isExecutable())
            QSKIP("xdg-desktop-portal is not installed (run scripts/bootstrap)");
        if (kdePortalProgram().isEmpty())
            QSKIP("xdg-desktop-portal-kde is not installed (run scripts/bootstrap)");
        if (QStandardPaths::findExecutable(QStringLiteral("kwin_wayland")).isEmpty())
            QSKIP("kwin_wayland is not installed (run scripts/bootstrap)");
        QVERIFY2(qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_ENV_FAILED"),
                 qPrintable(qEnvironmentVariable("QUILLHAVEN_TEST_ENV_FAILED")));
        QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "no kwin: run under QUILLHAVEN_TEST_WAYLAND=kwin scripts/test-env");
    }

    // Plasma 5.27's portal behind Debian 12's frontend (version 1, no host registry, so our app id
    // reaches it empty) answers BindShortcuts with success but no shortcuts and registers nothing
    // with kglobalaccel: it only tries to open the keyboard settings. The app must not take that
    // for a working key.
    void bindingThatBindsNothingIsNotReportedAsBound()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusMessage get = QDBusMessage::createMethodCall(GlobalShortcutsPortal::service, GlobalShortcutsPortal::path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << GlobalShortcutsPortal::interface << QStringLiteral("version");
        const QDBusMessage version = bus.call(get, QDBus::Block, 5000);
        QCOMPARE(version.type(), QDBusMessage::ReplyMessage);
        QVERIFY(qvariant_cast<QDBusVariant>(version.arguments().value(0)).variant().toUInt() >= 1);

        Responses responses(bus);
        GlobalShortcutsPortal portal(bus, QStringLiteral("org.quillhaven.Quillhaven"), quillhavenPortalShortcuts());
        int boundChanges = 0;
        connect(&portal, &GlobalShortcutsPortal::boundChanged, this, [&] { ++boundChanges; });
        portal.start();
        // CreateSession, ListShortcuts, BindShortcuts.
        QTRY_COMPARE_WITH_TIMEOUT(responses.answers.size(), 3, 30000);
        QCoreApplication::processEvents();
        const auto &[bindResponse, bindResults] = responses.answers.at(2);
        QCOMPARE(bindResponse, 0u);
        QVERIFY2(bindResults.value(QStringLiteral("shortcuts")).value<QDBusArgument>().currentType() == QDBusArgument::ArrayType,
                 "BindShortcuts answered without a shortcuts list");
        QVERIFY(!portal.isBound());
        QCOMPARE(boundChanges, 0);
        QVERIFY(portal.trigger(QStringLiteral("dictation")).isEmpty());
    }
};

// Outside kwin the test hands itself to a run of scripts/test-env with KDE's portal.
int main(int argc, char *argv[])
{
    if (qgetenv("QUILLHAVEN_TEST_WAYLAND") != "kwin")
        return qh::test::relaunchInTestEnv("kwin", "tst_KdeGlobalShortcuts", argc, argv);
    QCoreApplication app(argc, argv);
    tst_KdeGlobalShortcuts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_KdeGlobalShortcuts.moc"
