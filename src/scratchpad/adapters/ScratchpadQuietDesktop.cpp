/*
 * Answers with no frontmost process and no paste key, and drops each callback it is given, so
 * watches never fire; just the clock and the process id are real.
 */
#include "scratchpad/adapters/ScratchpadQuietDesktop.h"

#include <QCoreApplication>

namespace qh {

ScratchpadQuietDesktop::ScratchpadQuietDesktop(std::function<double()> now)
    : m_now(std::move(now))
{
}

double ScratchpadQuietDesktop::now() const
{
    // The constructor must get a callable: an empty std::function throws std::bad_function_call
    // here.
    return m_now();
}

std::optional<qint32> ScratchpadQuietDesktop::frontmostProcess() const
{
    return std::nullopt;
}

qint32 ScratchpadQuietDesktop::ownProcess() const
{
    return qint32(QCoreApplication::applicationPid());
}

std::optional<quint32> ScratchpadQuietDesktop::pasteKeycode() const
{
    return std::nullopt;
}

ScratchpadDesktopEvents::Watch ScratchpadQuietDesktop::watchMouseDowns(std::function<void(double)>)
{
    // A non-null handle, as from a running watch; releasing it just frees the int.
    return std::make_shared<int>();
}

ScratchpadDesktopEvents::Watch ScratchpadQuietDesktop::watchActivations(std::function<void(std::optional<qint32>)>)
{
    return std::make_shared<int>();
}

ScratchpadDesktopEvents::Watch ScratchpadQuietDesktop::watchKeyPresses(std::function<void(const KeyStroke &)>)
{
    return std::make_shared<int>();
}

} // namespace qh
