#pragma once

#include "audio/AudioInputManager.h"
#include "ui/widget/control/FloatingWidgetState.h"
#include "core/Clock.h"
#include "ui/widget/model/WidgetPresentation.h"
#include "ui/widget/views/WidgetCardTransitions.h"
#include "ui/widget/views/WidgetTooltip.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QVariantAnimation;

#include <functional>
#include <map>
#include <optional>

namespace qh {

class Clock;
class QHAnnouncer;
class DictationActivity;
class AudioMeterModel;
class WidgetAttachedNotice;
class WidgetCardContent;
class WidgetFadeRun;
class WidgetMeetingPillContent;
class WidgetMeetingTooltip;
class WidgetPillView;
class WidgetScratchpadButton;
class WidgetTooltip;
namespace widget {
class WidgetInteractionView;
}

// What the card's buttons reach beyond the widget state: the dictation controller's operations
// and the paste check. Each does nothing until the composition root sets it.
struct WidgetCardServices {
    std::function<void(const QUuid &)> undoLearnedWord = [](const QUuid &) {};
    std::function<void(const QUuid &)> undoCancel = [](const QUuid &) {};
    std::function<void(const QUuid &)> retryKeptRecording = [](const QUuid &) {};
    std::function<void(const QString &)> addLanguage = [](const QString &) {};
    std::function<void()> listenToDictation = [] {};
    std::function<void()> focusMainWindow = [] {};
    // Reads the paste check again (no desktop setting adds the X server's XTest); true when
    // Quillhaven can type now.
    std::function<bool()> allowPasting = [] { return false; };
    // Turns instant dictation on, stamps its introduction as acted on and says so.
    std::function<void()> enableInstantDictation = [] {};
    std::function<void(Duration)> finishFeedback = [](Duration) {};
    // Dismisses the feedback card if the controller still shows one.
    std::function<void()> dismissFeedback = [] {};
    std::function<void()> holdFeedback = [] {};
    std::function<void()> resumeFeedback = [] {};
    // Starts or stops a dictation (a click on the pill, the finish control); the dictation
    // key's short label.
    std::function<void()> toggleRecording = [] {};
    std::function<std::optional<QString>()> hotkeyLabel = [] { return std::optional<QString>(); };
    // The cancel control and the notice's "Cancel": ends the dictation, keeping its recording.
    std::function<void()> cancelDictation = [] {};
    // A microphone chosen during a dictation (the controller switches and may restart).
    std::function<void(const MicrophoneChoice &)> selectMicrophone = [](const MicrophoneChoice &) {};
    // A microphone chosen on a card: only the input manager's choice changes.
    std::function<void(const MicrophoneChoice &)> useMicrophone = [](const MicrophoneChoice &) {};
    // Opens the microphone menu at a global point; a row runs `chosen`.
    std::function<void(const QPoint &, std::function<void(const MicrophoneChoice &)> chosen)> openMicrophoneMenu =
        [](const QPoint &, std::function<void(const MicrophoneChoice &)>) {};
};

// The widget's one root view, for the life of the process: it derives the presentation state
// from the dictation activity, the shared widget state and its own hover and flash timers, and
// draws it: the pill in the form of the moment (idle, hover, held or buttoned recording,
// processing, success for 0.9 s, error for 0.5 s before its card, meeting), the card, and the
// recording notice attached beside the pill, each on the widget's edge of the panel. It reports
// where it takes the mouse as the state's hit regions and announces a paste. Main thread.
class FloatingWidgetView : public QWidget {
    Q_OBJECT
public:
    // `clock` runs the flash timers and the card's countdown line.
    FloatingWidgetView(widget::FloatingWidgetState &state, DictationActivity &dictation, Clock &clock,
                       QWidget *parent = nullptr);
    ~FloatingWidgetView() override;

    // The panel's size this view is laid out for.
    static constexpr int panelWidth = 460;
    static constexpr int panelHeight = 164;

    // The pill's rectangle of a given size on an edge: its group stands on the panel's side
    // toward the screen's edge and is centred along it; `groupThickness` is that of the
    // scratchpad button beside it, when it shows.
    static QRectF pillRect(QSizeF size, WidgetEdge edge, double groupThickness = 0);
    // A card's rectangle on an edge: it grows out of the pill's outer side.
    static QRectF cardRect(QSizeF size, WidgetEdge edge);
    // The attached notice's rectangle beside a pill.
    static QRectF attachedNoticeRect(QSizeF size, const QRectF &pill, WidgetEdge edge);

    WidgetPresentationInputs presentationInputs() const;
    const WidgetPresentationState &presentation() const { return m_presentation; }

    WidgetPillView *pill() const { return m_pill; }
    WidgetCardContent *card() const { return m_card; }
    WidgetAttachedNotice *attachedNotice() const { return m_notice; }
    widget::WidgetInteractionView *surface() const { return m_surface; }
    const WidgetFlashTimers &flashTimers() const { return *m_flash; }

    // Cards: where a card comes from, and what its buttons, close button and hover do there.
    enum class CardSource { meeting, local, feedback };
    CardSource cardSource(const WidgetNotification &card) const;
    void performCardAction(const WidgetNotification::Action &action);
    void closeCard(const WidgetNotification &card);
    void holdCard(const WidgetNotification &card, bool hovering);
    std::optional<NoticeTimeline> cardTimeline(const WidgetNotification &card) const;
    const WidgetCardTransitions &cardTransitions() const { return m_transitions; }
    // Ends every card animation in flight now, the fades of the body, the notice and the
    // scratchpad button with them (still pictures).
    void settleCardTransitions();
    // The card's shell as drawn now: while a card comes, goes or gives way to another its
    // outline morphs from where it stood (the pill, or the last card) over `snapSpring`, the
    // hit region (and so the window's shape without a compositor) following it; otherwise the
    // card's frame, or none without a card. Reduced motion and still pictures change at once.
    std::optional<WidgetOutlineFrame> shellOutline() const;
    bool isShellMorphing() const { return m_shellMorph.has_value(); }

    // Content on its way out: a picture of it stays painted where it stood while it fades
    // (a card's body also shrinks toward `cardBodyScale`) and is gone once the fade ends. The
    // content itself is hidden at once, so it takes no clicks and is not announced. A card's
    // body that leaves with its shell brings a picture of the shell along.
    struct LeavingContent {
        QPixmap picture;
        QRectF frame;
        QString cardId;                          // the card the body showed; empty for the notice
        std::optional<WidgetSurfaceStyle> shell; // painted while no shell of that frame shows
        double fromOpacity = 1;
        double fromScale = 1;
        double toScale = 1;
        double opacity = 1;
        double scale = 1;
    };
    const std::optional<LeavingContent> &leavingCardBody() const { return m_leavingCard; }
    const std::optional<LeavingContent> &leavingNotice() const { return m_leavingNotice; }
    const std::optional<LeavingContent> &leavingScratchpadButton() const { return m_leavingScratchpad; }
    // A card's body enters from this scale about its centre, and leaves toward it (not under
    // reduced motion, where it only fades).
    static constexpr double cardBodyScale = 0.96;
    // The scratchpad button comes from this scale about its centre and goes toward it, fading
    // (only fading under reduced motion).
    static constexpr double scratchpadButtonScale = 0.6;
    // The dimmed meeting pill's change of opacity and greyscale.
    static constexpr Duration meetingDimDuration = std::chrono::milliseconds(130);
    // How long a card stays after an action that leaves the application.
    static constexpr Duration actionCloseDelay = std::chrono::milliseconds(600);

    WidgetCardServices services;

    // The pointer rests on the pill or the scratchpad button. Entering counts at once; leaving
    // 0.1 s after the pointer left both, unless it came back first.
    static constexpr Duration hoverExitDelay = std::chrono::milliseconds(100);
    static constexpr Duration pillTooltipDelay = std::chrono::milliseconds(150);
    static constexpr Duration controlTooltipDelay = std::chrono::milliseconds(50);
    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);
    void updateHover(bool inside, WidgetTooltipTarget target = WidgetTooltipTarget::pill);
    const WidgetHoverRegions &hoverRegions() const { return m_hoverRegions; }

    // The tooltip on screen: "Dictate" with the key and, the first three times, the drag hint;
    // "Scratchpad" with its shortcut; a control's name; or the meeting pill's own bubble.
    struct Tooltip {
        QString text;
        std::optional<QString> shortcut;
        std::optional<QString> hint;
        bool isMeeting = false;
        WidgetTooltipTarget target = WidgetTooltipTarget::pill;
        bool operator==(const Tooltip &) const = default;
    };
    const std::optional<Tooltip> &tooltipContent() const { return m_tooltipContent; }
    WidgetTooltip *tooltip() const { return m_tooltip; }
    WidgetMeetingTooltip *meetingTooltip() const { return m_meetingTooltip; }
    // A bubble is drawn (not while a card or an attached notice shows).
    bool isTooltipShown() const;
    // A click on the pill: the notepad during a meeting, else starts or stops a dictation.
    void pillTapped();

    // The scratchpad button beside the idle pill, while the state offers it.
    WidgetScratchpadButton *scratchpadButton() const { return m_scratchpad; }
    bool isScratchpadButtonVisible() const;
    void scratchpadPressed();
    // The meeting pill's stop control, over the interaction surface.
    WidgetMeetingPillContent *meetingStop() const { return m_meetingStop; }
    // Whether the stop control lets the pointer through to the pill: while the notepad is in
    // front (dimmed), and while the notes are being finished (a spinner in its place).
    static bool meetingStopLetsThrough(const WidgetMeetingPillState &meeting);
    // The pill's frame in the panel, as the scratchpad toggle is told it.
    QRectF pillFrame() const;

    // The recording pill's bars follow this meter while shown; none keeps them at rest.
    void setAudioMeter(AudioMeterModel *meter);

    // Posts an announcement for assistive technologies (an alert with the text as its name,
    // Qt 6.4 having no announcement request) and reports it.
    void announce(const QString &text, int priority);

Q_SIGNALS:
    void presentationChanged();
    void announced(const QString &text, int priority);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void scheduleTooltip();
    void cancelPendingTooltip();
    void hideTooltip();
    Tooltip makeTooltip(WidgetTooltipTarget target, bool fresh);
    void setTooltip(const std::optional<Tooltip> &tooltip, bool animated);
    void placeTooltip(bool animated);
    void hoveredControlChanged(const std::optional<WidgetRecordingControlPresentation> &control);
    void clearScratchpadButtonHover();
    void showScratchpadButton(bool shown);
    void updateDragFade();
    void setMeetingPillDimmed(bool dimmed);
    void fadeOutBubble(QWidget *bubble);
    // Fades a child in (also under reduced motion; not in still pictures or off screen).
    void fadeIn(QWidget *widget, const WidgetMotionValue &motion);
    // Fades and scales a child in from `fromScale` on the view's clock (only on screen, never in
    // still pictures).
    void enter(QWidget *widget, WidgetFadeRun *run, const WidgetMotionValue &motion, double fromScale);
    // Keeps a picture of a child that goes, fading it out on the view's clock.
    void leave(std::optional<LeavingContent> &slot, WidgetFadeRun *run, QWidget *content, const QString &cardId,
               const WidgetMotionValue &motion, double toScale);
    void stepLeaving(std::optional<LeavingContent> &slot, double eased);
    bool animatesContent() const;
    void paintShell(QPainter &painter, const QRectF &frame, const WidgetSurfaceStyle &style) const;
    void applyCard();
    void morphShell(const std::optional<WidgetNotification> &next);
    WidgetOutlineFrame restingOutline(const std::optional<WidgetNotification> &card) const;
    bool reduceMotion() const;
    void finishAnimation(quint64 id);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void startFlash();
    void layoutViews();
    // The window's shape without a compositor: the outlines of what is drawn now.
    void updateOutlineShape();
    QRectF shownPillRect() const;
    WidgetSurfaceStyle cardSurfaceStyle() const;
    void followContrast();
    QString surfaceLabel() const;

    widget::FloatingWidgetState &m_state;
    DictationActivity &m_dictation;
    WidgetFlashTimers *m_flash;
    WidgetPresentationState m_presentation;
    bool m_hovering = false;
    bool m_flashPending = false;
    // The feedback whose "Allow Pasting" the fresh read refused: its card says what would mend it.
    std::optional<qint64> m_pasteRefusedSerial;
    WidgetCardTransitions m_transitions;
    bool m_cardStarted = false;
    std::optional<WidgetNotification> m_cardTarget;
    std::map<quint64, std::function<void()>> m_animations;
    quint64 m_animationSerial = 0;
    WidgetPillView *m_pill;
    QWidget *m_controlsLayer = nullptr;
    WidgetCardContent *m_card;
    WidgetAttachedNotice *m_notice;
    widget::WidgetInteractionView *m_surface;
    QHAnnouncer *m_announcer;
    Clock &m_clock;
    std::shared_ptr<void> m_hoverExitTask;
    std::shared_ptr<void> m_tooltipTask;
    std::optional<WidgetRecordingControlPresentation> m_hoveredControl;
    WidgetTooltip *m_tooltip = nullptr;
    WidgetMeetingTooltip *m_meetingTooltip = nullptr;
    std::optional<Tooltip> m_tooltipContent;
    std::optional<WidgetTooltipTarget> m_pendingTooltipTarget;
    WidgetHoverRegions m_hoverRegions;
    WidgetScratchpadButton *m_scratchpad = nullptr;
    bool m_scratchpadShown = false;
    WidgetMeetingPillContent *m_meetingStop = nullptr;
    QGraphicsOpacityEffect *m_dragFade = nullptr;
    QPointer<QVariantAnimation> m_dragFadeAnimation;
    bool m_wasDragging = false;
    bool m_meetingPillDimmed = false;
    bool m_increasedContrast = false;
    double m_meetingDimFrom = 0;
    WidgetFadeRun *m_meetingDim = nullptr;
    WidgetFadeRun *m_cardEntrance = nullptr;
    WidgetFadeRun *m_noticeEntrance = nullptr;
    WidgetFadeRun *m_cardLeave = nullptr;
    WidgetFadeRun *m_noticeLeave = nullptr;
    WidgetFadeRun *m_scratchpadEntrance = nullptr;
    WidgetFadeRun *m_scratchpadLeave = nullptr;
    std::optional<LeavingContent> m_leavingCard;
    std::optional<LeavingContent> m_leavingScratchpad;
    // The card whose outline the shell last took (none: the pill's), and the morph in flight.
    std::optional<WidgetNotification> m_shellCard;
    std::optional<WidgetOutlineMorph> m_shellMorph;
    double m_shellProgress = 0;
    WidgetFadeRun *m_shellRun = nullptr;
    std::optional<LeavingContent> m_leavingNotice;
    bool m_tooltipDrawn = false;
    std::optional<WidgetTooltipTarget> m_placedTarget;
    QPointer<QPropertyAnimation> m_bubbleFadeOut;
    QPointer<QPropertyAnimation> m_bubbleSlide;
};

} // namespace qh
