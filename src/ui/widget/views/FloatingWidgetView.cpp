#include "ui/widget/views/FloatingWidgetView.h"

#include "core/BackgroundPool.h"
#include "core/FreedMemory.h"
#include "shell/DictationActivity.h"
#include "shell/DictationState.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHTimingCurve.h"
#include "ui/widget/control/WidgetInteraction.h"
#include "ui/widget/views/WidgetAttachedNotice.h"
#include "ui/widget/views/WidgetCardContent.h"
#include "ui/widget/views/WidgetContentEffect.h"
#include "ui/widget/views/WidgetMeetingPill.h"
#include "ui/widget/views/WidgetPillViews.h"
#include "ui/widget/views/WidgetScratchpadButton.h"
#include "ui/widget/views/WidgetShapes.h"
#include "ui/widget/views/WidgetTooltip.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QPropertyAnimation>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace qh {

namespace {

constexpr double noticeGap = 6;

// The pill group stands on the widget's edge of the panel, 14 from the bottom or 6 from the
// side, so every form grows away from the screen's edge; along it the group is centred.
constexpr double bottomInset = 14;
constexpr double sideInset = 6;

QRectF insidePanel(QRectF r)
{
    using P = FloatingWidgetView;
    r.moveLeft(std::clamp(r.left(), 0.0, std::max(0.0, P::panelWidth - r.width())));
    r.moveTop(std::clamp(r.top(), 0.0, std::max(0.0, P::panelHeight - r.height())));
    return r;
}

} // namespace

FloatingWidgetView::FloatingWidgetView(widget::FloatingWidgetState &state, DictationActivity &dictation, Clock &clock,
                                       QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_dictation(dictation)
    , m_flash(new WidgetFlashTimers(clock, this))
    , m_pill(new WidgetPillView(this, clock))
    , m_card(new WidgetCardContent(clock, this))
    , m_notice(new WidgetAttachedNotice(this))
    , m_surface(new widget::WidgetInteractionView(this))
    , m_announcer(new QHAnnouncer(this))
    , m_clock(clock)
    , m_tooltip(new WidgetTooltip(this))
    , m_meetingTooltip(new WidgetMeetingTooltip(this))
    , m_scratchpad(new WidgetScratchpadButton(this))
    , m_meetingStop(new WidgetMeetingPillContent(this, clock))
    , m_meetingDim(new WidgetFadeRun(this, clock))
    , m_cardEntrance(new WidgetFadeRun(this, clock))
    , m_noticeEntrance(new WidgetFadeRun(this, clock))
    , m_cardLeave(new WidgetFadeRun(this, clock))
    , m_noticeLeave(new WidgetFadeRun(this, clock))
    , m_scratchpadEntrance(new WidgetFadeRun(this, clock))
    , m_scratchpadLeave(new WidgetFadeRun(this, clock))
    , m_shellRun(new WidgetFadeRun(this, clock))
{
    // The shell's morph moves the outline, repaints where it was and is, and moves the hit
    // region with it; at its end the pill takes over from a shell that shrank into it.
    connect(m_shellRun, &WidgetFadeRun::progressed, this, [this](double eased) {
        if (!m_shellMorph)
            return;
        const QRectF before = m_shellMorph->at(m_shellProgress).rect;
        m_shellProgress = eased;
        const QRectF now = m_shellMorph->at(eased).rect;
        layoutViews();
        // The shadow hangs 3 px below; a pixel around for the antialiased edge.
        update(before.united(now).adjusted(-2, -2, 2, 5).toAlignedRect());
    });
    connect(m_shellRun, &WidgetFadeRun::finished, this, [this] {
        m_shellMorph.reset();
        m_pill->setVisible(!m_transitions.shownCard());
        layoutViews();
        update();
    });
    // Leaving content is painted by this view from its picture until its fade ends.
    connect(m_cardLeave, &WidgetFadeRun::progressed, this, [this](double eased) { stepLeaving(m_leavingCard, eased); });
    connect(m_cardLeave, &WidgetFadeRun::finished, this, [this] {
        m_leavingCard.reset();
        updateOutlineShape();
        update();
        // The card's picture, shadow and text went: the heap's pages they freed, and those of
        // the session before them, go back (a megabyte after a session).
        backgroundPool().start([] { returnMemoryAfterUse(); });
    });
    connect(m_noticeLeave, &WidgetFadeRun::progressed, this, [this](double eased) { stepLeaving(m_leavingNotice, eased); });
    connect(m_noticeLeave, &WidgetFadeRun::finished, this, [this] {
        m_leavingNotice.reset();
        updateOutlineShape();
        update();
    });
    connect(m_scratchpadLeave, &WidgetFadeRun::progressed, this,
            [this](double eased) { stepLeaving(m_leavingScratchpad, eased); });
    connect(m_scratchpadLeave, &WidgetFadeRun::finished, this, [this] {
        m_leavingScratchpad.reset();
        layoutViews();
        update();
    });
    // The meeting pill stands back (or comes forward) in opacity and colour together.
    connect(m_meetingDim, &WidgetFadeRun::progressed, this, [this](double eased) {
        auto *effect = qobject_cast<WidgetContentEffect *>(m_pill->graphicsEffect());
        if (!effect)
            return;
        const double to = m_meetingPillDimmed ? 1 : 0;
        const double amount = m_meetingDimFrom + (to - m_meetingDimFrom) * eased;
        effect->setOpacity(1 - 0.5 * amount);
        effect->setGreyscale(amount);
    });
    connect(m_meetingDim, &WidgetFadeRun::finished, this, [this] {
        // Drawn directly again once back at full opacity and colour.
        if (!m_meetingPillDimmed)
            m_pill->setGraphicsEffect(nullptr);
    });
    m_tooltip->hide();
    m_tooltip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_meetingTooltip->hide();
    m_meetingTooltip->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A bubble says what its target's name already says: no element of a reader's tree.
    qhLeaveOutOfAccessibleTree(m_tooltip);
    qhLeaveOutOfAccessibleTree(m_meetingTooltip);
    m_scratchpad->hide();
    m_scratchpad->onHover = [this](bool inside) { updateHover(inside, WidgetTooltipTarget::scratchpadButton); };
    connect(m_scratchpad, &QAbstractButton::clicked, this, &FloatingWidgetView::scratchpadPressed);
    // The meeting pill's stop control lies over the surface, cut to its button; the wave under
    // it is the pill's.
    m_meetingStop->hide();
    m_pill->setMeetingStopLifted(true);
    m_meetingStop->setLevelSource([] { return -160.0f; });
    m_meetingStop->onStop = [this] { m_state.stopMeeting(); };
    // The control lies over the surface, so crossing onto it leaves the surface: it counts as
    // being over the pill, or the pill would lose its hover (and the notepad preview) while the
    // pointer rests on its stop. The hover comes first on entering, so the control's bubble is
    // scheduled after the pill's, and last on leaving. The control's bubble follows its circle,
    // which alone takes clicks; the corners of its square are the pill's.
    m_meetingStop->onStopCover = [this](bool over) { updateHover(over); };
    m_meetingStop->onStopHover = [this](bool inside) {
        hoveredControlChanged(inside ? std::optional(WidgetRecordingControlPresentation::stopNotes()) : std::nullopt);
    };
    setObjectName(QStringLiteral("FloatingWidgetView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(panelWidth, panelHeight);

    // The surface lies over the pill and takes its presses, drags and menu; the recording
    // controls lie over the surface (moved out of the pill for that) so their clicks reach them.
    m_pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_controlsLayer = m_pill->recordingControls();
    m_controlsLayer->setParent(this);
    m_surface->raise();
    m_meetingStop->raise();
    m_controlsLayer->raise();
    m_scratchpad->raise();
    m_card->hide();
    m_notice->hide();
    m_announcer->setObjectName(QStringLiteral("FloatingWidgetAnnouncer"));

    // The hover form is the view's own; everything else the surface reports goes to the manager.
    widget::WidgetInteractionHandlers handlers = state.interaction;
    handlers.onHover = [this](bool hovering) {
        updateHover(hovering);
        m_state.interaction.onHover(hovering);
    };
    handlers.onClick = [this] {
        pillTapped();
        m_state.interaction.onClick();
    };
    handlers.onDragBegan = [this](QPointF p) { m_state.interaction.onDragBegan(p); };
    handlers.onDragMoved = [this](QPointF p) { m_state.interaction.onDragMoved(p); };
    handlers.onDrop = [this](QPointF p) { m_state.interaction.onDrop(p); };
    handlers.showMenu = [this](QPointF p) { m_state.interaction.showMenu(p); };
    handlers.onMove = [this](widget::WidgetEdge e) { m_state.interaction.onMove(e); };
    handlers.onDragCancelled = [this] { m_state.interaction.onDragCancelled(); };
    m_surface->setHandlers(std::move(handlers));

    const auto refreshLater = [this] { refresh(); };
    connect(&dictation, &DictationActivity::phaseChanged, this, refreshLater);
    connect(&dictation, &DictationActivity::deliveryStateChanged, this, [this] {
        startFlash();
        refresh();
    });
    connect(&dictation, &DictationActivity::recordingNoticeChanged, this, refreshLater);
    connect(&dictation, &DictationActivity::processingNoticeChanged, this, refreshLater);
    connect(&dictation, &DictationActivity::feedbackTimelineChanged, this, refreshLater);
    connect(&dictation, &DictationActivity::recordingHeldByHotkeyChanged, this, refreshLater);
    // The activity numbers a feedback before it stores it: the flash starts once the delivery
    // state has followed, or on the next turn when the same feedback came again.
    connect(&dictation, &DictationActivity::feedbackSerialChanged, this, [this] {
        m_flashPending = true;
        QMetaObject::invokeMethod(this, [this] {
            startFlash();
            refresh();
        }, Qt::QueuedConnection);
    });
    connect(m_flash, &WidgetFlashTimers::finishedSerialsChanged, this, refreshLater);
    connect(m_flash, &WidgetFlashTimers::successAnnounced, this,
            [this](const QString &text) { announce(text, WidgetNotification::priorityMedium); });
    connect(&state, &widget::FloatingWidgetState::edgeChanged, this, refreshLater);
    connect(&state, &widget::FloatingWidgetState::localNoticeChanged, this, refreshLater);
    connect(&state, &widget::FloatingWidgetState::localTimelineChanged, this, refreshLater);
    connect(&state, &widget::FloatingWidgetState::meetingNoticeChanged, this, refreshLater);
    connect(&state, &widget::FloatingWidgetState::meetingTimelineChanged, this, refreshLater);
    connect(&state, &widget::FloatingWidgetState::meetingPillChanged, this, refreshLater);
    connect(&state, &widget::FloatingWidgetState::showsScratchpadButtonChanged, this, refreshLater);
    connect(&state, &widget::FloatingWidgetState::menuOpenChanged, this, refreshLater);
    connect(&state, &widget::FloatingWidgetState::draggingChanged, this, [this] {
        updateDragFade();
        refresh();
    });
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, &FloatingWidgetView::followContrast);
    followContrast();
    m_pill->setMeetingLevelSource([this] { return m_state.meetingLevel(); });
    // The pill's morph moves its frame, the surface and the hit regions with it.
    connect(m_pill, &WidgetPillView::shownSizeChanged, this, [this] {
        layoutViews();
        placeTooltip(false);
    });

    // Cards: their animations end on timers of their motion's length (or all at once), their
    // buttons run their actions, the pointer resting on one holds its countdown.
    m_transitions.animate = [this](const WidgetMotionValue &motion, std::function<void()> done) {
        const quint64 id = ++m_animationSerial;
        m_animations.emplace(id, std::move(done));
        QTimer::singleShot(motion.duration, this, [this, id] { finishAnimation(id); });
    };
    m_transitions.announce = [this](const WidgetNotification &card) {
        announce(card.announcementText(), card.announcementPriority);
    };
    m_transitions.onChange = [this] { applyCard(); };
    m_card->onAction = [this] {
        const auto card = m_transitions.shownCard();
        if (!card)
            return;
        if (card->action)
            performCardAction(*card->action);
        if (card->actionConfirmation)
            announce(*card->actionConfirmation, WidgetNotification::priorityMedium);
    };
    m_card->onSecondaryAction = [this] {
        const auto card = m_transitions.shownCard();
        if (card && card->secondaryAction)
            performCardAction(*card->secondaryAction);
    };
    m_card->onClose = [this] {
        if (const auto card = m_transitions.shownCard())
            closeCard(*card);
    };
    m_card->installEventFilter(this);
    // A bubble comes, slides and goes on its own timers: the shape follows it.
    m_tooltip->installEventFilter(this);
    m_meetingTooltip->installEventFilter(this);
    m_pill->recordingControls()->onHover = [this](const std::optional<WidgetRecordingControlPresentation> &control) {
        hoveredControlChanged(control);
    };
    // The hands-free pill's controls and the attached notice's accessory reach the controller.
    m_pill->recordingControls()->onCancel = [this] { services.cancelDictation(); };
    m_pill->recordingControls()->onFinish = [this] { services.toggleRecording(); };
    m_notice->onCancel = [this] { services.cancelDictation(); };
    m_notice->onSelect = [this](MicrophoneChoice choice) { services.selectMicrophone(choice); };
    m_notice->onOpenMicrophoneMenu = [this](const QPoint &at) {
        services.openMicrophoneMenu(at, [self = QPointer(this)](const MicrophoneChoice &choice) {
            if (self)
                self->services.selectMicrophone(choice);
        });
    };
    // On a card the choice only changes the input; the card closes shortly after.
    m_card->setMicrophoneMenu([this](const QPoint &at) {
        services.openMicrophoneMenu(at, [self = QPointer(this)](const MicrophoneChoice &choice) {
            if (!self)
                return;
            self->services.useMicrophone(choice);
            self->services.finishFeedback(actionCloseDelay);
        });
    });
    refresh();
}

void FloatingWidgetView::updateHover(bool inside, WidgetTooltipTarget target)
{
    if (target == WidgetTooltipTarget::scratchpadButton)
        m_hoverRegions.overScratchpadButton = inside;
    else
        m_hoverRegions.overPill = inside;
    m_hoverExitTask.reset();
    if (m_hoverRegions.overPill || m_hoverRegions.overScratchpadButton) {
        setHovering(true);
        scheduleTooltip();
        if (m_presentation.kind == WidgetPresentationState::Kind::meeting)
            m_state.previewNotepad(true);
        return;
    }
    m_hoverExitTask = m_clock.callAfter(hoverExitDelay, this, [this] {
        m_hoverExitTask.reset();
        setHovering(false);
        hideTooltip();
        m_state.previewNotepad(false);
    });
}

bool FloatingWidgetView::isTooltipShown() const { return m_tooltipDrawn; }

void FloatingWidgetView::cancelPendingTooltip()
{
    m_tooltipTask.reset();
    m_pendingTooltipTarget.reset();
}

void FloatingWidgetView::scheduleTooltip()
{
    const WidgetTooltipTarget target = m_hoverRegions.overScratchpadButton ? WidgetTooltipTarget::scratchpadButton
                                                                           : WidgetTooltipTarget::pill;
    if (m_tooltipContent && m_tooltipContent->target == target) {
        cancelPendingTooltip();
        return;
    }
    if (m_tooltipTask && m_pendingTooltipTarget == target)
        return; // the pending one stands
    cancelPendingTooltip();
    const Duration delay = m_tooltipContent || target == WidgetTooltipTarget::scratchpadButton ? controlTooltipDelay
                                                                                                : pillTooltipDelay;
    m_pendingTooltipTarget = target;
    m_tooltipTask = m_clock.callAfter(delay, this, [this, target] {
        m_tooltipTask.reset();
        m_pendingTooltipTarget.reset();
        using Kind = WidgetPresentationState::Kind;
        const bool hoverForm = m_presentation.kind == Kind::idleHover
            || (m_presentation.kind == Kind::meeting && m_presentation.isHovering);
        if (!m_hovering || !hoverForm)
            return;
        if (m_hoverRegions.overScratchpadButton != (target == WidgetTooltipTarget::scratchpadButton))
            return;
        const bool fresh = !m_tooltipContent;
        // A bubble already on screen changes its content in place.
        setTooltip(makeTooltip(target, fresh), fresh);
    });
}

FloatingWidgetView::Tooltip FloatingWidgetView::makeTooltip(WidgetTooltipTarget target, bool fresh)
{
    Tooltip tooltip;
    tooltip.target = target;
    if (target == WidgetTooltipTarget::scratchpadButton) {
        tooltip.text = tr("Scratchpad");
        tooltip.shortcut = m_state.scratchpadShortcutLabel();
        return tooltip;
    }
    if (m_presentation.kind == WidgetPresentationState::Kind::meeting) {
        tooltip.isMeeting = true;
        return tooltip;
    }
    tooltip.text = tr("Dictate");
    tooltip.shortcut = services.hotkeyLabel();
    if (fresh && m_state.dragHintsRemaining > 0) {
        --m_state.dragHintsRemaining;
        tooltip.hint = tr("Drag to move it");
    }
    return tooltip;
}

void FloatingWidgetView::setTooltip(const std::optional<Tooltip> &tooltip, bool animated)
{
    const bool wasShown = m_tooltipContent.has_value();
    m_tooltipContent = tooltip;
    placeTooltip(animated && !wasShown);
}

// Where the bubble points: 4 px beside its target, away from the screen's edge; drawn only
// while no card and no attached notice show, and faded in when it appears.
void FloatingWidgetView::placeTooltip(bool animated)
{
    QRectF target;
    if (m_tooltipContent) {
        if (m_tooltipContent->target == WidgetTooltipTarget::scratchpadButton)
            target = m_scratchpadShown ? QRectF(m_scratchpad->geometry()) : QRectF();
        else
            target = QRectF(m_pill->geometry());
    }
    const bool meetingBubble = m_tooltipContent && m_tooltipContent->isMeeting
        && m_presentation.kind == WidgetPresentationState::Kind::meeting && m_presentation.meeting;
    const bool drawn = m_tooltipContent && !target.isEmpty() && !m_transitions.shownCard() && m_notice->isHidden();
    QWidget *bubble = meetingBubble ? static_cast<QWidget *>(m_meetingTooltip) : m_tooltip;
    QWidget *other = meetingBubble ? static_cast<QWidget *>(m_tooltip) : m_meetingTooltip;
    other->hide();
    m_tooltipDrawn = drawn;
    if (!drawn) {
        fadeOutBubble(bubble);
        return;
    }
    if (m_bubbleFadeOut) {
        // Called back while leaving: it stays.
        m_bubbleFadeOut->stop();
        bubble->setGraphicsEffect(nullptr);
    }
    if (meetingBubble)
        m_meetingTooltip->setState(*m_presentation.meeting);
    else
        m_tooltip->setContent(m_tooltipContent->text, m_tooltipContent->shortcut, m_tooltipContent->hint);
    bubble->resize(bubble->sizeHint());
    const QSizeF size(bubble->size());
    QRectF r(QPointF(), size);
    switch (m_state.edge()) {
    case WidgetEdge::bottom: r.moveCenter(QPointF(target.center().x(), 0)); r.moveBottom(target.top() - 4); break;
    case WidgetEdge::left: r.moveCenter(QPointF(0, target.center().y())); r.moveLeft(target.right() + 4); break;
    case WidgetEdge::right: r.moveCenter(QPointF(0, target.center().y())); r.moveRight(target.left() - 4); break;
    }
    r = insidePanel(r);
    const bool wasHidden = bubble->isHidden();
    const QPoint position = r.topLeft().toPoint();
    // A bubble that stays while its target changes slides over (0.18 s).
    const bool slides = !wasHidden && m_placedTarget && *m_placedTarget != m_tooltipContent->target && position != bubble->pos()
        && !reduceMotion() && isVisible();
    m_placedTarget = m_tooltipContent->target;
    if (m_bubbleSlide)
        m_bubbleSlide->stop();
    if (slides) {
        auto *slide = new QPropertyAnimation(bubble, "pos", bubble);
        const WidgetMotionValue &motion = WidgetMotion::slowEase();
        slide->setDuration(int(motion.duration.count()));
        slide->setEasingCurve(motion.curve);
        slide->setEndValue(position);
        m_bubbleSlide = slide;
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        bubble->move(position);
    }
    bubble->show();
    bubble->raise();
    if (wasHidden && animated)
        fadeIn(bubble, WidgetMotion::ease());
}

// The bubble leaves with a fade (0.12 s), also under reduced motion (a fade moves nothing);
// in still pictures or off screen it goes at once.
void FloatingWidgetView::fadeOutBubble(QWidget *bubble)
{
    m_placedTarget.reset();
    if (bubble->isHidden() || m_bubbleFadeOut)
        return;
    if (env::value(this, qhStaticRendering) || !isVisible()) {
        bubble->hide();
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(bubble);
    bubble->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", bubble);
    const WidgetMotionValue &motion = WidgetMotion::ease();
    fade->setDuration(int(motion.duration.count()));
    fade->setEasingCurve(motion.curve);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, bubble, [this, bubble] {
        if (!m_tooltipDrawn)
            bubble->hide();
        bubble->setGraphicsEffect(nullptr);
    });
    m_bubbleFadeOut = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void FloatingWidgetView::fadeIn(QWidget *widget, const WidgetMotionValue &motion)
{
    if (env::value(this, qhStaticRendering) || !isVisible())
        return;
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setDuration(int(motion.duration.count()));
    fade->setEasingCurve(motion.curve);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The effect goes once the widget stands, so it is drawn directly again.
    connect(fade, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void FloatingWidgetView::hideTooltip()
{
    cancelPendingTooltip();
    // While a recording control is hovered its name stays.
    if (m_tooltipContent && !m_hoveredControl)
        setTooltip(std::nullopt, true);
}

void FloatingWidgetView::hoveredControlChanged(const std::optional<WidgetRecordingControlPresentation> &control)
{
    m_hoveredControl = control;
    cancelPendingTooltip();
    if (control) {
        m_tooltipTask = m_clock.callAfter(controlTooltipDelay, this, [this, captured = *control] {
            m_tooltipTask.reset();
            if (m_hoveredControl == captured)
                setTooltip(Tooltip{captured.tooltip, std::nullopt, std::nullopt, false, WidgetTooltipTarget::pill}, true);
        });
        return;
    }
    setTooltip(std::nullopt, true);
    // The meeting pill's own bubble comes back after its stop control.
    if (m_hovering && m_presentation.kind == WidgetPresentationState::Kind::meeting)
        scheduleTooltip();
}

void FloatingWidgetView::clearScratchpadButtonHover()
{
    m_hoverRegions.overScratchpadButton = false;
    const bool shownForButton = m_tooltipContent && m_tooltipContent->target == WidgetTooltipTarget::scratchpadButton;
    if (shownForButton || m_pendingTooltipTarget == WidgetTooltipTarget::scratchpadButton) {
        cancelPendingTooltip();
        if (shownForButton) {
            setTooltip(std::nullopt, false);
            // Gone at once, without the leaving fade.
            if (m_bubbleFadeOut)
                m_bubbleFadeOut->stop();
            m_tooltip->setGraphicsEffect(nullptr);
            m_tooltip->hide();
        }
    }
}

// The button comes growing from 0.6 and fading in, and goes the same way back (quick ease); a
// picture of it stays while it goes, so it takes no click on its way out.
void FloatingWidgetView::showScratchpadButton(bool shown)
{
    if (shown == m_scratchpadShown)
        return;
    m_scratchpadShown = shown;
    const double scale = reduceMotion() ? 1 : scratchpadButtonScale;
    if (shown) {
        // Back before its picture faded: the button itself takes its place.
        m_scratchpadLeave->finish();
        m_scratchpad->show();
        enter(m_scratchpad, m_scratchpadEntrance, WidgetMotion::quickEase(), scale);
        return;
    }
    leave(m_leavingScratchpad, m_scratchpadLeave, m_scratchpad, {}, WidgetMotion::quickEase(), scale);
    m_scratchpad->hide();
    clearScratchpadButtonHover();
}

bool FloatingWidgetView::isScratchpadButtonVisible() const
{
    using Kind = WidgetPresentationState::Kind;
    if (!m_state.showsScratchpadButton() || m_transitions.shownCard() || m_presentation.kind == Kind::meeting
        || m_state.isDragging())
        return false;
    return m_presentation.kind == Kind::idleHover || (m_presentation.kind == Kind::idle && m_state.isMenuOpen());
}

bool FloatingWidgetView::meetingStopLetsThrough(const WidgetMeetingPillState &meeting)
{
    return meeting.isNotepadInFront || meeting.phase == WidgetMeetingPillState::Phase::finishing;
}

void FloatingWidgetView::scratchpadPressed()
{
    cancelPendingTooltip();
    setTooltip(std::nullopt, true);
    m_state.toggleScratchpad(pillFrame());
}

QRectF FloatingWidgetView::pillFrame() const { return QRectF(m_pill->geometry()); }

void FloatingWidgetView::pillTapped()
{
    hideTooltip();
    if (m_presentation.kind == WidgetPresentationState::Kind::meeting) {
        m_state.previewNotepad(false);
        m_state.showNotepad();
        return;
    }
    services.toggleRecording();
}

void FloatingWidgetView::setAudioMeter(AudioMeterModel *meter)
{
    m_pill->setAudioMeter(meter);
}

// With the notepad in front the meeting pill stands back: greyscale and half opacity, changing
// together over 0.13 s (ease-out), reduced motion or not (nothing moves); at once off screen.
void FloatingWidgetView::setMeetingPillDimmed(bool dimmed)
{
    if (dimmed == m_meetingPillDimmed)
        return;
    m_meetingPillDimmed = dimmed;
    auto *effect = qobject_cast<WidgetContentEffect *>(m_pill->graphicsEffect());
    if (!effect) {
        effect = new WidgetContentEffect(m_pill);
        m_pill->setGraphicsEffect(effect);
    }
    m_meetingDimFrom = effect->greyscale();
    if (!animatesContent()) {
        m_meetingDim->finish();
        if (dimmed) {
            effect->setOpacity(0.5);
            effect->setGreyscale(1);
        } else {
            m_pill->setGraphicsEffect(nullptr);
        }
        return;
    }
    static const WidgetMotionValue motion{easingCurve(QHMotion::easeOut),
                                          std::chrono::duration_cast<std::chrono::milliseconds>(meetingDimDuration)};
    m_meetingDim->start(motion);
}

void FloatingWidgetView::updateDragFade()
{
    // The whole content fades out while the widget is dragged and back when it lands.
    const bool dragging = m_state.isDragging();
    if (dragging == m_wasDragging)
        return;
    m_wasDragging = dragging;
    if (!m_dragFade) {
        m_dragFade = new QGraphicsOpacityEffect(this);
        m_dragFade->setOpacity(1);
        setGraphicsEffect(m_dragFade);
    }
    if (m_dragFadeAnimation)
        m_dragFadeAnimation->stop();
    auto *fade = new QPropertyAnimation(m_dragFade, "opacity", this);
    // A fade moves nothing: it stays under reduced motion.
    fade->setDuration(200);
    fade->setEasingCurve(easingCurve(QHMotion::easeOut));
    fade->setEndValue(dragging ? 0.0 : 1.0);
    if (!dragging) {
        connect(fade, &QPropertyAnimation::finished, this, [this] {
            // Drawn directly again once fully back.
            if (!m_state.isDragging()) {
                setGraphicsEffect(nullptr);
                m_dragFade = nullptr;
            }
        });
    }
    m_dragFadeAnimation = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

bool FloatingWidgetView::eventFilter(QObject *watched, QEvent *event)
{
    // Shown or hidden among its siblings, also while the panel itself is off screen (a bubble
    // placed then is in the shape the panel comes back with).
    if ((watched == m_tooltip || watched == m_meetingTooltip)
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::ShowToParent
            || event->type() == QEvent::HideToParent))
        updateOutlineShape();
    if (watched == m_card && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        if (const auto card = m_transitions.shownCard())
            holdCard(*card, event->type() == QEvent::Enter);
    }
    return QWidget::eventFilter(watched, event);
}

bool FloatingWidgetView::reduceMotion() const { return env::value(this, qhReduceMotion); }

void FloatingWidgetView::finishAnimation(quint64 id)
{
    const auto it = m_animations.find(id);
    if (it == m_animations.end())
        return;
    auto done = std::move(it->second);
    m_animations.erase(it);
    done();
}

void FloatingWidgetView::settleCardTransitions()
{
    while (!m_animations.empty())
        finishAnimation(m_animations.begin()->first);
    for (WidgetFadeRun *run : {m_shellRun, m_cardEntrance, m_noticeEntrance, m_cardLeave, m_noticeLeave,
                               m_scratchpadEntrance, m_scratchpadLeave})
        run->finish();
}

FloatingWidgetView::CardSource FloatingWidgetView::cardSource(const WidgetNotification &card) const
{
    if (m_state.meetingNotice() && m_state.meetingNotice()->id == card.id)
        return CardSource::meeting;
    if (m_state.localNotice() && m_state.localNotice()->id == card.id)
        return CardSource::local;
    return CardSource::feedback;
}

std::optional<NoticeTimeline> FloatingWidgetView::cardTimeline(const WidgetNotification &card) const
{
    switch (cardSource(card)) {
    case CardSource::meeting: return m_state.meetingTimeline();
    case CardSource::local: return m_state.localTimeline();
    case CardSource::feedback: break;
    }
    return m_dictation.feedbackTimeline();
}

void FloatingWidgetView::performCardAction(const WidgetNotification::Action &action)
{
    using K = WidgetNotification::Action::Kind;
    switch (action.kind) {
    case K::undoLearnedWord: services.undoLearnedWord(action.id); break;
    case K::undoCancel: services.undoCancel(action.id); break;
    case K::retryRecording: services.retryKeptRecording(action.id); break;
    case K::addLanguage: services.addLanguage(action.languageCode); break;
    case K::meeting:
        if (action.meeting)
            m_state.performMeetingAction(*action.meeting);
        break;
    case K::listenToDictation: services.listenToDictation(); break;
    case K::undoHide: m_state.undoHide(); break;
    case K::allowPasting:
        // Able to type now, the card has done its work. Still refused, it stays and says what
        // would let Quillhaven type: no desktop panel grants the X server's XTest.
        if (services.allowPasting()) {
            services.finishFeedback(actionCloseDelay);
        } else {
            m_pasteRefusedSerial = m_dictation.feedbackSerial();
            refresh();
            announce(WidgetNotification::pasteRefusedBody(), WidgetNotification::priorityHigh);
        }
        break;
    case K::openMainWindow:
        services.focusMainWindow();
        services.finishFeedback(actionCloseDelay);
        break;
    case K::openHome:
        m_state.openHome();
        services.finishFeedback(actionCloseDelay);
        break;
    case K::openMeetings:
        m_state.openMeetings();
        services.finishFeedback(actionCloseDelay);
        break;
    case K::enableInstantDictation:
        services.enableInstantDictation();
        services.finishFeedback(actionCloseDelay);
        break;
    }
}

void FloatingWidgetView::closeCard(const WidgetNotification &card)
{
    switch (cardSource(card)) {
    case CardSource::meeting:
        // A meeting notice closes only through the meeting side.
        if (card.closeAction && card.closeAction->kind == WidgetNotification::Action::Kind::meeting && card.closeAction->meeting)
            m_state.performMeetingAction(*card.closeAction->meeting);
        else
            m_state.performMeetingAction(meetings::MeetingNoticeAction{});
        return;
    case CardSource::local:
        if (card.closeAction)
            performCardAction(*card.closeAction);
        m_state.dismissLocalNotice();
        return;
    case CardSource::feedback:
        if (card.closeAction)
            performCardAction(*card.closeAction);
        if (m_dictation.deliveryState().kind == DeliveryState::Kind::Feedback)
            services.dismissFeedback();
        return;
    }
}

void FloatingWidgetView::holdCard(const WidgetNotification &card, bool hovering)
{
    switch (cardSource(card)) {
    case CardSource::meeting: m_state.holdMeetingNotice(hovering); return;
    case CardSource::local:
        if (hovering)
            m_state.holdLocalNotice();
        else
            m_state.restartLocalNotice();
        return;
    case CardSource::feedback:
        if (hovering)
            services.holdFeedback();
        else
            services.resumeFeedback();
        return;
    }
}

FloatingWidgetView::~FloatingWidgetView() = default;

QRectF FloatingWidgetView::pillRect(QSizeF size, WidgetEdge edge, double groupThickness)
{
    // Across the edge the pill is centred in its group, as thick as its thickest member.
    const double thickness = edge == WidgetEdge::bottom ? size.height() : size.width();
    const double half = std::max(thickness, groupThickness) / 2;
    QPointF centre;
    switch (edge) {
    case WidgetEdge::left: centre = {sideInset + half, panelHeight / 2.0}; break;
    case WidgetEdge::right: centre = {panelWidth - sideInset - half, panelHeight / 2.0}; break;
    case WidgetEdge::bottom: centre = {panelWidth / 2.0, panelHeight - bottomInset - half}; break;
    }
    QRectF r(QPointF(), size);
    r.moveCenter(centre);
    return r;
}

QRectF FloatingWidgetView::shownPillRect() const
{
    return pillRect(m_pill->shownSize(), m_state.edge(), m_scratchpadShown ? WidgetScratchpadButton::side : 0);
}

QRectF FloatingWidgetView::cardRect(QSizeF size, WidgetEdge edge)
{
    // The card keeps the idle pill's outer side: its bottom on the bottom edge, its left or
    // right side on the side edges.
    const QRectF idle = pillRect(FloatingWidgetMetrics::size(FloatingWidgetMetrics::PillKind::idle, edge), edge);
    QRectF r(QPointF(), size);
    r.moveCenter(idle.center());
    switch (edge) {
    case WidgetEdge::left: r.moveLeft(idle.left()); break;
    case WidgetEdge::right: r.moveRight(idle.right()); break;
    case WidgetEdge::bottom: r.moveBottom(idle.bottom()); break;
    }
    return insidePanel(r);
}

QRectF FloatingWidgetView::attachedNoticeRect(QSizeF size, const QRectF &pill, WidgetEdge edge)
{
    QRectF r(QPointF(), size);
    r.moveCenter(pill.center());
    switch (edge) {
    case WidgetEdge::left: r.moveLeft(pill.right() + noticeGap); break;
    case WidgetEdge::right: r.moveRight(pill.left() - noticeGap); break;
    case WidgetEdge::bottom: r.moveBottom(pill.top() - noticeGap); break;
    }
    return insidePanel(r);
}

WidgetPresentationInputs FloatingWidgetView::presentationInputs() const
{
    WidgetPresentationInputs in;
    in.phase = m_dictation.phase();
    in.deliveryState = m_dictation.deliveryState();
    in.isRecordingHeldByHotkey = m_dictation.isRecordingHeldByHotkey();
    in.feedbackSerial = m_dictation.feedbackSerial();
    in.meetingNotice = m_state.meetingNotice();
    in.localNotice = m_state.localNotice();
    in.meetingPill = m_state.meetingPill();
    in.isHovering = m_hovering;
    in.finishedSuccessSerial = m_flash->finishedSuccessSerial();
    in.finishedErrorSerial = m_flash->finishedErrorSerial();
    return in;
}

void FloatingWidgetView::startFlash()
{
    if (!m_flashPending)
        return;
    m_flashPending = false;
    m_flash->feedbackSerialChanged(m_dictation.currentFeedback(), m_dictation.feedbackSerial());
}

void FloatingWidgetView::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    refresh();
}

void FloatingWidgetView::announce(const QString &text, int priority)
{
    if (text.isEmpty())
        return;
    m_announcer->announce(text);
    Q_EMIT announced(text, priority);
}

void FloatingWidgetView::refresh()
{
    WidgetPresentationState next = choosePresentationState(presentationInputs());
    // The paste card whose request was refused says what would mend it, for that feedback only.
    if (next.card && m_pasteRefusedSerial == m_dictation.feedbackSerial()) {
        const auto feedback = m_dictation.currentFeedback();
        if (feedback && feedback->kind == InsertionFeedback::Kind::PermissionRequired)
            next.card->body = WidgetNotification::pasteRefusedBody();
    }
    const bool changed = !(next == m_presentation);
    m_presentation = next;

    m_pill->setEdge(m_state.edge());
    m_pill->setState(next);
    // The card goes through its transition; the first value is shown as it is.
    if (!m_cardStarted) {
        m_cardStarted = true;
        m_cardTarget = next.card;
        m_transitions.showInitially(next.card);
    } else if (!(m_cardTarget == next.card)) {
        m_cardTarget = next.card;
        m_transitions.update(next.card, next.kind, reduceMotion());
    }
    if (const auto &shown = m_transitions.shownCard())
        m_card->setTimeline(cardTimeline(*shown));

    std::optional<RecordingNotice> notice;
    if (next.kind == WidgetPresentationState::Kind::recordingHeld
        || next.kind == WidgetPresentationState::Kind::recordingButtoned)
        notice = m_dictation.recordingNotice();
    else if (next.kind == WidgetPresentationState::Kind::processing)
        notice = m_dictation.processingNotice();
    // The notice enters and leaves with a fade, and a change of notice cross-fades (ease-out,
    // 0.15 s; a fade is no motion, so it stays under reduced motion).
    if (notice) {
        const bool wasShown = !m_notice->isHidden();
        const bool isNew = !wasShown || !(m_notice->notice() == *notice);
        if (wasShown && isNew)
            leave(m_leavingNotice, m_noticeLeave, m_notice, {}, WidgetMotion::shortFadeOut(), 1);
        m_notice->setNotice(*notice);
        if (isNew) {
            m_notice->show();
            enter(m_notice, m_noticeEntrance, WidgetMotion::shortFadeOut(), 1);
            announce(recordingNoticeTitle(*notice), WidgetNotification::priorityHigh);
        }
    } else if (!m_notice->isHidden()) {
        leave(m_leavingNotice, m_noticeLeave, m_notice, {}, WidgetMotion::shortFadeOut(), 1);
        m_notice->hide();
        m_announcer->withdraw(recordingNoticeTitle(m_notice->notice()));
    }
    using K = WidgetPresentationState::Kind;
    // A control that went away with its form takes its tooltip along: no leave event comes
    // from a hidden button.
    if (changed && m_hoveredControl && next.kind != K::recordingButtoned && next.kind != K::meeting)
        hoveredControlChanged(std::nullopt);
    if (changed && next.kind != K::idleHover && !(next.kind == K::meeting && next.isHovering))
        hideTooltip();
    showScratchpadButton(isScratchpadButtonVisible());
    // Dimmed, the pill's own stop picture shows (dimmed with it) and the lifted control draws
    // nothing and takes no pointer, but stays the stop control a reader finds and presses.
    if (next.kind == K::meeting && next.meeting && !m_transitions.shownCard()) {
        m_meetingStop->setEdge(m_state.edge());
        // The finishing spinner is no control: the pointer and clicks over it are the pill's.
        // Let them through before the stop button goes, so a pointer resting where it was
        // enters the pill rather than losing its hover.
        m_meetingStop->setAttribute(Qt::WA_TransparentForMouseEvents, meetingStopLetsThrough(*next.meeting));
        m_meetingStop->setState(*next.meeting);
        if (next.meeting->isNotepadInFront && !m_meetingStop->graphicsEffect()) {
            auto *unseen = new QGraphicsOpacityEffect(m_meetingStop);
            unseen->setOpacity(0);
            m_meetingStop->setGraphicsEffect(unseen);
        } else if (!next.meeting->isNotepadInFront && m_meetingStop->graphicsEffect()) {
            m_meetingStop->setGraphicsEffect(nullptr);
        }
        m_meetingStop->show();
    } else {
        m_meetingStop->hide();
    }
    // Without a surface over it (every form but the resting and meeting pills) the pill itself
    // says what it shows.
    const QString label = surfaceLabel();
    m_surface->setLabel(label);
    const bool surfaced = next.kind == K::idle || next.kind == K::idleHover || next.kind == K::meeting;
    // Renamed only on a change: every rename is told to a screen reader, and the pill is shown
    // its form again at each state published.
    if (const QString pillName = surfaced ? QString() : label; m_pill->accessibleName() != pillName)
        m_pill->setAccessibleName(pillName);
    layoutViews();
    placeTooltip(false);
    update();
    if (changed)
        Q_EMIT presentationChanged();
}

void FloatingWidgetView::applyCard()
{
    const auto &shown = m_transitions.shownCard();
    const bool body = shown && m_transitions.isCardContentVisible();
    const bool bodyWasShown = !m_card->isHidden();
    // A body that goes, or gives way to another card's at once (reduced motion), fades out over
    // 0.12 s shrinking toward 0.96, or over 0.15 s in place under reduced motion; the body that
    // comes fades in over 0.22 s growing from 0.96, or over 0.15 s under reduced motion.
    const bool reduce = reduceMotion();
    const bool replaced = bodyWasShown && body && m_card->notification().id != shown->id;
    if (bodyWasShown && (!body || replaced))
        leave(m_leavingCard, m_cardLeave, m_card, m_card->notification().id,
              reduce ? WidgetMotion::shortFadeOut() : WidgetMotion::quickFadeOut(), reduce ? 1 : cardBodyScale);
    // A card gone takes its words off the reader's screen: a reader looking later must not find
    // a question already answered.
    // The refusal of "Allow Pasting" was said on its own, not as the card's whole text.
    if (!shown) {
        m_announcer->withdraw(m_card->notification().announcementText());
        m_announcer->withdraw(WidgetNotification::pasteRefusedBody());
    }
    if (shown) {
        m_card->setNotification(*shown);
        m_card->setTimeline(cardTimeline(*shown));
    }
    morphShell(shown);
    // A shell shrinking into the pill stands for it until it gets there.
    m_pill->setVisible(!shown && !m_shellMorph);
    // The body shows in a shell that has arrived (its reveal may come a frame early).
    if (body && m_shellMorph)
        m_shellRun->finish();
    layoutViews();
    if (body && (!bodyWasShown || replaced)) {
        m_card->show();
        // The same card back before its picture faded: the card itself takes its place.
        if (m_leavingCard && m_leavingCard->cardId == shown->id) {
            m_cardLeave->finish();
            m_leavingCard.reset();
        }
        enter(m_card, m_cardEntrance, reduce ? WidgetMotion::shortFadeOut() : WidgetMotion::fadeOut(),
              reduce ? 1 : cardBodyScale);
    } else {
        m_card->setVisible(body);
    }
    update();
}

QString FloatingWidgetView::surfaceLabel() const
{
    using Kind = WidgetPresentationState::Kind;
    switch (m_presentation.kind) {
    case Kind::recordingHeld:
    case Kind::recordingButtoned: return tr("Recording");
    case Kind::processing: return m_presentation.label;
    case Kind::success: return tr("Pasted");
    case Kind::error: return tr("Error");
    case Kind::card: return m_presentation.card ? m_presentation.card->announcementText() : QString();
    case Kind::meeting: return tr("Show Notepad");
    case Kind::idle:
    case Kind::idleHover: break;
    }
    return tr("Start recording");
}

void FloatingWidgetView::resizeEvent(QResizeEvent *) { layoutViews(); }

void FloatingWidgetView::paintShell(QPainter &painter, const QRectF &frame, const WidgetSurfaceStyle &style) const
{
    paintWidgetOutline(painter, {frame, style, style.showsShadow ? 1.0 : 0.0});
}

WidgetOutlineFrame FloatingWidgetView::restingOutline(const std::optional<WidgetNotification> &card) const
{
    const WidgetEdge edge = m_state.edge();
    // Where each is drawn: the card's shell in its widget's frame, the pill from its widget's
    // corner at the size its own morph stands at.
    if (card)
        return {QRectF(cardRect(QSizeF(card->cardSize()), edge).toAlignedRect()),
                cardSurfaceStyle(), 1};
    const WidgetSurfaceStyle pill = m_pill->surfaceStyle();
    const QSizeF size = m_pill->shownSize();
    return {QRectF(shownPillRect().toAlignedRect().topLeft(), size), pill, pill.showsShadow ? 1.0 : 0.0};
}

std::optional<WidgetOutlineFrame> FloatingWidgetView::shellOutline() const
{
    if (m_shellMorph)
        return m_shellMorph->at(m_shellProgress);
    if (m_transitions.shownCard())
        return restingOutline(m_transitions.shownCard());
    return std::nullopt;
}

void FloatingWidgetView::morphShell(const std::optional<WidgetNotification> &next)
{
    const std::optional<WidgetNotification> previous = std::exchange(m_shellCard, next);
    const bool sameOutline = previous ? next && next->id == previous->id : !next;
    if (sameOutline) {
        // The same card in place (or still none): a morph in flight keeps going, to the card's
        // size of now.
        if (m_shellMorph)
            m_shellMorph->to = restingOutline(next);
        return;
    }
    if (!animatesContent() || reduceMotion()) {
        m_shellMorph.reset();
        m_shellRun->finish();
        return;
    }
    // From where the outline stands, also from the middle of an earlier morph.
    const WidgetOutlineFrame from = m_shellMorph ? m_shellMorph->at(m_shellProgress) : restingOutline(previous);
    m_shellMorph = WidgetOutlineMorph{from, restingOutline(next)};
    m_shellProgress = 0;
    // A body still fading out is clipped by the moving shell instead of bringing its own.
    if (m_leavingCard)
        m_leavingCard->shell.reset();
    m_shellRun->start(WidgetMotion::snapSpring());
}

void FloatingWidgetView::paintEvent(QPaintEvent *)
{
    // The card's shell, drawn also while its body is hidden and while it morphs to or from the
    // pill; the pill paints its own surface.
    const std::optional<WidgetOutlineFrame> shell = shellOutline();
    if (!shell && !m_leavingCard && !m_leavingNotice && !m_leavingScratchpad)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (shell)
        paintWidgetOutline(painter, *shell);
    // Leaving content over it, each from its picture.
    for (const auto *leaving : {&m_leavingCard, &m_leavingNotice, &m_leavingScratchpad}) {
        if (!*leaving)
            continue;
        const LeavingContent &l = **leaving;
        painter.save();
        painter.setOpacity(l.opacity);
        if (leaving == &m_leavingCard && m_shellMorph)
            painter.setClipPath(WidgetMorphShape{}.path(shell->rect));
        if (l.shell && (!shell || shell->rect != l.frame))
            paintShell(painter, l.frame, *l.shell);
        if (l.scale != 1) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.translate(l.frame.center());
            painter.scale(l.scale, l.scale);
            painter.translate(-l.frame.center());
        }
        painter.drawPixmap(l.frame.topLeft(), l.picture);
        painter.restore();
    }
}

WidgetSurfaceStyle FloatingWidgetView::cardSurfaceStyle() const
{
    return widgetSurfaceStyle({WidgetPresentationState::of(WidgetPresentationState::Kind::card), true, false, m_increasedContrast});
}

// The desktop's high-contrast setting stands for increased contrast: the pill's and the card's
// borders turn white.
void FloatingWidgetView::followContrast()
{
    const bool high = SystemAppearance::shared().values().highContrast;
    if (high == m_increasedContrast)
        return;
    m_increasedContrast = high;
    m_pill->setIncreasedContrast(high);
    // No desktop here has a setting of its own to reduce transparency; asking for more contrast
    // asks for less of it too, so the resting pill's half-black veil turns opaque.
    m_pill->setReduceTransparency(high);
    update();
}

bool FloatingWidgetView::animatesContent() const { return isVisible() && !env::value(this, qhStaticRendering); }

void FloatingWidgetView::enter(QWidget *widget, WidgetFadeRun *run, const WidgetMotionValue &motion, double fromScale)
{
    if (!animatesContent()) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    // The effect lives only for the entrance; a newer one replaces it (and its connections).
    auto *effect = new WidgetContentEffect(widget);
    effect->setOpacity(0);
    effect->setScale(fromScale);
    widget->setGraphicsEffect(effect);
    connect(run, &WidgetFadeRun::progressed, effect, [effect, fromScale](double eased) {
        effect->setOpacity(eased);
        effect->setScale(fromScale + (1 - fromScale) * eased);
    });
    connect(run, &WidgetFadeRun::finished, effect, [widget, effect] {
        if (widget->graphicsEffect() == effect)
            widget->setGraphicsEffect(nullptr);
    });
    run->start(motion);
}

void FloatingWidgetView::leave(std::optional<LeavingContent> &slot, WidgetFadeRun *run, QWidget *content,
                               const QString &cardId, const WidgetMotionValue &motion, double toScale)
{
    if (!animatesContent())
        return;
    LeavingContent leaving;
    // Leaving in the middle of its entrance: it fades out from where the entrance stood.
    if (auto *effect = qobject_cast<WidgetContentEffect *>(content->graphicsEffect())) {
        leaving.fromOpacity = effect->opacity();
        leaving.fromScale = effect->scale();
        content->setGraphicsEffect(nullptr);
    }
    leaving.picture = content->grab();
    leaving.frame = QRectF(content->geometry());
    leaving.cardId = cardId;
    if (content == m_card)
        leaving.shell = cardSurfaceStyle();
    leaving.toScale = toScale;
    leaving.opacity = leaving.fromOpacity;
    leaving.scale = leaving.fromScale;
    slot = std::move(leaving);
    run->start(motion);
    update();
}

void FloatingWidgetView::stepLeaving(std::optional<LeavingContent> &slot, double eased)
{
    if (!slot)
        return;
    slot->opacity = slot->fromOpacity * (1 - eased);
    slot->scale = slot->fromScale + (slot->toScale - slot->fromScale) * eased;
    update();
}

void FloatingWidgetView::layoutViews()
{
    const WidgetEdge edge = m_state.edge();
    std::vector<QRectF> hits;
    const QRectF pill = shownPillRect();
    m_pill->setGeometry(pill.toAlignedRect());
    m_controlsLayer->setGeometry(pill.toAlignedRect());
    if (!m_controlsLayer->isHidden()) {
        // Only the buttons take the mouse; the rest of the pill belongs to the surface below.
        QRegion buttons;
        for (auto *child : m_controlsLayer->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            buttons += child->geometry();
        m_controlsLayer->setMask(buttons);
    }
    // A morphing shell takes the pointer where it stands, and (without a compositor) the
    // window's shape follows it, so nothing but the outline shows.
    const std::optional<QRectF> morphing =
        m_shellMorph ? std::optional(QRectF(m_shellMorph->at(m_shellProgress).rect.toAlignedRect())) : std::nullopt;
    if (const auto &shown = m_transitions.shownCard()) {
        const QRect card = cardRect(QSizeF(shown->cardSize()), edge).toAlignedRect();
        m_card->setGeometry(card);
        m_surface->hide();
        hits.push_back(morphing.value_or(QRectF(card)));
    } else if (m_presentation.kind == WidgetPresentationState::Kind::meeting && m_presentation.meeting) {
        // With the notepad in front the pill is dimmed and lets the pointer through.
        const bool dimmed = m_presentation.meeting->isNotepadInFront;
        setMeetingPillDimmed(dimmed);
        m_surface->setVisible(!dimmed);
        m_surface->setScratchpadOverlap(0);
        m_surface->setEdge(widget::fromModelEdge(edge));
        m_surface->setGeometry(pill.toAlignedRect());
        m_meetingStop->setGeometry(pill.toAlignedRect());
        m_meetingStop->setAttribute(Qt::WA_TransparentForMouseEvents, meetingStopLetsThrough(*m_presentation.meeting));
        if (auto *stop = m_meetingStop->stopButton())
            m_meetingStop->setMask(stop->geometry());
        if (!dimmed)
            hits.push_back(pill);
    } else if (m_presentation.kind != WidgetPresentationState::Kind::idle
               && m_presentation.kind != WidgetPresentationState::Kind::idleHover) {
        // Recording, processing, success, error and a card not yet shown take no click, drag
        // or menu on their body: a stray click must not stop a dictation or start another.
        // The pill still takes the pointer, so nothing under the panel gets it.
        setMeetingPillDimmed(false);
        m_surface->hide();
        hits.push_back(QRectF(pill.toAlignedRect()));
    } else {
        setMeetingPillDimmed(false);
        m_surface->show();
        m_surface->setEdge(widget::fromModelEdge(edge));
        // An invisible margin around the resting pill still takes the pointer: wider along the
        // edge, and wider again while hovered.
        const double extra = m_presentation.kind == WidgetPresentationState::Kind::idleHover ? 6 : 0;
        const double along = 10 + extra;
        const double across = 6 + extra;
        const QPointF margin = edge == WidgetEdge::bottom ? QPointF(along, across) : QPointF(across, along);
        m_surface->setGeometry(pill.adjusted(-margin.x(), -margin.y(), margin.x(), margin.y()).toAlignedRect());
        m_surface->setScratchpadOverlap(m_scratchpadShown ? std::max(0.0, along - 2) : 0.0);
        hits.push_back(QRectF(m_surface->geometry()));
    }
    if (morphing && !m_transitions.shownCard())
        hits.push_back(*morphing);
    if (m_scratchpadShown) {
        // Beside the pill along the edge (a spacer of its size stands on the other side).
        constexpr double spacing = 2;
        const double side = WidgetScratchpadButton::side;
        QRectF button(QPointF(), QSizeF(side, side));
        if (edge == WidgetEdge::bottom)
            button.moveCenter(QPointF(pill.right() + spacing + side / 2, pill.center().y()));
        else
            button.moveCenter(QPointF(pill.center().x(), pill.bottom() + spacing + side / 2));
        m_scratchpad->setGeometry(button.toAlignedRect());
        hits.push_back(button);
    }
    if (!m_notice->isHidden()) {
        const QRectF notice = attachedNoticeRect(QSizeF(m_notice->sizeHint()), pill, edge);
        m_notice->setGeometry(notice.toAlignedRect());
        hits.push_back(QRectF(m_notice->geometry()));
    }
    updateOutlineShape();
    m_state.setHitRegions(std::move(hits));
}

void FloatingWidgetView::updateOutlineShape()
{
    // What is drawn, for the window's shape without a compositor: the outlines themselves.
    QPainterPath drawn;
    drawn.setFillRule(Qt::WindingFill);
    if (const std::optional<WidgetOutlineFrame> shell = shellOutline())
        drawn.addPath(WidgetMorphShape{}.path(shell->rect));
    if (!m_transitions.shownCard())
        drawn.addPath(WidgetMorphShape{}.path(shownPillRect()));
    if (m_scratchpadShown)
        drawn.addEllipse(QRectF(m_scratchpad->geometry()));
    else if (m_leavingScratchpad)
        drawn.addEllipse(m_leavingScratchpad->frame);
    if (!m_notice->isHidden())
        drawn.addRoundedRect(QRectF(m_notice->geometry()), 15, 15);
    // Pictures fading out where their content stood; a card's body inside a moving shell is
    // clipped to that shell, already in the shape.
    if (m_leavingNotice)
        drawn.addRoundedRect(m_leavingNotice->frame, 15, 15);
    if (m_leavingCard && !m_shellMorph)
        drawn.addPath(WidgetMorphShape{}.path(m_leavingCard->frame));
    for (const QWidget *bubble : {static_cast<QWidget *>(m_tooltip), static_cast<QWidget *>(m_meetingTooltip)})
        if (!bubble->isHidden())
            drawn.addRoundedRect(QRectF(bubble->geometry()), 16, 16);
    std::vector<QRect> outline;
    for (const QPolygonF &part : drawn.toFillPolygons()) {
        const QRegion region(part.toPolygon(), Qt::WindingFill);
        outline.insert(outline.end(), region.begin(), region.end());
    }
    m_state.setOutlineShape(std::move(outline));
}

} // namespace qh

#include "moc_FloatingWidgetView.cpp"
