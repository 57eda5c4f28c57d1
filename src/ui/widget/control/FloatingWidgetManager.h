#pragma once

#include "core/Clock.h"
#include "ui/widget/control/FloatingWidgetDrag.h"
#include "ui/widget/control/FloatingWidgetPlatform.h"
#include "ui/widget/control/FloatingWidgetState.h"
#include "ui/widget/control/WidgetContextMenu.h"
#include "ui/widget/control/WidgetMeetingPorts.h"
#include "ui/widget/control/WidgetMouseTransparency.h"
#include "ui/widget/control/WidgetNotepadPreview.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;

namespace qh {
class AppDefaults;
class QHMenuWindow;
class DictationActivity;
class DictationStatePublisher;
class HotkeyGesturePublisher;
class SerialExecutor;
} // namespace qh

namespace qh::widget {

// What onboarding wants of the widget.
enum class WidgetOnboardingPresence { completed, practice, hidden };
QString presenceName(WidgetOnboardingPresence presence);

// The inputs of the visibility decision; `now` and `hiddenUntil` are on the boot clock, which
// keeps counting while the machine sleeps.
struct WidgetVisibilityInputs {
    bool dragging = false;
    bool dictationActive = false;
    WidgetOnboardingPresence onboarding = WidgetOnboardingPresence::completed;
    bool meeting = false; // a meeting notice or the meeting pill
    bool localNotice = false;
    bool frontmostPaused = false;
    bool alwaysShow = true;
    std::optional<Duration> hiddenUntil;
    Duration now{};
};
// First match wins: a drag or a dictation; onboarding practice (shown) or hidden; a meeting
// (even over a paused application) or a local notice (unless paused); a paused application
// hides; the always-show setting; the hidden hour.
bool decideWidgetVisibility(const WidgetVisibilityInputs &inputs);

// The widget's window: a frameless tool window that stays on top and never takes the focus. With
// a compositor it is translucent; without one the platform's bounding shape cuts it to the
// drawn shapes.
class FloatingWidgetPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 460;
    static constexpr int height = 164;
    FloatingWidgetPanel(FloatingWidgetPlatform &platform, bool translucent);
    bool isTranslucent() const { return m_translucent; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_translucent;
};

// The content shown until the widget's root view exists: the idle pill on the widget's edge,
// with the interaction surface over it.
class WidgetPlaceholderView : public QWidget {
    Q_OBJECT
public:
    WidgetPlaceholderView(FloatingWidgetState &state, bool opaque, QWidget *parent = nullptr);
    // The pill's rectangle in the panel for an edge: its centre where the drag anchors put it.
    static QRectF pillRect(qh::WidgetEdge edge);
    class WidgetInteractionView *surface() const { return m_surface; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutPill();
    FloatingWidgetState &m_state;
    bool m_opaque;
    class WidgetInteractionView *m_surface = nullptr;
};

// Owns the floating widget: its two settings, the state shared with the views, the panel, the
// one dictation activity, the visibility decision with the panel's fade, placement on the
// screen under the pointer, the reactions to screens, desktops and wake, and dragging the widget
// to another edge. Created once by the application's services. Main thread.
class FloatingWidgetManager : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FloatingWidgetManager)
public:
    static inline const QString showAtAllTimesKey = QStringLiteral("Quillhaven.ShowWidgetAtAllTimes");
    static inline const QString edgeKey = QStringLiteral("Quillhaven.WidgetEdge");
    static constexpr Duration fadeOutDuration = std::chrono::milliseconds(150);
    static constexpr Duration settleDelay = std::chrono::milliseconds(250);
    static constexpr Duration trackingInterval = std::chrono::milliseconds(125);
    static constexpr Duration dropDelay = std::chrono::milliseconds(300);
    static constexpr Duration endDelay = std::chrono::milliseconds(200);
    static constexpr Duration localNoticeDuration = std::chrono::seconds(6);
    static constexpr Duration undoHideCloseDelay = std::chrono::milliseconds(600);
    static constexpr Duration hiddenHour = std::chrono::seconds(3600);
    // How often a held button is looked at again while the input shape waits for its release.
    static constexpr Duration releaseCheckInterval = std::chrono::milliseconds(50);

    struct Dependencies {
        DictationStatePublisher *controller = nullptr;
        HotkeyGesturePublisher *hotkeys = nullptr;
        WidgetOnboardingPresence onboarding = WidgetOnboardingPresence::completed;
        AppDefaults *defaults = nullptr;
        QString domain; // the domain whose explicitly stored values are read
        Clock *clock = nullptr; // the boot clock: the hidden hour and the drag delays count through sleep
        std::shared_ptr<FloatingWidgetPlatform> platform; // none: the platform-free defaults
        // The widget's root view over the state and the dictation; none shows the placeholder.
        std::function<QWidget *(FloatingWidgetState &, DictationActivity &)> makeRootView;
        // The context menu's microphones, history and window; none: no microphones, nothing to
        // copy, the shared menu window.
        const AudioInputManager *audioInputs = nullptr;
        std::function<void(const MicrophoneChoice &)> selectMicrophone;
        std::function<bool()> canCopyLastTranscript;
        std::function<void()> copyLastTranscript;
        QHMenuWindow *menuWindow = nullptr;
    };

    explicit FloatingWidgetManager(Dependencies dependencies, QObject *parent = nullptr);
    ~FloatingWidgetManager() override;

    FloatingWidgetState &state() { return *m_state; }
    DictationActivity *dictation() const { return m_dictation; }
    FloatingWidgetPanel *panel() const { return m_panel; }
    const FloatingWidgetPlatform &platform() const { return *m_platform; }
    QWidget *contentView() const { return m_content; }

    bool isWidgetVisible() const { return m_isWidgetVisible; }
    void setWidgetVisible(bool visible);
    WidgetEdge edge() const { return m_edge; }
    void setEdge(WidgetEdge edge);
    WidgetOnboardingPresence onboardingPresence() const { return m_onboarding; }
    void setOnboardingPresence(WidgetOnboardingPresence presence);
    void setFrontmostAppPaused(bool paused);
    bool isFrontmostAppPaused() const { return m_frontmostPaused; }
    // The end of the hidden hour on the boot clock; none when not hidden.
    void setHiddenUntil(std::optional<Duration> until);
    std::optional<Duration> hiddenUntil() const { return m_hiddenUntil; }

    // The manager's own notice: shown for 6 s, its countdown held while the pointer rests on it
    // and started over when it leaves.
    void showLocalNotice(const WidgetNotification &notice);
    void scheduleLocalNoticeDismissal(Duration after);
    // Removes the local notice at once, without a visibility refresh.
    void clearLocalNotice();
    const std::optional<NoticeDismissTimer> &localNoticeTimer() const { return m_localNoticeTimer; }
    qint64 localNoticeEpoch() const { return m_localNoticeEpoch; }
    // Hides the widget for an hour (on the boot clock) and says so with an Undo.
    void hideForAnHour();

    // The meeting side: its notice and recording mirrored into the state, the closures through
    // which the views act on it. Once, at start-up.
    void bindMeetings(WidgetMeetingCoordinator *coordinator, WidgetMeetingNotepad *notepad,
                      std::function<void(const QUuid &)> openMeeting);
    WidgetNotepadPreview &notepadPreview() { return *m_notepadPreview; }

    // The context menu at a global point, built afresh.
    void showMenu(QPointF point);
    QList<QHMenuItem> makeMenuItems();

    bool shouldShowWidget() const;
    void refreshVisibility(const QString &reason);
    void updateMouseTransparency();
    const WidgetMouseTransparency &mouseTransparency() const { return m_transparency; }

    // Placement.
    void refreshPlacement(const QString &reason);
    void applyPlacement(const QString &reason);
    std::optional<FloatingWidgetPlacementSnapshot> lastAppliedPlacement() const { return m_lastPlacement; }
    bool isCursorTracking() const { return m_trackingTimer != nullptr; }
    // The machine woke or the session became active again.
    void handleWake();

    // Dragging to another edge; points in Qt's global coordinates.
    void beginDrag(QPointF point);
    void updateDrag(QPointF point);
    void dropDrag(QPointF point);
    void cancelDrag();
    FloatingWidgetDragSession *dragSession() const { return m_dragSession.get(); }
    FloatingWidgetDragOverlay *dragOverlay() const { return m_dragOverlay; }

    // Set by the composition root.
    std::function<void()> openSettings = [] {};
    std::function<void()> openHistory = [] {};
    std::function<void()> openMeetings = [] {};
    // Told when a drag starts (true) and stops (false); the hotkey manager's Escape interception.
    std::function<void(bool)> onDragActiveChanged;

Q_SIGNALS:
    void widgetVisibleChanged(bool visible);
    void edgeChanged(qh::widget::WidgetEdge edge);
    // Every visibility refresh and placement pass, with its reason (logs and tests).
    void visibilityRefreshed(const QString &reason, bool shown);
    void placementApplied(const QString &reason);

private:
    void holdLocalNotice();
    void restartLocalNotice();
    void undoHide();
    void meetingNoticeUpdate();
    void meetingRecordingUpdate();
    void previewNotepad(bool show);
    void dictationActivityChanged();
    void installStateCallbacks();
    void fadeOutPanel();
    void raiseWidgetWindows();
    void setInputShape(const std::vector<QRect> &shape);
    void applyBoundingShape();
    void updateCursorTracking();
    void cursorTick();
    FloatingWidgetPlacementMode placementMode(const FloatingWidgetScreenSnapshot &snapshot);
    void schedulePlacementModeCheck(const FloatingWidgetScreenSnapshot &snapshot);
    void endDrag();
    std::optional<FloatingWidgetScreenSnapshot> screenSnapshotAt(QPointF global, bool preferPointerScreen);

    Dependencies m_deps;
    Clock &m_clock;
    std::shared_ptr<FloatingWidgetPlatform> m_platform;
    FloatingWidgetPlacementResolver m_placementResolver;
    FloatingWidgetChromeVisibilityResolver m_chromeResolver;
    FloatingWidgetState *m_state = nullptr;
    DictationActivity *m_dictation = nullptr;
    bool m_isWidgetVisible = true;
    WidgetEdge m_edge = WidgetEdge::Bottom;
    WidgetOnboardingPresence m_onboarding = WidgetOnboardingPresence::completed;
    bool m_frontmostPaused = false;
    bool m_isDictationActive = false;
    bool m_boundingShaped = false;
    std::optional<Duration> m_hiddenUntil;
    std::shared_ptr<void> m_hideTask;
    std::optional<NoticeDismissTimer> m_localNoticeTimer;
    qint64 m_localNoticeEpoch = 0;
    std::shared_ptr<void> m_localNoticeTask;
    QPointer<WidgetMeetingCoordinator> m_meetings;
    QPointer<WidgetMeetingNotepad> m_notepad;
    std::function<void(const QUuid &)> m_openMeeting;
    std::unique_ptr<WidgetNotepadPreview> m_notepadPreview;
    QPointer<FloatingWidgetPanel> m_panel;
    QWidget *m_content = nullptr;
    WidgetMouseTransparency m_transparency;
    qint64 m_fadeGeneration = 0;
    QPointer<QPropertyAnimation> m_fade;
    // Placement.
    std::optional<std::pair<FloatingWidgetScreenSnapshot, FloatingWidgetPlacementMode>> m_modeCache;
    std::optional<FloatingWidgetPlacementSnapshot> m_lastPlacement;
    std::optional<FloatingWidgetCursorScreenIdentity> m_lastCursorScreen;
    std::shared_ptr<void> m_settledPass;
    std::shared_ptr<void> m_releaseCheck;
    class QTimer *m_trackingTimer = nullptr;
    std::unique_ptr<SerialExecutor> m_chromeExecutor;
    qint64 m_chromeCheckSerial = 0;
    // Drag.
    std::unique_ptr<FloatingWidgetDragSession> m_dragSession;
    QPointer<FloatingWidgetDragOverlay> m_dragOverlay;
    std::shared_ptr<void> m_dropTask;
    std::shared_ptr<void> m_endTask;
};

} // namespace qh::widget
