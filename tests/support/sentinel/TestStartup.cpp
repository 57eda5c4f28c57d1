// Linked into every test executable whose tests draw (cmake/QuillhavenHelpers.cmake): the sentinel
// watches each test's application from its start. A fault fails the test function that is running;
// one outside every function, and a known-faults line of this test that a whole run never met, fail
// the executable as it ends (quillhaven_sentinel_finish, which the generated main calls).
#include "sentinel/Sentinel.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

namespace {

QStringList &faultsOutside()
{
    static QStringList faults;
    return faults;
}

bool wholeRun = false;
QStringList stale;

// Before the sentinel leaves with the application (post routines run last added first).
void keepStale()
{
    if (wholeRun)
        stale = qh::sentinel::knownFaultsNotMet();
}

void report(const qh::sentinel::Fault &fault)
{
    const QByteArray text = "What the user held went: " + fault.text().toUtf8();
    if (QTest::currentTestFunction()) {
        QTest::qFail(text.constData(), __FILE__, __LINE__);
        return;
    }
    faultsOutside() << QString::fromUtf8(text);
    std::fprintf(stderr, "%s\n", text.constData());
}

// No test function named on the command line (the options that take a value skip it).
bool runsWhole(const QStringList &arguments)
{
    static const QStringList valued = {QStringLiteral("-o"),          QStringLiteral("-maxwarnings"),
                                       QStringLiteral("-eventdelay"), QStringLiteral("-keydelay"),
                                       QStringLiteral("-mousedelay"), QStringLiteral("-seed"),
                                       QStringLiteral("-platform"),   QStringLiteral("-iterations"),
                                       QStringLiteral("-minimumvalue"), QStringLiteral("-minimumtotal"),
                                       QStringLiteral("-median")};
    for (int i = 1; i < arguments.size(); ++i) {
        if (valued.contains(arguments[i]))
            ++i;
        else if (!arguments[i].startsWith(QLatin1Char('-')))
            return false;
    }
    return true;
}

void installSentinel()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    qh::sentinel::install(report);
    qh::sentinel::setTestFunctionSource(&QTest::currentTestFunction);
    qh::sentinel::loadKnownFaults(QStringLiteral(QUILLHAVEN_SENTINEL_KNOWN_FAULTS));
    // A test's second process (its executable started again) runs only a part of it.
    wholeRun = runsWhole(QCoreApplication::arguments()) && !qEnvironmentVariableIsSet("QUILLHAVEN_TEST_RELAUNCHED");
    qAddPostRoutine(keepStale);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installSentinel)

extern "C" int quillhaven_sentinel_finish(int status)
{
    if (!faultsOutside().isEmpty())
        status = status ? status : 1;
    if (wholeRun) {
        for (const QString &line : stale)
            std::fprintf(stderr, "tests/support/sentinel/known-faults.txt: this fault no longer occurs, remove its line: %s\n",
                         qPrintable(line));
        if (!stale.isEmpty())
            status = status ? status : 1;
    }
    return status;
}
