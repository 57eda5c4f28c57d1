#pragma once

#include "core/Clock.h"

#include <QString>

#include <functional>
#include <optional>

namespace qh {

// Tells a clipboard manager's takeover of our own copy from a change of the clipboard. A manager
// that keeps the clipboard alive (wl-clip-persist, several X11 managers) takes it over the moment
// we copy, offering the same text as its own: the owner changes, the words do not. A takeover is
// the first change after a text write of ours, when it comes within `window` of the write and
// leaves exactly that text on the clipboard; any other change, and any later one, counts. Time
// runs on the boot clock, so a change that wakes up with the machine is no takeover.
class ClipboardTakeover {
public:
    static constexpr Duration window = 2s;

    explicit ClipboardTakeover(const Clock &clock = SystemClock::boot()) : m_clock(clock) {}

    // Our own write just brought the clipboard's change count to `count`; `text` is the plain
    // text it put there, none for a write of anything else.
    void ownWrite(qint64 count, std::optional<QString> text);
    // Another owner's change brought the count to `count`.
    void foreignChange(qint64 count);
    // `count` (the clipboard's change count now) less a takeover that is the only change since
    // our last write. `currentText` reads the clipboard's plain text; asked only when it matters.
    qint64 keptCount(qint64 count, const std::function<std::optional<QString>()> &currentText) const;

private:
    const Clock &m_clock;
    std::optional<QString> m_text;
    qint64 m_count = 0;
    Duration m_wroteAt{};
    std::optional<Duration> m_nextChangeAt;
};

} // namespace qh
