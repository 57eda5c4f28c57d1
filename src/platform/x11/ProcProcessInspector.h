#pragma once

#include "input/FnProcessInspecting.h"

namespace qh {

// Answers the Fn lease's questions about a process from /proc: its start time (from the boot
// time and the process's start in clock ticks), its executable, and whether it still exists.
class ProcProcessInspector final : public FnProcessInspecting {
public:
    explicit ProcProcessInspector(QString procRoot = QStringLiteral("/proc"));

    std::optional<FnProcessStartTime> startTime(qint32 pid) const override;
    FnProcessObservation inspect(qint32 pid) const override;
    // The parent process (field 4 of /proc/PID/stat), for climbing from a helper to its application.
    std::optional<qint32> parentPid(qint32 pid) const;

private:
    QString m_procRoot;
};

} // namespace qh
