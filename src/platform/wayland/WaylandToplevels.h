#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qh::wayland {

// The compositor's list of toplevel windows (zwlr_foreign_toplevel_manager_v1: sway, Hyprland,
// niri, KDE's wlroots-style list): which window is active and its application id. What tells a
// terminal without AT-SPI (foot, Alacritty, kitty) from any other Wayland client. No process id:
// the protocol has none. A connection of its own, served on the main thread.
class WaylandToplevels final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WaylandToplevels)
public:
    explicit WaylandToplevels(QObject *parent = nullptr);
    ~WaylandToplevels() override;

    bool isAvailable() const;
    // The application id of the active toplevel, none when none is active or it has no id.
    std::optional<QString> activeApplicationId() const;
    // The application id of every toplevel that has one, in no particular order.
    QStringList applicationIds() const;

    struct Private;

private:
    std::unique_ptr<Private> const d;
};

} // namespace qh::wayland
