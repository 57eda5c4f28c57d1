#include "platform/x11/X11ScratchpadHotkey.h"

#include "input/ExternalKeyTriggers.h"
#include "platform/x11/X11GlobalShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QWidget>

namespace qh {

X11ScratchpadHotkey::X11ScratchpadHotkey(X11GlobalShortcuts *shortcuts, ExternalKeyTriggers *external)
    : m_shortcuts(shortcuts), m_external(external)
{
}

bool X11ScratchpadHotkey::registerHotkey(const ScratchpadShortcut &shortcut, Receive receive)
{
    if (m_external)
        m_external->setHandler(ExternalTrigger::Scratchpad, receive);
    // No X server, or Fn, which X11 never reports as a modifier.
    if (!m_shortcuts || (shortcut.mask & ScratchpadShortcut::Fn))
        return m_external && !m_shortcuts;
    return m_shortcuts->grabExclusive(ScratchpadShortcutBinding::componentName, shortcut.keysym, shortcut.modifierFlags(),
                                      std::move(receive));
}

void X11ScratchpadHotkey::unregister()
{
    if (m_external)
        m_external->setHandler(ExternalTrigger::Scratchpad, {});
    if (m_shortcuts)
        m_shortcuts->releaseExclusive(ScratchpadShortcutBinding::componentName);
}

std::optional<ScratchpadShortcut> X11ScratchpadComponent::namedShortcut(const QString &name) const
{
    if (!m_shortcuts)
        return std::nullopt;
    const auto definition = m_shortcuts->definition(name);
    if (!definition)
        return std::nullopt;
    const quint32 keysym = X11GlobalShortcuts::keysymOf(definition->keysymName);
    if (!keysym)
        return std::nullopt;
    return ScratchpadShortcut::of(keysym, ScratchpadShortcut::maskFromFlags(definition->modifiers));
}

bool X11ScratchpadComponent::isEnabled() const
{
    return m_shortcuts ? m_shortcuts->allEnabled() : m_enabled;
}

void X11ScratchpadComponent::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // The shortcuts' own switch, not each name's: the dictation key switches its shortcut off and
    // on by itself (a paused application in front), and neither may undo the other.
    if (m_shortcuts)
        m_shortcuts->setAllEnabled(enabled);
    // The same keys as the portal or the desktop's bindings press them in a Wayland session.
    if (m_external)
        m_external->setQuiet(!enabled);
}

bool X11ScratchpadComponent::menuUses(const QString &character, quint32 flags) const
{
    const auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return false;
    for (QWidget *widget : QApplication::allWidgets()) {
        for (QAction *action : widget->actions()) {
            for (const QKeySequence &sequence : action->shortcuts()) {
                if (sequence.isEmpty())
                    continue;
                const QKeyCombination combination = sequence[0];
                const QString text = QKeySequence(combination.key()).toString(QKeySequence::PortableText);
                quint32 actionFlags = 0;
                const Qt::KeyboardModifiers m = combination.keyboardModifiers();
                if (m & Qt::ShiftModifier)
                    actionFlags |= ModifierFlag::Shift;
                if (m & Qt::ControlModifier)
                    actionFlags |= ModifierFlag::Control;
                if (m & Qt::AltModifier)
                    actionFlags |= ModifierFlag::Option;
                if (m & Qt::MetaModifier)
                    actionFlags |= ModifierFlag::Command;
                if (text.toLower() == character && actionFlags == flags)
                    return true;
            }
        }
    }
    return false;
}

} // namespace qh
