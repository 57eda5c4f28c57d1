#pragma once

#include "insertion/paste/Pasteboard.h"

#include "core/Clock.h"

#include <qcoro/qcorotask.h>

#include <variant>

namespace qh {

// A copy of the user's clipboard taken aside before a dictation borrows it, and written back.
namespace PasteboardBackup {

enum class SkipReason { AccessNotAllowed, RemoteItem, TooLarge };
QString skipReasonCode(SkipReason reason);

struct Snapshot {
    qint64 changeCount = 0;
    QList<QList<PasteboardRepresentation>> items;
    qint64 byteCount = 0;
    bool operator==(const Snapshot &) const = default;
};

struct Skipped {
    SkipReason reason;
    qint64 changeCount = 0;
    bool operator==(const Skipped &) const = default;
};

struct Capture {
    std::variant<Snapshot, Skipped> value;
    bool operator==(const Capture &) const = default;
    const Snapshot *snapshot() const { return std::get_if<Snapshot>(&value); }
    qint64 changeCount() const;
    QString summary() const;
};

inline constexpr qint64 MaximumRepresentationBytes = 33'554'432;
inline constexpr qint64 MaximumTotalBytes = 67'108'864;

// X11 has no pasteboard access behaviour: reading is always allowed (0 = default).
Capture capture(const Pasteboard &pasteboard, int accessBehavior = 0,
                qint64 maximumRepresentationBytes = MaximumRepresentationBytes,
                qint64 maximumTotalBytes = MaximumTotalBytes);
// The same, yielding 1 ms every `slice` so the main thread stays responsive; a change of the
// clipboard during the capture restarts it once.
QCoro::Task<Capture> captureSliced(const Pasteboard &pasteboard, Clock &clock, int accessBehavior = 0,
                                   qint64 maximumRepresentationBytes = MaximumRepresentationBytes,
                                   qint64 maximumTotalBytes = MaximumTotalBytes,
                                   Duration slice = std::chrono::milliseconds(4));
bool restore(const QList<QList<PasteboardRepresentation>> &items, Pasteboard &pasteboard);

} // namespace PasteboardBackup
} // namespace qh
