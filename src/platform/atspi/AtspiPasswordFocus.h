#pragma once

#include <memory>

namespace qh {

// Whether the keyboard focus of the desktop is on a password text, as the accessibility bus last
// told: Linux has no system-wide secure-input state, and a password entry is the one sign of it.
// The applications' focus events are heard on the AtspiThread: a focus gained by an object of role
// PASSWORD_TEXT sets the sign, a focus gained by any other object clears it, and so do that
// object's losing the focus and its window's deactivation (its application may have gone to a
// window that tells nothing). This process's own events are never read back (our toolkit answers
// on the main thread, which may be the one waiting on that thread): they clear the sign, our own
// fields being the caller's to tell.
//
// Construction queues the listening and returns at once; the reading is a load, on any thread.
// Applications send focus events only while someone listens: one started before the listening
// tells its first focus change after it.
class AtspiPasswordFocus {
public:
    AtspiPasswordFocus();
    ~AtspiPasswordFocus();
    AtspiPasswordFocus(const AtspiPasswordFocus &) = delete;
    AtspiPasswordFocus &operator=(const AtspiPasswordFocus &) = delete;

    bool passwordFocused() const;
    // True once the listening is registered with the bus; false before, and for good where the
    // bus cannot be reached.
    bool isListening() const;
    // How many of this process's objects libatspi still keeps, as the last of our own events
    // left them (the bench and tests read it).
    int ownObjectsKept() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace qh
