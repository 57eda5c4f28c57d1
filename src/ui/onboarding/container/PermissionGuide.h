#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHAnimator.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace qh {

class ListText;

// The permissions a guide can lead the user to. On Linux none is granted per application:
// assistive technologies are switched on for the session, pasting needs XTest, and the rest
// need no grant; the guide points at the desktop's Settings where one switch exists.
enum class GuidedPermission { accessibility, pasting, screenRecording, inputMonitoring, systemAudio };

namespace GuidedPermissions {
QString instruction(GuidedPermission permission);
} // namespace GuidedPermissions

// The guide's content: the title, the permission's instruction, "Open Settings" and "Hide".
class PermissionGuidePanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 460;

    explicit PermissionGuidePanel(QWidget *parent = nullptr);
    void setPermission(GuidedPermission permission);
    QAbstractButton *openSettingsButton() const { return m_open; }
    QAbstractButton *hideButton() const { return m_hide; }
    QString instructionText() const;

Q_SIGNALS:
    void openSettingsRequested();
    void hideRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ListText *m_instruction;
    QAbstractButton *m_open;
    QAbstractButton *m_hide;
};

// A small floating panel at the bottom centre of the screen the user asked from, saying what to
// turn on in Settings while the user does it. It checks the grant each second and closes when
// it is granted (then calls onGranted), on Hide, or after ten minutes. Main thread.
class PermissionGuide final : public QObject {
    Q_OBJECT
public:
    static constexpr double lifetimeSeconds = 600;
    static constexpr int pollMs = 1000;
    static constexpr int openSettingsDelayMs = 1500;

    struct Probe {
        // Only reads the state; never asks anything of the user.
        std::function<bool(GuidedPermission)> isGranted;
        std::function<void(GuidedPermission)> openSettings;
    };

    PermissionGuide(Probe probe, const Clock &clock, QObject *parent = nullptr);
    ~PermissionGuide() override;

    // Shows the panel and, unless granted by then, opens Settings 1.5 s later; nothing at all
    // when the permission is granted already.
    void guide(GuidedPermission permission, std::optional<QPoint> origin = std::nullopt);
    // Shows the panel whether or not the permission is granted (a grant closes it within a
    // second). Again while shown: the permission changes and the panel stays where it is.
    void showPanel(GuidedPermission permission, std::optional<QPoint> origin = std::nullopt);
    void close();

    // Called once, after the guide closed itself on a grant.
    std::function<void(GuidedPermission)> onGranted;

    bool isShown() const { return m_panel != nullptr; }
    // Whether a check or the delayed opening of Settings is still to come.
    bool isWaiting() const { return m_follow.isActive() || m_openPane.isActive(); }
    GuidedPermission permission() const { return m_permission; }
    PermissionGuidePanel *panel() const { return m_panel; }
    // The panel's way in (0 to 1: opacity and the way from the asking point), while it is shown.
    QHAnimator *entrance() const { return m_entrance; }
    // Where the panel stands: centred 24 px above the bottom of the screen's free area, at
    // least 8 px from its sides.
    static QRect placement(const QRect &available, const QSize &panel);
    // Its way in from the asking point (the opacity with it), and the fade in place instead.
    static QHAnimation slideIn();
    static QHAnimation fadeIn();
    // Raises the application's first visible window and gives it the focus.
    static void bringAppForward();

private:
    // One follow step, each second: the 600 s limit on the clock, then the grant.
    void poll();
    void openPane();

    Probe m_probe;
    const Clock &m_clock;
    GuidedPermission m_permission = GuidedPermission::accessibility;
    GuidedPermission m_pendingPane = GuidedPermission::accessibility;
    QPointer<PermissionGuidePanel> m_panel;
    QPointer<QHAnimator> m_entrance;
    QTimer m_follow;
    QTimer m_openPane;
    Duration m_shownAt{};
};

} // namespace qh
