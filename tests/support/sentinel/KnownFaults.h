#pragma once

// The faults the sentinel still finds (known-faults.txt), read apart from the watcher: a process
// that runs the application or the renderer in another process (the end-to-end harness, the
// renderer's tests) compares the lines those met with the lines listed for its test. Qt Core only.

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qh::sentinel {

struct KnownFaultLine {
    QString view;
    QString test;
    QString line;
    bool sometimes = false; // met only in some runs: no run that misses it is told to remove it
};

// Lines "<view class> <test> <route>"; blank lines and "#" comments are skipped. A line that
// starts with "~ " is a fault that shows only in some runs (where the pointer happens to rest).
inline QList<KnownFaultLine> readKnownFaults(const QString &path)
{
    QList<KnownFaultLine> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const bool sometimes = line.startsWith(QLatin1String("~ "));
        const QStringList parts = (sometimes ? line.mid(2) : line).split(spaces);
        if (parts.size() >= 3)
            lines.append({parts[0], parts[1], line, sometimes});
    }
    return lines;
}

// The lines listed for `test` that are not among `met`.
inline QStringList knownFaultsNotMetIn(const QString &path, const QString &test, const QSet<QString> &met)
{
    QStringList stale;
    for (const KnownFaultLine &line : readKnownFaults(path))
        if (line.test == test && !line.sometimes && !met.contains(line.line))
            stale << line.line;
    return stale;
}

// How a process tells of a line it met, on a line of its output or of its report file.
inline const QString knownFaultMetPrefix = QStringLiteral("sentinel known fault met: ");

// The lines met that `output` (a process's output or report file) tells of.
inline QSet<QString> knownFaultsMetIn(const QString &output)
{
    QSet<QString> met;
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (line.startsWith(knownFaultMetPrefix))
            met.insert(line.mid(knownFaultMetPrefix.size()).trimmed());
    return met;
}

// A test executable's arguments name no test function (the options that take a value skip it):
// the run is whole, so it meets every line listed for its test that still occurs. A test's second
// process (its executable started again) runs only a part of it.
inline bool runsWholeTest(const QStringList &arguments)
{
    if (qEnvironmentVariableIsSet("QUILLHAVEN_TEST_RELAUNCHED"))
        return false;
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

// What a run tells of each line listed for its test that it never met.
inline QString staleKnownFaultText(const QString &line)
{
    return QStringLiteral("tests/support/sentinel/known-faults.txt: this fault no longer occurs, remove its line: ") + line;
}

} // namespace qh::sentinel
