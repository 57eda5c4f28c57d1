/*
 * Reads, stores and clears shortcuts by name in the shared X11GlobalShortcuts, emitting changed
 * after each store or clear; a refused chord leaves the earlier definition as it was.
 */
#include "platform/x11/X11NamedShortcuts.h"

#include "platform/x11/X11GlobalShortcuts.h"

namespace qh {

std::optional<QString> X11NamedShortcuts::description(const QString &name) const
{
    const auto definition = m_shortcuts.definition(name);
    return definition ? std::optional<QString>(X11GlobalShortcuts::description(*definition)) : std::nullopt;
}

bool X11NamedShortcuts::record(const QString &name, quint32 keysym, quint32 modifiers)
{
    const QString keysymName = X11GlobalShortcuts::keysymName(keysym);
    if (keysymName.isEmpty())
        return false;
    const X11GlobalShortcuts::Definition definition{keysymName, modifiers};
    // The chord this name already has skips the trial grab, yet is stored and announced again.
    if (m_shortcuts.definition(name) != definition) {
        const QString probe = QStringLiteral("settings.probe");
        if (!m_shortcuts.grabExclusive(probe, keysym, modifiers, [](bool, double) {}))
            return false;
        // The trial's handler does nothing, so its grab is given up before the chord is stored
        // under its real name.
        m_shortcuts.releaseExclusive(probe);
    }
    m_shortcuts.setShortcut(name, definition);
    Q_EMIT changed(name);
    return true;
}

void X11NamedShortcuts::clear(const QString &name)
{
    m_shortcuts.setShortcut(name, std::nullopt);
    // Emitted even if the name had no shortcut.
    Q_EMIT changed(name);
}

} // namespace qh
