/*
 * Answers lookups about the dictation hotkeys and holds the small rules that decide which press
 * and release count. The key options all read from one constant table, so stored name, label,
 * keysym and modifier flag stay together in a row. Mouse buttons are converted between their own
 * numbering and X11's by arithmetic. The arbiter and the tap rule each remember who holds the
 * press, and accept a release only from that same holder.
 */
#include "input/HotkeyTypes.h"

#include <QCoreApplication>

namespace qh {

namespace {
struct OptionRow {
    HotkeyOption option;
    const char *raw;
    const char *displayName;
    const char *shortLabel; // nullptr: none
    const char *keysym;
    // Left and right keys of a kind share one flag, as Alt_L and Alt_R do, so only the keysym
    // tells the sides apart.
    quint32 flag;
};

// Linux words for the keys: Option is Alt, Command is Super.
const OptionRow kRows[] = {
    {HotkeyOption::None, "none", QT_TRANSLATE_NOOP("Hotkeys", "None"), nullptr, "", 0},
    {HotkeyOption::RightOption, "rightOption", QT_TRANSLATE_NOOP("Hotkeys", "Right Alt"), QT_TRANSLATE_NOOP("Hotkeys", "Right Alt"), "Alt_R", ModifierFlag::Option},
    {HotkeyOption::LeftOption, "leftOption", QT_TRANSLATE_NOOP("Hotkeys", "Left Alt"), QT_TRANSLATE_NOOP("Hotkeys", "Left Alt"), "Alt_L", ModifierFlag::Option},
    {HotkeyOption::LeftControl, "leftControl", QT_TRANSLATE_NOOP("Hotkeys", "Left Control (Ctrl)"), QT_TRANSLATE_NOOP("Hotkeys", "Left Ctrl"), "Control_L", ModifierFlag::Control},
    {HotkeyOption::RightControl, "rightControl", QT_TRANSLATE_NOOP("Hotkeys", "Right Control (Ctrl)"), QT_TRANSLATE_NOOP("Hotkeys", "Right Ctrl"), "Control_R", ModifierFlag::Control},
    {HotkeyOption::Fn, "fn", QT_TRANSLATE_NOOP("Hotkeys", "Fn"), QT_TRANSLATE_NOOP("Hotkeys", "fn"), "", 0},
    {HotkeyOption::RightCommand, "rightCommand", QT_TRANSLATE_NOOP("Hotkeys", "Right Super"), QT_TRANSLATE_NOOP("Hotkeys", "Right Super"), "Super_R", ModifierFlag::Command},
    {HotkeyOption::RightShift, "rightShift", QT_TRANSLATE_NOOP("Hotkeys", "Right Shift (⇧)"), QT_TRANSLATE_NOOP("Hotkeys", "Right ⇧"), "Shift_R", ModifierFlag::Shift},
    {HotkeyOption::Custom, "custom", QT_TRANSLATE_NOOP("Hotkeys", "Custom"), nullptr, "", 0},
};

// Indexes by enumerator value without a bounds check, so the rows must stay in the enum's order,
// starting at 0 with no gaps.
const OptionRow &row(HotkeyOption option)
{
    return kRows[static_cast<int>(option)];
}
} // namespace

QString hotkeyOptionRawValue(HotkeyOption option)
{
    return QString::fromLatin1(row(option).raw);
}

// The match is exact and case-sensitive: "rightControl" is found, while "rightcontrol" or an empty
// string gives nullopt.
std::optional<HotkeyOption> hotkeyOptionFromRawValue(const QString &raw)
{
    for (const auto &r : kRows) {
        if (raw == QLatin1String(r.raw))
            return r.option;
    }
    return std::nullopt;
}

QString hotkeyOptionDisplayName(HotkeyOption option)
{
    // The table only marks its text for translation; the lookup happens on each call, so the
    // result follows the translator installed at that time.
    return QCoreApplication::translate("Hotkeys", row(option).displayName);
}

std::optional<QString> hotkeyOptionShortLabel(HotkeyOption option)
{
    if (!row(option).shortLabel)
        return std::nullopt;
    return QCoreApplication::translate("Hotkeys", row(option).shortLabel);
}

const QList<HotkeyOption> &allHotkeyOptions()
{
    static const QList<HotkeyOption> all = [] {
        QList<HotkeyOption> list;
        for (const auto &r : kRows)
            list.append(r.option);
        return list;
    }();
    return all;
}

// Empty for None, Fn and Custom, which have no single keysym in the table.
QString hotkeyOptionKeysymName(HotkeyOption option)
{
    return QString::fromLatin1(row(option).keysym);
}

quint32 hotkeyOptionModifierFlag(HotkeyOption option)
{
    return row(option).flag;
}

QString MouseButton::name() const
{
    if (number == 2)
        return QCoreApplication::translate("Hotkeys", "Middle Button");
    // Counts from one for display: number 3 reads "Mouse 4".
    return QCoreApplication::translate("Hotkeys", "Mouse %1").arg(number + 1);
}

QString MouseButton::note() const
{
    if (number == 2)
        return QCoreApplication::translate("Hotkeys", "While it dictates, this button won’t open links in new tabs.");
    return QCoreApplication::translate("Hotkeys", "While it dictates, this button won’t go back or forward in your browser.");
}

int MouseButton::x11Button() const
{
    if (number == 2)
        return 2;
    // 3 is "back" (X11 8), 4 "forward" (X11 9); further buttons follow on.
    return static_cast<int>(number) + 5;
}

// Inverse of x11Button: 8 becomes 3 and 9 becomes 4. Buttons 1 and 3 to 7, the left, right and
// scroll buttons, give nullopt.
std::optional<MouseButton> MouseButton::fromX11Button(int button)
{
    if (button == 2)
        return MouseButton{2};
    if (button >= 8)
        return MouseButton{button - 5};
    return std::nullopt;
}

QString hotkeySourceName(HotkeySource source)
{
    switch (source) {
    case HotkeySource::Key: return QStringLiteral("key");
    case HotkeySource::Mouse: return QStringLiteral("mouse");
    case HotkeySource::Scratchpad: return QStringLiteral("scratchpad");
    }
    return {};
}

bool HotkeySourceArbiter::tryPress(HotkeySource source)
{
    // A repeated press from the current owner passes; only a different source is turned away until
    // the owner releases.
    if (owner && *owner != source)
        return false;
    owner = source;
    return true;
}

bool HotkeySourceArbiter::tryRelease(HotkeySource source)
{
    if (!owner || *owner != source)
        return false;
    owner.reset();
    return true;
}

MouseButtonTapRule::Result MouseButtonTapRule::handle(bool isDown, qint64 button)
{
    if (isDown) {
        if (isSuspended || !bound || bound->number != button)
            return {};
        held = MouseButton{button};
        return {true, Event::Down};
    }
    // Checks the held button, not the binding or suspension, so a press already taken still gets
    // its Up if either changes before the release.
    if (!held || held->number != button)
        return {};
    held.reset();
    return {true, Event::Up};
}

} // namespace qh
