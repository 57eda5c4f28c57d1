#pragma once

#include "input/FnProcessInspecting.h"

namespace qh {

// Answers the Fn lease's questions about a process from /proc: its start time (from the boot
// time and the process's start in clock ticks), its executable, its application id, and whether
// it still exists.
class ProcProcessInspector final : public FnProcessInspecting {
public:
    explicit ProcProcessInspector(QString procRoot = QStringLiteral("/proc"));

    std::optional<FnProcessStartTime> startTime(qint32 pid) const override;
    FnProcessObservation inspect(qint32 pid) const override;
    // The parent process (field 4 of /proc/PID/stat), for climbing from a helper to its application.
    std::optional<qint32> parentPid(qint32 pid) const;
    // The desktop application the process was launched as: the id in the name of the systemd unit
    // its launcher put it in ("app[-LAUNCHER]-ID-RANDOM.scope", "app[-LAUNCHER]-ID[@RANDOM].service",
    // flatpak's too), for the process the launcher placed there, not for one the application
    // started (a terminal's shell shares the terminal's unit). None outside such a unit.
    std::optional<QString> applicationId(qint32 pid) const;
    // The name of the program the process runs: its executable's file name, else its command name.
    static std::optional<QString> program(qint32 pid);

private:
    QString m_procRoot;
};

} // namespace qh
