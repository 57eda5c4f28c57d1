#pragma once

#include <QtGlobal>

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

namespace qh {

// What the application itself posts as synthetic key events. XTest events carry no mark of
// their sender: the application's own paste keys and the keys of input-sharing tools, remote
// desktops, on-screen keyboards or xdotool all come from the same XTEST device. The keystroke
// poster announces each posting here (its key codes, in order) before it sends it, and the
// hotkeys claim an XTest event as our own only when it is an announced event of a posting in
// progress or just finished. Everything else is the user's. Thread-safe; one per process.
class OwnKeystrokeLedger {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct KeyEvent {
        int keycode = 0;
        bool down = false;
        bool operator==(const KeyEvent &) const = default;
    };

    // How long after a posting reached the X server its events may still be on their way to
    // the observer (a busy machine delays the observer's thread).
    static constexpr std::chrono::milliseconds SettleWindow{2000};
    // A posting never reported finished is forgotten this long after its announcement.
    static constexpr std::chrono::milliseconds AbandonedAfter{10000};

    static OwnKeystrokeLedger &shared();

    // Announces a posting just before it is sent; returns its ticket for finished().
    quint64 announce(std::vector<KeyEvent> events, TimePoint now = std::chrono::steady_clock::now());
    // The posting reached the X server (or was abandoned): its window closes SettleWindow later.
    void finished(quint64 ticket, TimePoint now = std::chrono::steady_clock::now());
    // Whether one XTest key event is ours: the next unclaimed event of its key in an open
    // posting, in the same direction. A claimed event is used up, so it excuses one event only.
    bool claim(int keycode, bool down, TimePoint now = std::chrono::steady_clock::now());
    // Postings whose window is still open (tests).
    int openPostings(TimePoint now = std::chrono::steady_clock::now());

private:
    struct Posting {
        quint64 ticket = 0;
        std::vector<KeyEvent> events;
        std::vector<bool> claimed;
        TimePoint announcedAt;
        std::optional<TimePoint> finishedAt;
        int unclaimed = 0;
    };
    void expire(TimePoint now);

    std::mutex m_mutex;
    std::vector<Posting> m_postings;
    quint64 m_nextTicket = 1;
};

} // namespace qh
