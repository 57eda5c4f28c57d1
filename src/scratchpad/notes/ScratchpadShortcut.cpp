#include "scratchpad/notes/ScratchpadShortcut.h"

#include "core/AppDefaults.h"

#include <QPointer>

namespace qh {

namespace {

constexpr quint32 kF1 = 0xFFBE;  // XK_F1
constexpr quint32 kF20 = 0xFFD1; // XK_F20

// Unicode keysyms: what a layout types for a character without a keysym of its own.
constexpr quint32 kUnicodeKeysymFirst = 0x01000100;
constexpr quint32 kUnicodeKeysymLast = 0x0110FFFF;

std::optional<quint32> storedNumber(const QString &text, bool keysym)
{
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    // A key recorded on such a layout must come back after a relaunch.
    const bool unicodeKeysym = keysym && value >= kUnicodeKeysymFirst && value <= kUnicodeKeysymLast;
    if (value > 65535 && !unicodeKeysym)
        return std::nullopt;
    return quint32(value);
}

} // namespace

// ---- the shortcut value -------------------------------------------------------------------------

std::optional<ScratchpadShortcut> ScratchpadShortcut::fromStored(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    const auto keysym = storedNumber(pieces[0], true);
    const auto mask = storedNumber(pieces[1], false);
    if (!keysym || !mask)
        return std::nullopt;
    return of(*keysym, *mask);
}

QString ScratchpadShortcut::stored() const
{
    return QStringLiteral("%1:%2").arg(keysym).arg(mask);
}

quint32 ScratchpadShortcut::modifierFlags() const
{
    quint32 flags = 0;
    if (mask & Super)
        flags |= ModifierFlag::Command;
    if (mask & Shift)
        flags |= ModifierFlag::Shift;
    if (mask & Alt)
        flags |= ModifierFlag::Option;
    if (mask & Ctrl)
        flags |= ModifierFlag::Control;
    return flags;
}

quint32 ScratchpadShortcut::maskFromFlags(quint32 flags)
{
    quint32 mask = 0;
    if (flags & ModifierFlag::Command)
        mask |= Super;
    if (flags & ModifierFlag::Shift)
        mask |= Shift;
    if (flags & ModifierFlag::Option)
        mask |= Alt;
    if (flags & ModifierFlag::Control)
        mask |= Ctrl;
    return mask;
}

QString ScratchpadShortcut::description() const
{
    QStringList parts;
    if (mask & Ctrl)
        parts << QStringLiteral("Ctrl");
    if (mask & Alt)
        parts << QStringLiteral("Alt");
    if (mask & Shift)
        parts << QStringLiteral("Shift");
    if (mask & Super)
        parts << QStringLiteral("Super");
    if (keysym >= kF1 && keysym <= kF20)
        parts << QStringLiteral("F%1").arg(keysym - kF1 + 1);
    else if (const auto c = ScratchpadShortcutBinding::character(keysym))
        parts << (*c == QLatin1String(" ") ? QStringLiteral("Space") : c->toUpper());
    else
        parts << QStringLiteral("0x%1").arg(keysym, 0, 16);
    return parts.join(QLatin1Char('+'));
}

// ---- the binding --------------------------------------------------------------------------------

ScratchpadShortcutBinding::ScratchpadShortcutBinding(AppDefaults &defaults, ScratchpadHotkeyRegistering &registration,
                                                     ScratchpadShortcutComponent &component, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_registration(registration)
    , m_component(component)
{
    if (const auto stored = m_defaults.storedString(shortcutKey, m_defaults.domain()))
        m_configured = ScratchpadShortcut::fromStored(*stored);
    else
        m_configured = m_component.namedShortcut(componentName);
}

ScratchpadShortcutBinding::~ScratchpadShortcutBinding() = default;

std::optional<QString> ScratchpadShortcutBinding::character(quint32 keysym)
{
    // Latin-1 keysyms are their own code points; Unicode keysyms carry theirs above 0x01000000.
    char32_t c = 0;
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        c = keysym;
    else if (keysym >= kUnicodeKeysymFirst && keysym <= kUnicodeKeysymLast)
        c = keysym - 0x01000000;
    if (!c)
        return std::nullopt;
    return QString::fromUcs4(&c, 1);
}

bool ScratchpadShortcutBinding::isAllowed(const ScratchpadShortcut &shortcut)
{
    const quint32 flags = shortcut.modifierFlags();
    if (flags & (ModifierFlag::Control | ModifierFlag::Option | ModifierFlag::Command))
        return true;
    return shortcut.keysym >= kF1 && shortcut.keysym <= kF20;
}

bool ScratchpadShortcutBinding::standardConflicts(const ScratchpadShortcut &shortcut) const
{
    if (m_component.namedShortcut(QStringLiteral("toggleRecording")) == shortcut)
        return true;
    if (m_component.namedShortcut(QStringLiteral("toggleMeetingNotes")) == shortcut)
        return true;
    const auto c = character(shortcut.keysym);
    if (!c)
        return false;
    const QString lower = c->toLower();
    // The editing and window keys every application answers to with Ctrl.
    if (shortcut.modifierFlags() == ModifierFlag::Control && QStringView(u"acxvzqwhm,").contains(lower))
        return true;
    return m_component.menuUses(lower, shortcut.modifierFlags());
}

void ScratchpadShortcutBinding::setActive(const std::optional<ScratchpadShortcut> &shortcut)
{
    if (m_active == shortcut)
        return;
    m_active = shortcut;
    Q_EMIT activeChanged();
}

void ScratchpadShortcutBinding::setUnavailable(bool unavailable)
{
    if (m_unavailable == unavailable)
        return;
    m_unavailable = unavailable;
    Q_EMIT unavailableChanged();
}

bool ScratchpadShortcutBinding::activate(const ScratchpadShortcut &shortcut)
{
    if (!isAllowed(shortcut))
        return false;
    if (const quint32 held = hotkeyOptionModifierFlag(m_dictationKey); held && (shortcut.modifierFlags() & held))
        return false;
    if (standardConflicts(shortcut))
        return false;
    if (m_active == shortcut)
        return true;
    QPointer<ScratchpadShortcutBinding> self(this);
    const bool registered = m_registration.registerHotkey(shortcut, [self](bool pressed, double time) {
        if (self)
            self->deliver(pressed, time);
    });
    if (!registered)
        return false; // the earlier hot key stays in service
    if (onReset)
        onReset();
    setActive(shortcut);
    return true;
}

void ScratchpadShortcutBinding::deliver(bool pressed, double time)
{
    if (m_isEditing)
        return;
    if (onPress)
        onPress(pressed, time);
}

void ScratchpadShortcutBinding::setDictationKey(HotkeyOption key)
{
    m_dictationKey = key;
    if (!m_capturing)
        refresh();
}

void ScratchpadShortcutBinding::refresh()
{
    if (!m_configured)
        return;
    const bool ok = activate(*m_configured);
    setUnavailable(!ok);
    if (!ok) {
        m_registration.unregister();
        setActive(std::nullopt);
    }
}

bool ScratchpadShortcutBinding::setShortcut(const ScratchpadShortcut &shortcut)
{
    if (!activate(shortcut))
        return false;
    m_configured = shortcut;
    setUnavailable(false);
    m_defaults.setValue(shortcutKey, shortcut.stored());
    m_defaults.setValue(lastShortcutKey, shortcut.stored());
    return true;
}

void ScratchpadShortcutBinding::disable()
{
    if (onReset)
        onReset();
    m_registration.unregister();
    m_configured.reset();
    setActive(std::nullopt);
    setUnavailable(false);
    m_defaults.setValue(shortcutKey, QStringLiteral("disabled"));
}

void ScratchpadShortcutBinding::beginCapture()
{
    if (m_capturing)
        return;
    m_capturing = true;
    if (captureChanged)
        captureChanged(true);
    // None of the component's shortcuts may fire while a new one is being recorded.
    m_otherShortcutsWereEnabled = m_component.isEnabled();
    m_component.setEnabled(false);
    m_registration.unregister();
    setActive(std::nullopt);
}

void ScratchpadShortcutBinding::endCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    if (captureChanged)
        captureChanged(false);
    m_component.setEnabled(m_otherShortcutsWereEnabled);
    refresh();
}

void ScratchpadShortcutBinding::beginEditing()
{
    m_isEditing = true;
    if (onReset)
        onReset();
}

void ScratchpadShortcutBinding::endEditing()
{
    endCapture();
    m_isEditing = false;
}

// ---- the gesture --------------------------------------------------------------------------------

QList<ScratchpadShortcutGesture::Action> ScratchpadShortcutGesture::press(double time, const PressContext &context)
{
    using A = Action::Kind;
    if (context.dictating) {
        state = State::ignoringRelease();
        return {Action::of(A::StopDictation)};
    }
    const bool inFront = context.visible && context.focused;
    if (inFront && state.kind == State::Kind::AwaitingSecond && time <= state.deadline) {
        state = State::ignoringRelease();
        return {Action::of(A::StartHandsFree)};
    }
    if (!inFront) {
        state = State::pressed(time, true);
        return {Action::of(A::ShowOrFocus), Action::timer(time + holdThreshold)};
    }
    state = State::pressed(time, false);
    return {Action::timer(time + holdThreshold)};
}

QList<ScratchpadShortcutGesture::Action> ScratchpadShortcutGesture::release()
{
    switch (state.kind) {
    case State::Kind::Pressed:
        if (state.opened) {
            state = State::idle();
            return {};
        } else {
            const double deadline = state.start + doublePressWindow;
            state = State::awaitingSecond(deadline);
            return {Action::timer(deadline)};
        }
    case State::Kind::Holding:
        state = State::idle();
        return {Action::of(Action::Kind::StopDictation)};
    case State::Kind::IgnoringRelease:
        state = State::idle();
        return {};
    case State::Kind::AwaitingSecond:
    case State::Kind::Idle:
        return {};
    }
    return {};
}

QList<ScratchpadShortcutGesture::Action> ScratchpadShortcutGesture::timerFired(double now)
{
    if (state.kind == State::Kind::Pressed && now >= state.start + holdThreshold - timerTolerance) {
        state = State::holding();
        return {Action::of(Action::Kind::StartHold)};
    }
    if (state.kind == State::Kind::AwaitingSecond && now >= state.deadline - timerTolerance) {
        state = State::idle();
        return {Action::of(Action::Kind::Hide)};
    }
    return {};
}

} // namespace qh

#include "moc_ScratchpadShortcut.cpp"
