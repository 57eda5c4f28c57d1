// The screens whose views start work off the main thread, drawn on a single processor, as on a
// machine with one core free: a job that held Qt's own thread pool there (the word list's reader,
// waiting to be let go until the picture was taken) stopped the painting for good, since the
// painting split its work over that pool and waited for it.

#include <sched.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString renderer = QStringLiteral(QUILLHAVEN_SCREENSHOTS_BIN);

// Pins this process, and so the renderer it starts, to the first processor it may use.
bool pinToOneProcessor(int *chosen)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return false;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        *chosen = cpu;
        return sched_setaffinity(0, sizeof(one), &one) == 0;
    }
    return false;
}

} // namespace

class tst_OneCoreScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawnOnOneProcessor()
    {
        int cpu = -1;
        QVERIFY2(pinToOneProcessor(&cpu), "cannot keep the renderer to one processor");
        QTemporaryDir out;
        QVERIFY(out.isValid());
        QProcess render;
        render.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;*.info=false"));
        render.setProcessEnvironment(environment);
        render.start(renderer,
                     {QStringLiteral("--scale"), QStringLiteral("1"), QStringLiteral("--out"), out.path(),
                      QStringLiteral("dictionary-import-*"), QStringLiteral("replacements-import-*"),
                      QStringLiteral("settings-pane-app-updates*")});
        // A stopped painting never ends: the bound only keeps the run from waiting for good.
        const bool finished = render.waitForFinished(60000);
        if (!finished) {
            render.kill();
            render.waitForFinished(5000);
        }
        const QByteArray log = render.readAll();
        QVERIFY2(finished,
                 qPrintable(QStringLiteral("the renderer stopped on processor %1 after:\n%2")
                                .arg(cpu)
                                .arg(QString::fromUtf8(log.right(2000)))));
        QVERIFY2(render.exitStatus() == QProcess::NormalExit && render.exitCode() == 0, log.right(2000).constData());
        QVERIFY2(log.contains("dictionary-import-reading"), log.right(2000).constData());
    }
};

QTEST_GUILESS_MAIN(tst_OneCoreScreens)
#include "tst_OneCoreScreens.moc"
