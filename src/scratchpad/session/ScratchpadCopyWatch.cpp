/*
 * Holds at most one armed copy and compares key presses with it until one proves to be its paste.
 * Arming starts a key watch and an expiry timer, and disarming drops both handles along with the
 * copy. A paste disarms before it is reported, so one copy is reported at most once.
 */
#include "scratchpad/session/ScratchpadCopyWatch.h"

#include "scratchpad/notes/ScratchpadLogging.h"

namespace qh {

ScratchpadCopyWatch::ScratchpadCopyWatch(ScratchpadDesktopEvents &events, std::function<qint64()> changeCount, Clock &clock, QObject *parent)
    : QObject(parent), m_events(events), m_changeCount(std::move(changeCount)), m_clock(clock)
{
}

ScratchpadCopyWatch::~ScratchpadCopyWatch()
{
    disarm();
}

void ScratchpadCopyWatch::arm(qint64 changeCount, const QUuid &sessionID, const QUuid &noteID)
{
    disarm(); // one copy at a time
    m_armed = Armed{changeCount, sessionID, noteID};
    QPointer<ScratchpadCopyWatch> self(this);
    m_monitor = m_events.watchKeyPresses([self](const ScratchpadDesktopEvents::KeyStroke &press) {
        if (self)
            self->handleKeyDown(press);
    });
    m_expiry = m_clock.callAfter(expiry, this, [this] { disarm(); });
}

void ScratchpadCopyWatch::disarm()
{
    m_armed.reset();
    m_monitor.reset();
    m_expiry.reset();
}

// With session A armed, passing B or no session leaves the watch alone.
void ScratchpadCopyWatch::disarm(const std::optional<QUuid> &sessionID)
{
    const std::optional<QUuid> armedSession = m_armed ? std::optional<QUuid>(m_armed->sessionID) : std::nullopt;
    if (armedSession == sessionID)
        disarm();
}

bool ScratchpadCopyWatch::isPasteChord(const ScratchpadDesktopEvents::KeyStroke &press)
{
    // Other modifier bits, such as the keypad's, are masked out before the exact comparison.
    // Ctrl+Alt without Shift is no paste chord.
    const Qt::KeyboardModifiers m = press.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool pasteChord = m == Qt::ControlModifier || m == (Qt::ControlModifier | Qt::ShiftModifier)
        || m == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    return pasteChord && !press.posted;
}

bool ScratchpadCopyWatch::isPaste(const ScratchpadDesktopEvents::KeyStroke &press, std::optional<quint32> pasteKey)
{
    // Without a known paste key nothing counts as a paste.
    return isPasteChord(press) && pasteKey && press.keycode == *pasteKey;
}

void ScratchpadCopyWatch::handleKeyDown(const ScratchpadDesktopEvents::KeyStroke &press)
{
    if (!m_armed)
        return;
    // Armed at count 7, a key press that finds 8 ends the watch, even if it is a paste.
    if (m_changeCount() != m_armed->changeCount) {
        disarm(); // something else was copied since
        return;
    }
    // The paste key is asked of the server only for a paste chord while armed: it reads the
    // whole keymap, and every key press comes here.
    if (!isPasteChord(press) || !isPaste(press, m_events.pasteKeycode()))
        return;
    // Copied because disarm() clears m_armed; disarming before the callback lets the callback arm
    // a new copy.
    const Armed pasted = *m_armed;
    disarm();
    qCInfo(lcScratchpad, "Scratchpad closed after paste");
    if (onPasted)
        onPasted(pasted.sessionID, pasted.noteID);
}

} // namespace qh

#include "moc_ScratchpadCopyWatch.cpp"
