#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace qh {

// When a process started: whole seconds since 1970-01-01 UTC and the microseconds part.
struct FnProcessStartTime {
    quint64 seconds = 0;
    quint64 microseconds = 0;
    bool operator==(const FnProcessStartTime &) const = default;
};

struct FnProcessIdentity {
    std::optional<FnProcessStartTime> startTime;
    std::optional<QString> executablePath;
    std::optional<QString> applicationId; // the Linux application id of the process, when known

    // true: this application; false: another program; absent: cannot be decided.
    std::optional<bool> belongsToThisApplication() const;

    static QString thisApplicationId();      // "org.quillhaven.Quillhaven"
    static QString thisExecutableName();     // "quillhaven"
};

struct FnProcessObservation {
    enum class Kind { Running, NotRunning, Undetermined };
    Kind kind = Kind::Undetermined;
    FnProcessIdentity identity; // Running only
};

// Answers what the Fn lease needs to know about a process identifier. Main thread.
class FnProcessInspecting {
public:
    virtual ~FnProcessInspecting() = default;
    virtual std::optional<FnProcessStartTime> startTime(qint32 pid) const = 0;
    virtual FnProcessObservation inspect(qint32 pid) const = 0;
};

} // namespace qh
