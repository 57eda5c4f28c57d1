#pragma once

#include <QString>

#include <optional>

namespace qh::dictation {

// The process's resident memory in KiB, from the "VmRSS:" line of a /proc status file.
std::optional<qint64> residentMemoryKiB(const QString &statusPath = QStringLiteral("/proc/self/status"));

// "MEMORY [<stage>]: <MiB with one decimal, point, no grouping> MB".
QString memoryLogLine(const QString &stage, qint64 residentKiB);

} // namespace qh::dictation
