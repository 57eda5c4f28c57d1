#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QScreen;
class QTimer;

namespace qh {

class AppDefaults;
class ReachableWindow;

// The notepad's window: frameless and out of the taskbar, shown without activation, yet it takes
// the focus when clicked, since it holds editors. Dragging its background moves it, its edges
// resize it. Main thread.
class MeetingNotepadWindow final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingNotepadWindow(QWidget *parent = nullptr);

    // Marks our own panels that take typed input; the paste engine asks whether one has the
    // keyboard before it types into another application.
    static constexpr const char *keyboardTakingProperty = "quillhavenKeyboardTakingPanel";
    static bool ownPanelHasKeyboard();

Q_SIGNALS:
    void moved();
    void resized();
    void keyChanged(bool key);

protected:
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Qt::Edges edgesAt(const QPoint &position) const;
};

// The controller of the one floating notepad: builds its window on first use and keeps it,
// docks it at the right edge of its screen and notices the user moving it out, keeps it in
// front and on every desktop while pinned, and keeps its frame in the settings under the name
// its owner gives. The window is frameless: a saved frame, each show and every change of the
// screens keep its header on a screen there is, else it could not be closed or moved back.
// Main thread.
class MeetingNotepadPanel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPinned READ isPinned WRITE setPinned NOTIFY isPinnedChanged)
    Q_PROPERTY(bool isDocked READ isDocked WRITE setDocked NOTIFY isDockedChanged)
    Q_PROPERTY(qint64 focusRequest READ focusRequest NOTIFY focusRequestChanged)
    Q_PROPERTY(bool isKey READ isKey NOTIFY isKeyChanged)
public:
    // The available area of the screen a window is on (else the primary screen's); none without
    // any screen. Tests put fixed screens here.
    using AvailableArea = std::function<std::optional<QRect>(const QWidget *window)>;
    // The available areas of every screen, the primary first; the screens' own by default.
    using ScreenAreas = std::function<QList<QRect>()>;
    // Applies pinning to the native window; the desktop's EWMH layer in the application.
    using ApplyPinning = std::function<void(QWidget *window, bool pinned)>;

    MeetingNotepadPanel(bool pinned, bool docked, std::optional<QString> autosaveName, AppDefaults *defaults,
                        std::function<QWidget *()> makeContent, QObject *parent = nullptr);
    ~MeetingNotepadPanel() override;

    bool isPinned() const { return m_pinned; }
    void setPinned(bool pinned);
    bool isDocked() const { return m_docked; }
    // Moves nothing by itself: dock() and show() do.
    void setDocked(bool docked);
    qint64 focusRequest() const { return m_focusRequest; }
    bool isKey() const { return m_key; }

    // Called each time a move or resize by the user takes the docked window out of its frame.
    std::function<void()> onLeftDock = [] {};

    void setAvailableArea(AvailableArea area) { m_area = std::move(area); }
    void setScreenAreas(ScreenAreas areas);
    void setApplyPinning(ApplyPinning apply) { m_applyPinning = std::move(apply); }
    // Raises the window and asks for the keyboard (the desktop's activation request in the
    // application; Qt's activation by default).
    void setActivate(std::function<void(QWidget *)> activate) { m_activate = std::move(activate); }

    void show(bool focus);
    // Hides the window (kept for the next show); nothing before it was built.
    void orderOut();
    void dock();
    // Where the notepad is or will be shown; builds the window without showing it.
    QRect expectedFrame();
    // The window's frame and its screen's available area; none unless the window is visible.
    std::optional<std::pair<QRect, QRect>> currentFrames() const;

    // Null until first built.
    MeetingNotepadWindow *window() const { return m_window; }

Q_SIGNALS:
    void isPinnedChanged();
    void isDockedChanged();
    void focusRequestChanged();
    void isKeyChanged();

private:
    void build();
    void leaveDockCheck();
    // Docked: into the dock frame; else the frame as it stands, brought onto a screen there is
    // now with its header in reach.
    void keepInReach();
    void saveFrame();
    std::optional<QRect> restoredFrame() const;
    std::optional<QRect> areaOf(const QWidget *window) const;

    bool m_pinned;
    bool m_docked;
    qint64 m_focusRequest = 0;
    bool m_key = false;
    std::optional<QString> m_autosaveName;
    QPointer<AppDefaults> m_defaults;
    std::function<QWidget *()> m_makeContent;
    QPointer<MeetingNotepadWindow> m_window;
    bool m_placing = false;
    AvailableArea m_area;
    ScreenAreas m_screenAreas;
    ReachableWindow *m_reach = nullptr; // the window's child
    // A move that has come to rest; the window manager tells no end of a drag.
    QTimer *m_moveSettled = nullptr;
    ApplyPinning m_applyPinning;
    std::function<void(QWidget *)> m_activate;
};

} // namespace qh
