#include "input/DictationKeyLayers.h"

#include <QCoreApplication>

namespace qh {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DictationKeyLayers", text);
}

// Hyprland names the modifier a release binding still carries, and a shorter keysym spelling.
QString hyprlandModifierOf(const QString &keysymName)
{
    if (keysymName.startsWith(u"Control"))
        return QStringLiteral("CTRL");
    if (keysymName.startsWith(u"Alt"))
        return QStringLiteral("ALT");
    if (keysymName == u"ISO_Level3_Shift") // AltGr sets Mod5
        return QStringLiteral("MOD5");
    if (keysymName.startsWith(u"Super"))
        return QStringLiteral("SUPER");
    if (keysymName.startsWith(u"Shift"))
        return QStringLiteral("SHIFT");
    return {};
}

} // namespace

QString dictationKeyLayerCode(DictationKeyLayer layer)
{
    switch (layer) {
    case DictationKeyLayer::X11:
        return QStringLiteral("x11");
    case DictationKeyLayer::Portal:
        return QStringLiteral("portal");
    case DictationKeyLayer::CompositorBinding:
        return QStringLiteral("binding");
    case DictationKeyLayer::XWaylandOnly:
        return QStringLiteral("xwayland_only");
    case DictationKeyLayer::None:
        break;
    }
    return QStringLiteral("none");
}

QStringList swayBindingLines(const QString &keysymName, const QString &command)
{
    return {
        QStringLiteral("bindsym --no-repeat %1 exec %2 --action dictation-press").arg(keysymName, command),
        QStringLiteral("bindsym --release %1 exec %2 --action dictation-release").arg(keysymName, command),
    };
}

QStringList hyprlandBindingLines(const QString &keysymName, const QString &command)
{
    return {
        QStringLiteral("bind = , %1, exec, %2 --action dictation-press").arg(keysymName, command),
        QStringLiteral("bindr = %1, %2, exec, %3 --action dictation-release")
            .arg(hyprlandModifierOf(keysymName), keysymName, command),
    };
}

DictationKeyLayerStatus describeDictationKeyLayer(const DictationKeyLayerInputs &in)
{
    DictationKeyLayerStatus status;
    if (!in.waylandSession) {
        if (in.x11Keys) {
            status.layer = DictationKeyLayer::X11;
            status.summary = tr("Quillhaven listens for the key itself.");
        } else {
            status.summary = tr("Quillhaven can’t listen for keys on this desktop.");
        }
        return status;
    }
    if (in.portalBound) {
        status.layer = DictationKeyLayer::Portal;
        status.summary = in.portalTrigger.isEmpty()
            ? tr("Your desktop delivers the dictation key.")
            : tr("Your desktop delivers the dictation key: %1.").arg(in.portalTrigger);
        status.instruction = tr("Change it in your desktop’s keyboard shortcut settings.");
        return status;
    }
    if (in.bindingSeen) {
        status.layer = DictationKeyLayer::CompositorBinding;
        status.summary = tr("Your desktop’s key bindings start and stop dictation.");
        return status;
    }
    status.layer = in.x11Keys ? DictationKeyLayer::XWaylandOnly : DictationKeyLayer::None;
    status.summary = in.x11Keys
        ? tr("Quillhaven only hears the key while one of its own or another X11 window is in front.")
        : tr("Quillhaven can’t hear the key yet.");
    if (in.desktop == u"sway" || in.desktop == u"wlroots") {
        status.instruction = tr("Add these lines to your sway configuration, then reload it:");
        status.bindingLines = swayBindingLines(in.keysymName, in.command);
    } else if (in.desktop == u"hyprland") {
        status.instruction = tr("Add these lines to your Hyprland configuration:");
        status.bindingLines = hyprlandBindingLines(in.keysymName, in.command);
    } else if (in.desktop == u"gnome") {
        // GNOME's custom shortcuts fire on press only: the key can start and stop, never hold.
        status.gnomeShortcut = dictationToggleShortcut(in.keysymName, in.command);
        status.instruction = tr("Add a keyboard shortcut that runs the command below, here or in GNOME’s Settings. "
                                "It starts and stops dictation; holding the key to talk needs a newer GNOME.");
        status.bindingLines = {status.gnomeShortcut.command};
        status.offersGnomeShortcut = true;
    } else {
        status.instruction = tr("Bind the key in your desktop’s settings to these commands, on press and on release:");
        status.bindingLines = {QStringLiteral("%1 --action dictation-press").arg(in.command),
                               QStringLiteral("%1 --action dictation-release").arg(in.command)};
    }
    return status;
}

} // namespace qh
