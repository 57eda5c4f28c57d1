#include "ui/meetings/page/RecordPill.h"

#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/page/MeetingPageText.h"
#include "meetings/coordinator/MeetingSession.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/kit/KitAccessibility.h"
#include "ui/meetings/kit/LiveIndicators.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace qh {

namespace {

const QHTextStyle &labelStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 15, 600, false, {}}, 20, 0, false};
    return style;
}

// A flat button whose look is its children's and the pill's.
// Not a kit control: it has no look of its own; the pill and its children draw it. Tab stops
// here, so the keyboard's place shows as the kit's ring.
class PlainButton final : public QAbstractButton {
public:
    explicit PlainButton(QWidget *parent) : QAbstractButton(parent)
    {
        QHPointerModifier::attach(this);
        QHFocusRing::attach(this);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(28, 48); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
        QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(ring, std::min(ring.width(), ring.height()) / 2));
    }
};

// The state's glyph: the stop square, the resume disc.
class RecordPillGlyph final : public QWidget {
    Q_OBJECT
public:
    explicit RecordPillGlyph(bool paused, QWidget *parent) : QWidget(parent), m_paused(paused) { setFixedSize(16, 16); }
    void setPaused(bool paused)
    {
        if (std::exchange(m_paused, paused) != paused)
            update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto context = QHDrawContext::of(this);
        const QColor ink = QHColor::recordingInk.resolve(context.appearance);
        if (m_paused) {
            QHIcon::paint(painter, QRectF(rect()), QHIconName::disc2, ink, {}, context.iconSize, context.iconStroke);
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPath(QHShapeTokens::roundedRect(QRectF(1.5, 1.5, 13, 13), 2));
    }

private:
    bool m_paused;
};

class RecordPillText final : public QWidget {
    Q_OBJECT
public:
    RecordPillText(const QString &text, QWidget *parent) : QWidget(parent) { setText(text); }
    void setText(const QString &text)
    {
        if (text == m_text && width() > 0)
            return;
        m_text = text;
        setFixedSize(int(std::ceil(QFontMetricsF(labelStyle().font()).horizontalAdvance(text))) + 1, 20);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(labelStyle().font());
        painter.setPen(QHColor::neutral800.resolve(QHDrawContext::of(this).appearance));
        painter.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    QString m_text;
};

class RecordPillChevron final : public QWidget {
    Q_OBJECT
public:
    explicit RecordPillChevron(QWidget *parent) : QWidget(parent) { setFixedSize(28, 48); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto context = QHDrawContext::of(this);
        QHIcon::paint(painter, QRectF(rect()), QHIconName::chevronDown, QHColor::neutral500.resolve(context.appearance),
                      {14.0, 2.25, false});
    }
};

} // namespace

RecordPill::RecordPill(MeetingCoordinator &coordinator, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_coordinator(&coordinator), m_clock(clock)
{
    build();
    connect(&coordinator, &MeetingCoordinator::stateChanged, this, &RecordPill::rebuild);
}

RecordPill::RecordPill(State state, double seconds, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_fixedState(state), m_fixedSeconds(seconds), m_clock(clock)
{
    build();
}

RecordPill::~RecordPill()
{
    // The menu closes while the pill is still whole (the recording ended elsewhere while it was
    // open): closing it hides the popover layer, and the pointer's leave that follows must not
    // land on buttons half taken apart.
    if (m_menu)
        m_menu->setPresented(false);
}

bool RecordPill::showsMenu() const
{
    return m_menu && m_menu->isPresented();
}

RecordPill::MainAction RecordPill::mainAction(State state)
{
    return state == State::Paused ? MainAction::resume : MainAction::stop;
}

QString RecordPill::mainTitle(State state)
{
    switch (state) {
    case State::Paused:
        return pageTr("Resume");
    case State::Finishing:
        return pageTr("Finishing…");
    case State::Idle:
    case State::Recording:
        break;
    }
    return pageTr("Stop");
}

QString RecordPill::mainAccessibleName(State state)
{
    return state == State::Paused ? pageTr("Resume notes") : pageTr("Stop notes");
}

QList<QHMenuItem> RecordPill::menuRows(State state, std::function<void()> pause, std::function<void()> resume,
                                       std::function<void()> stop)
{
    QHMenuItem::Action first;
    if (state == State::Paused) {
        first.id = QStringLiteral("resume");
        first.title = pageTr("Resume");
        first.icon = QStringLiteral("disc2");
        first.perform = std::move(resume);
    } else {
        first.id = QStringLiteral("pause");
        first.title = pageTr("Pause");
        first.icon = QStringLiteral("pause");
        first.perform = std::move(pause);
    }
    QHMenuItem::Action second;
    second.id = QStringLiteral("stop");
    second.title = pageTr("Stop");
    second.icon = QStringLiteral("square");
    second.perform = std::move(stop);
    return {QHMenuItem{first}, QHMenuItem{second}};
}

RecordPill::State RecordPill::state() const
{
    if (m_fixedState)
        return *m_fixedState;
    return m_coordinator ? m_coordinator->state() : State::Idle;
}

void RecordPill::build()
{
    // The buttons' names say what they do ("Stop notes", "Recording options"); the glyph, the
    // title and the chevron drawn inside them are not read again as empty parts.
    for (const char *part : {"qh::RecordPillGlyph", "qh::RecordPillText", "qh::RecordPillChevron"})
        registerKitDecoration(part);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_hover = new QHHoverTracker(this, QHHoverMotion::Instant);
    // The hover's look and the collapse each take a short linear change of their own.
    m_hoverMotion = new QHAnimator(this, 0, m_clock);
    connect(m_hoverMotion, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this](bool hovered) { animateMotion(m_hoverMotion, hovered ? 1 : 0); });
    m_widthMotion = new QHAnimator(this, 1, m_clock);
    connect(m_widthMotion, &QHAnimator::valueChanged, this, [this](double t) {
        fadeParts(m_collapsed ? 1 - t : t);
        updateGeometry();
        update();
    });
    // Folding, the title, waveform, time and chevron fade while the width closes over them;
    // unfolding, they fade in as it opens.
    connect(m_widthMotion, &QHAnimator::finished, this, [this] {
        for (QWidget *part : {m_title, m_waveform, m_clockText, static_cast<QWidget *>(m_chevron)})
            part->setGraphicsEffect(nullptr);
        if (std::exchange(m_partsLeaving, false))
            rebuild();
    });
    // The buttons stand where the resting pill puts them; while the width moves the pill may be
    // narrower than what it holds and clips it (a layout would squeeze them).
    m_main = new PlainButton(this);
    m_label = new QHBoxLayout(m_main);
    m_label->setSizeConstraint(QLayout::SetFixedSize);
    // Folded too, the row is as high as the title's line, so the glyph keeps its place and the
    // button its 48 points.
    m_label->addStrut(20);
    m_chevron = new PlainButton(this);
    auto *chevronLayout = new QHBoxLayout(m_chevron);
    chevronLayout->setContentsMargins(0, 0, 6, 0);
    chevronLayout->addWidget(new RecordPillChevron(m_chevron));
    m_chevron->setAccessibleName(pageTr("Recording options"));
    m_menu = new QHPopoverAnchor(m_chevron, QHPopoverAlignment::Leading, 180, {});
    m_menu->setMenu([this] { return QHPopoverPresentation::Menu{menuRowsNow(), 0, false, std::nullopt}; });
    connect(m_main, &QAbstractButton::clicked, this, &RecordPill::runMain);
    connect(m_chevron, &QAbstractButton::clicked, this, &RecordPill::toggleMenu);
    rebuild();
}

void RecordPill::rebuild()
{
    // The label's parts are made once and shown as the state asks: a state change leaves the
    // buttons and what they hold in place under a press or a menu.
    const State now = state();
    if (!m_glyph) {
        m_spinner = new QHSpinner(13, QHSpinner::Period::standard, m_main);
        m_label->addWidget(m_spinner, 0, Qt::AlignVCenter);
        m_glyph = new RecordPillGlyph(now == State::Paused, m_main);
        m_label->addWidget(m_glyph, 0, Qt::AlignVCenter);
        m_title = new RecordPillText(mainTitle(now), m_main);
        m_label->addWidget(m_title, 0, Qt::AlignVCenter);
        m_waveform = new LiveWaveform(5, 14, [this] { return level(); }, m_main, m_clock);
        m_label->addWidget(m_waveform, 0, Qt::AlignVCenter);
        auto *clock = new MeetingClockText(m_fixedState ? nullptr : m_coordinator.data(), m_main);
        if (m_fixedState)
            clock->setSeconds(m_fixedSeconds);
        clock->setColor(QHDynamicColor(QHColor::neutral600));
        m_clockText = clock;
        m_label->addWidget(m_clockText, 0, Qt::AlignVCenter);
    }
    const bool finishing = now == State::Finishing;
    // Folded, the glyph alone sits in the middle of the 48-point circle, the 13-point spinner as
    // the 16-point square does, and the button is the whole circle.
    const int glyphWidth = finishing ? m_spinner->sizeHint().width() : m_glyph->width();
    const int foldedLeading = std::max(0, (48 - glyphWidth) / 2);
    const int foldedTrailing = std::max(0, 48 - glyphWidth - foldedLeading);
    m_label->setContentsMargins(m_collapsed ? foldedLeading : 16, 14, m_collapsed ? foldedTrailing : 8, 14);
    m_label->setSpacing(m_collapsed ? 0 : 8);
    m_partsLeaving = false;
    m_spinner->setVisible(finishing);
    m_glyph->setVisible(!finishing);
    static_cast<RecordPillGlyph *>(m_glyph)->setPaused(now == State::Paused);
    static_cast<RecordPillText *>(m_title)->setText(mainTitle(now));
    m_title->setVisible(!m_collapsed);
    const bool running = !m_collapsed && (now == State::Recording || now == State::Idle);
    m_waveform->setVisible(running);
    m_clockText->setVisible(running);
    // Told to a reader only when it changes: recording and finishing both read "Stop notes", and
    // folding or unfolding rebuilds the label too.
    if (const QString name = mainAccessibleName(now); name != m_main->accessibleName())
        m_main->setAccessibleName(name);
    m_main->setEnabled(now != State::Finishing);
    m_chevron->setEnabled(now != State::Finishing);
    m_chevron->setVisible(!m_collapsed);
    m_main->setMinimumWidth(m_collapsed ? 48 : 0);
    m_main->setFixedHeight(48);
    m_main->adjustSize();
    placeParts();
    adjustSize();
    updateGeometry();
    update();
    // An open menu offers what the recording can do now: paused or resumed from elsewhere (the
    // notepad, the widget, the tray), its first row turns, under the same menu.
    if (m_menu && m_menu->isPresented() && (now == State::Paused) != m_menuPaused)
        m_menu->updateMenu();
}

void RecordPill::placeParts()
{
    const QSize main = m_main->sizeHint().expandedTo(QSize(m_collapsed && !m_partsLeaving ? 48 : 0, 48));
    m_main->setGeometry(0, 0, main.width(), 48);
    m_chevron->setGeometry(main.width(), 0, 34, 48);
}

bool RecordPill::event(QEvent *event)
{
    // The main button changed its size by itself (the clock passing an hour, 59:59 to 1:00:00):
    // the pill, placed by hand around its buttons, follows, and tells its host it wants more room.
    if (event->type() == QEvent::LayoutRequest && m_main) {
        placeParts();
        resize(sizeHint());
        updateGeometry();
    }
    return QWidget::event(event);
}

void RecordPill::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeParts();
}

void RecordPill::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    if (collapsed)
        m_menu->setPresented(false);
    const int from = isVisible() ? width() : sizeHint().width();
    // Unfolding, the parts show at once, clear, and come in as the width opens over them;
    // folding, they fade and leave when the width has closed over them.
    m_partsLeaving = collapsed && isVisible();
    if (!m_partsLeaving)
        rebuild();
    m_fromWidth = from;
    m_widthMotion->setValue(0);
    animateMotion(m_widthMotion, 1);
    if (m_partsLeaving && !m_widthMotion->isRunning()) {
        m_partsLeaving = false;
        rebuild();
    }
    // The rebuild sized the pill to where it ends; it starts where it was.
    if (m_widthMotion->isRunning()) {
        for (QWidget *part : {m_title, m_waveform, m_clockText, static_cast<QWidget *>(m_chevron)})
            if (!qobject_cast<QGraphicsOpacityEffect *>(part->graphicsEffect()))
                part->setGraphicsEffect(new QGraphicsOpacityEffect(part));
        fadeParts(collapsed ? 1 : 0);
        resize(sizeHint());
    }
}

void RecordPill::fadeParts(double opacity)
{
    for (QWidget *part : {m_title, m_waveform, m_clockText, static_cast<QWidget *>(m_chevron)})
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(part->graphicsEffect()))
            effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
}

void RecordPill::animateMotion(QHAnimator *motion, double target)
{
    // Nothing on screen to watch: at once.
    if (isVisible())
        motion->animateTo(target, QHMotion::recordPill(), QHReducedMotion::Fade);
    else
        motion->setValue(target);
}

double RecordPill::hoverProgress() const { return std::clamp(m_hoverMotion->value(), 0.0, 1.0); }

void RecordPill::runMain()
{
    QPointer<MeetingCoordinator> coordinator = m_coordinator;
    if (!coordinator)
        return;
    // Decided when the task runs, from the state then.
    [](QPointer<MeetingCoordinator> coordinator) -> QCoro::Task<void> {
        if (!coordinator)
            co_return;
        if (mainAction(coordinator->state()) == MainAction::resume)
            co_await coordinator->resume();
        else
            co_await coordinator->stop(MeetingCaptureJournal::StopReason::User);
    }(coordinator);
}

void RecordPill::toggleMenu()
{
    m_menu->setPresented(!m_menu->isPresented());
}

QList<QHMenuItem> RecordPill::menuRowsNow()
{
    QPointer<MeetingCoordinator> coordinator = m_coordinator;
    const auto call = [coordinator](QCoro::Task<void> (MeetingCoordinator::*op)()) {
        return [coordinator, op] {
            if (coordinator)
                [[maybe_unused]] auto task = ((*coordinator).*op)();
        };
    };
    const auto stop = [coordinator] {
        if (coordinator)
            [[maybe_unused]] auto task = coordinator->stop(MeetingCaptureJournal::StopReason::User);
    };
    const State now = state();
    m_menuPaused = now == State::Paused;
    return menuRows(now, call(&MeetingCoordinator::pause), call(&MeetingCoordinator::resume), stop);
}

float RecordPill::level() const
{
    if (!m_coordinator)
        return -160;
    const auto &session = m_coordinator->session();
    const auto levels = session ? session->levels() : std::nullopt;
    const bool system = m_coordinator->snapshot() && m_coordinator->snapshot()->capturesSystemAudio;
    if (!levels)
        return LiveIndicatorMath::clusterLevel(false, -160, -160, system);
    return LiveIndicatorMath::clusterLevel(true, levels->microphone, levels->system, system);
}

QSize RecordPill::restingSize() const
{
    // Folding while the parts still show: the glyph alone in its 48-point circle.
    if (m_partsLeaving)
        return {48, 48};
    const QSize main = m_main->sizeHint().expandedTo(QSize(m_collapsed ? 48 : 0, 48));
    const int chevron = m_collapsed ? 0 : 34;
    return {main.width() + chevron, 48};
}

QSize RecordPill::sizeHint() const
{
    const QSize resting = restingSize();
    if (!m_widthMotion || !m_widthMotion->isRunning())
        return resting;
    const double t = m_widthMotion->value();
    return {qRound(m_fromWidth + (resting.width() - m_fromWidth) * t), resting.height()};
}

void RecordPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto context = QHDrawContext::of(this);
    const double hovered = hoverProgress();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const auto look = context.appearance;
    painter.setPen(QPen(mixColors(QHColor::border.resolve(look), QHColor::recordingInk.resolve(look), hovered), 1));
    painter.setBrush(mixColors(QHColor::shadeWhite.resolve(look), QHColor::recordingFill.resolve(look), hovered));
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

} // namespace qh

#include "moc_RecordPill.cpp"
#include "RecordPill.moc"
