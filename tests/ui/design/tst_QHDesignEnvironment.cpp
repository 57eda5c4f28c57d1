#include "ui/design/QHDesignEnvironment.h"

#include "ui/design/tokens/QHAppIconLookup.h"
#include "ui/design/tokens/QHFont.h"
#include "ui/design/tokens/SystemAppearance.h"
#include "ui/design/overlays/QHMenuWindow.h"
#include "ui/design/controls/QHTips.h"
#include "ui/design/overlays/TooltipPresenter.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>

using namespace qh;

namespace {

// Set in the second run of this executable, which uses a kit service before any application
// object exists.
constexpr const char *kProbe = "QUILLHAVEN_DESIGN_ENVIRONMENT_PROBE";

int useKitWithoutEnvironment(const QByteArray &service)
{
    if (service == "appearance")
        (void)SystemAppearance::shared();
    else if (service == "menus")
        (void)QHMenuWindow::shared();
    else if (service == "appIcons")
        (void)QHAppIconLookup::shared();
    else if (service == "fonts")
        (void)QHFontSpec{}.font();
    else if (service == "tips")
        (void)QHTipStore::shared();
    else if (service == "tooltips")
        (void)TooltipPresenter::shared();
    std::fputs("reached past the missing environment\n", stderr);
    return 0;
}

} // namespace

class tst_QHDesignEnvironment : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The test main installs the environment with its application object, as the application
    // does; every kit service is that one environment's, and installing again builds no second.
    void servicesAreTheEnvironments()
    {
        QVERIFY(QHDesignEnvironment::exists());
        QHDesignEnvironment &environment = QHDesignEnvironment::current();
        QCOMPARE(&QHDesignEnvironment::install(), &environment);
        QCOMPARE(&SystemAppearance::shared(), &environment.appearance());
        QCOMPARE(&QHMenuWindow::shared(), &environment.menus());
        QCOMPARE(&QHAppIconLookup::shared(), &environment.appIcons());
        QCOMPARE(&QHFontRegistry::shared(), &environment.fonts());
        QCOMPARE(&QHTipStore::shared(), &environment.tips());
        QCOMPARE(&TooltipPresenter::shared(), &environment.tooltips());
        // Built with a GUI application: the bundled fonts are registered.
        QCOMPARE(environment.fonts().state(), QHFontRegistry::State::registered);
    }

    void serviceBeforeTheEnvironmentStopsTheProgram_data()
    {
        QTest::addColumn<QByteArray>("service");
        for (const char *service : {"appearance", "menus", "appIcons", "fonts", "tips", "tooltips"})
            QTest::newRow(service) << QByteArray(service);
    }

    // A program that uses the kit before installing the environment stops with a message that
    // says so; it never goes on with a second instance of its own.
    void serviceBeforeTheEnvironmentStopsTheProgram()
    {
        QFETCH(QByteArray, service);
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kProbe), QString::fromLatin1(service));
        probe.setProcessEnvironment(env);
        probe.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(probe.waitForFinished(30000));
        const QByteArray errors = probe.readAllStandardError();
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        QVERIFY2(errors.contains("before the program installed its environment"), errors.constData());
        QVERIFY(!errors.contains("reached past"));
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kProbe))
        return useKitWithoutEnvironment(qgetenv(kProbe));
    QApplication app(argc, argv);
    tst_QHDesignEnvironment test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_QHDesignEnvironment.moc"
