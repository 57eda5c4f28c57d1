#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace qh::bench {

// With QUILLHAVEN_BENCH_MEMORY=1: where a process's resident memory lies (anonymous, file-backed,
// shared, from /proc/<pid>/smaps_rollup), its largest mappings, and the resident and anonymous
// memory summed by what is mapped (a library's every segment together; the heap, the stacks and
// unnamed maps each as one), to find what a session leaves behind.
inline void printResidentMemory(qint64 pid, const char *when)
{
    if (qEnvironmentVariableIntValue("QUILLHAVEN_BENCH_MEMORY") != 1 || pid <= 0)
        return;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    QString split;
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Rss:") || line.startsWith("Anonymous:") || line.startsWith("Shared_") || line.startsWith("Private_"))
                split += QString::fromLatin1(line.simplified()) + QStringLiteral("; ");
        }
    }
    std::fprintf(stderr, "memory %s: %s\n", when, qPrintable(split));
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    const auto kb = [](const QByteArray &line, int prefix) { return line.mid(prefix).trimmed().split(' ').value(0).toDouble() / 1024.0; };
    std::vector<std::pair<double, QString>> mappings;
    std::map<QString, std::pair<double, double>> byName; // resident, anonymous
    QString current, name;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QByteArray first = line.left(line.indexOf(' '));
        const bool header = first.contains('-') && std::all_of(first.begin(), first.end(), [](char c) { return c == '-' || std::isxdigit(uchar(c)); });
        if (header) {
            current = QString::fromLatin1(line.simplified());
            // The sixth field is the path or [heap], [stack]…; none for an unnamed map.
            name = current.section(QLatin1Char(' '), 5);
            if (name.isEmpty())
                name = QStringLiteral("(unnamed)");
        } else if (line.startsWith("Rss:")) {
            mappings.emplace_back(kb(line, 4), current);
            byName[name].first += mappings.back().first;
        } else if (line.startsWith("Anonymous:")) {
            byName[name].second += kb(line, 10);
        }
    }
    std::sort(mappings.begin(), mappings.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (size_t i = 0; i < std::min<size_t>(12, mappings.size()); ++i)
        std::fprintf(stderr, "  %7.1f MB  %s\n", mappings[i].first, qPrintable(mappings[i].second.left(160)));
    std::vector<std::pair<QString, std::pair<double, double>>> names(byName.begin(), byName.end());
    std::sort(names.begin(), names.end(), [](const auto &a, const auto &b) { return a.second.first > b.second.first; });
    std::fprintf(stderr, "  by what is mapped (resident, of which anonymous):\n");
    for (size_t i = 0; i < std::min<size_t>(30, names.size()); ++i)
        std::fprintf(stderr, "  %7.1f %6.1f MB  %s\n", names[i].second.first, names[i].second.second, qPrintable(names[i].first.left(140)));
}

} // namespace qh::bench
