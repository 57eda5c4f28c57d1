// Linked into every test executable whose tests draw (cmake/QuillhavenHelpers.cmake): the sentinel
// watches each test's application from its start. A fault fails the test function that is running;
// one outside every function, and a known-faults line of this test that a whole run never met, fail
// the executable as it ends (quillhaven_sentinel_finish, which the generated main calls).
#include "sentinel/KnownFaults.h"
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

void installSentinel()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    qh::sentinel::install(report);
    qh::sentinel::hearAccessibility();
    qh::sentinel::setTestFunctionSource(&QTest::currentTestFunction);
    qh::sentinel::loadKnownFaults(QStringLiteral(QUILLHAVEN_SENTINEL_KNOWN_FAULTS));
    wholeRun = qh::sentinel::runsWholeTest(QCoreApplication::arguments());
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
            std::fprintf(stderr, "%s\n", qPrintable(qh::sentinel::staleKnownFaultText(line)));
        if (!stale.isEmpty())
            status = status ? status : 1;
    }
    return status;
}
