#pragma once

#include "input/GnomeCustomShortcuts.h"

#include <QString>
#include <QStringList>

namespace qh {

// Which layer delivers the dictation key; the first that works is used.
enum class DictationKeyLayer {
    X11,               // an X11 session: our own key listeners see every key
    Portal,            // the GlobalShortcuts portal: the desktop delivers press and release
    CompositorBinding, // the desktop's own key bindings run our press and release actions
    XWaylandOnly,      // a Wayland session with nothing above: keys reach us only while an XWayland window has focus
    None,              // nothing can see the key
};
QString dictationKeyLayerCode(DictationKeyLayer layer);

struct DictationKeyLayerInputs {
    bool waylandSession = false;
    QString desktop;                  // DisplaySession's desktop code: "gnome", "kde", "sway", "hyprland", …
    bool x11Keys = false;             // our X11 listeners are running (natively or on XWayland)
    bool portalBound = false;         // the portal has our shortcuts bound
    QString portalTrigger;            // the trigger the user chose in the desktop's dialog ("Right Ctrl")
    bool bindingSeen = false;         // a press from a compositor binding has arrived this session
    QString keysymName = QStringLiteral("Control_R"); // the chosen dictation key
    QString command = QStringLiteral("quillhaven");   // how the desktop starts us
};

// What the dictation-key row in Settings and onboarding's key step say: the active layer, one
// sentence on it, and, where the user must add bindings, the exact lines.
struct DictationKeyLayerStatus {
    DictationKeyLayer layer = DictationKeyLayer::None;
    QString summary;          // which layer is active
    QString instruction;      // what to do, empty when nothing
    QStringList bindingLines; // for the desktop's configuration file
    bool offersGnomeShortcut = false; // GNOME: a custom shortcut can be added for the user (toggle only)
    GnomeCustomShortcut gnomeShortcut; // the one to add, when offered
    bool operator==(const DictationKeyLayerStatus &) const = default;
};

DictationKeyLayerStatus describeDictationKeyLayer(const DictationKeyLayerInputs &inputs);

// The lines that make sway (and other wlroots compositors with sway's syntax) and Hyprland run
// our press and release actions for `keysymName`.
QStringList swayBindingLines(const QString &keysymName, const QString &command);
QStringList hyprlandBindingLines(const QString &keysymName, const QString &command);

} // namespace qh
