#include "insertion/paste/PasteChord.h"

#include <QHash>

namespace qh {

namespace PasteChords {

namespace {

// Terminals by the ids they show on X11: desktop-file ids (GTK and KDE publish them) and
// WM_CLASS names, lower-cased.
const QHash<QString, PasteChord> &table()
{
    static const QHash<QString, PasteChord> t = [] {
        QHash<QString, PasteChord> h;
        // xterm and the rxvt family paste the PRIMARY selection with Shift+Insert and bind no
        // Ctrl+Shift+V at all.
        for (const char *id : {"xterm", "uxterm", "lxterm", "koi8rxterm", "rxvt", "urxvt", "urxvtc", "rxvt-unicode",
                               "aterm", "eterm", "mrxvt"})
            h.insert(QString::fromLatin1(id), PasteChord::ShiftInsert);
        // VTE terminals, Konsole, kitty, Alacritty, foot, WezTerm and the like.
        for (const char *id : {"org.gnome.terminal", "gnome-terminal", "gnome-terminal-server", "org.gnome.console",
                               "kgx", "org.gnome.ptyxis", "ptyxis", "xfce4-terminal", "org.xfce.terminal", "tilix",
                               "com.gexperts.tilix", "terminator", "mate-terminal", "lxterminal", "sakura", "guake",
                               "tilda", "io.elementary.terminal", "roxterm", "com.raggesilver.blackbox", "blackbox",
                               "qterminal", "konsole", "org.kde.konsole", "yakuake", "org.kde.yakuake", "kitty",
                               "net.kovidgoyal.kitty", "alacritty", "org.alacritty", "foot", "footclient",
                               "org.codeberg.dnkl.foot", "wezterm", "org.wezfurlong.wezterm", "wezterm-gui",
                               "com.mitchellh.ghostty", "ghostty", "st", "st-256color", "terminology",
                               "cool-retro-term", "tabby", "hyper", "dev.warp.warp", "warp", "contour"})
            h.insert(QString::fromLatin1(id), PasteChord::ControlShiftV);
        return h;
    }();
    return t;
}

std::optional<PasteChord> lookUp(const std::optional<QString> &applicationId)
{
    if (!applicationId)
        return std::nullopt;
    QString id = applicationId->toLower();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    const auto it = table().constFind(id);
    if (it == table().constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

PasteChord forApplication(const std::optional<QString> &applicationId, bool terminalLike)
{
    if (const auto chord = lookUp(applicationId))
        return *chord;
    return terminalLike ? PasteChord::ControlShiftV : PasteChord::ControlV;
}

bool isKnownTerminal(const std::optional<QString> &applicationId)
{
    return lookUp(applicationId).has_value();
}

QString code(PasteChord chord)
{
    switch (chord) {
    case PasteChord::ControlV: return QStringLiteral("ctrl_v");
    case PasteChord::ControlShiftV: return QStringLiteral("ctrl_shift_v");
    case PasteChord::ShiftInsert: return QStringLiteral("shift_insert");
    }
    return QString();
}

std::vector<ChordKey> sequence(PasteChord chord)
{
    using K = ChordKey::Key;
    switch (chord) {
    case PasteChord::ShiftInsert:
        return {{K::Shift, true, 8}, {K::Insert, true, 2}, {K::Insert, false, 8}, {K::Shift, false, 0}};
    case PasteChord::ControlShiftV:
        return {{K::Control, true, 2}, {K::Shift, true, 8}, {K::Paste, true, 2},
                {K::Paste, false, 8},  {K::Shift, false, 2}, {K::Control, false, 0}};
    case PasteChord::ControlV: break;
    }
    return {{K::Control, true, 8}, {K::Paste, true, 2}, {K::Paste, false, 8}, {K::Control, false, 0}};
}

} // namespace PasteChords

} // namespace qh
