#include "ui/onboarding/tour/CoachMark.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/overlays/QHModalDialogAccessible.h"
#include "ui/design/controls/SpokenText.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHMotion.h"

#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qh {

namespace {

// Each rename is told to a reader: a step shown again tells nothing new.
void renameIfChanged(QWidget *widget, const QString &name)
{
    if (name != widget->accessibleName())
        widget->setAccessibleName(name);
}

QString trText(const char *text)
{
    return QCoreApplication::translate("Tour", text);
}

constexpr double artHeight = 120;
constexpr double cardPadding = 12;
constexpr double cardRadius = 20;

QHIconName glyphOf(TourArt art)
{
    switch (art) {
    case TourArt::Home: return QHIconName::layoutGrid;
    case TourArt::Tasks: return QHIconName::listTodo;
    case TourArt::Dictionary: return QHIconName::msFilePresent;
    case TourArt::Replacements: return QHIconName::msContentCut;
    case TourArt::Style: return QHIconName::msTextFields;
    case TourArt::Scratchpad: return QHIconName::msStickyNote2;
    case TourArt::Meetings: return QHIconName::disc2;
    case TourArt::Settings: return QHIconName::settings;
    case TourArt::TakeNotes: return QHIconName::audioLines;
    case TourArt::Upcoming: return QHIconName::calendar;
    case TourArt::Library: return QHIconName::folder;
    case TourArt::Ask: return QHIconName::sparkles;
    }
    return QHIconName::layoutGrid;
}

// The card's picture; decorative, so assistive tools skip it.
class ArtView final : public QWidget {
public:
    explicit ArtView(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(int(artHeight));
    }
    TourArt art = TourArt::Home;
    // The step before's picture, under the new one while it comes in (`blend` from 0 to 1).
    std::optional<TourArt> previous;
    double blend = 1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(QHShapeTokens::roundedRect(QRectF(rect()), 16));
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        if (previous && blend < 1) {
            paintCoachMarkArt(p, QRectF(rect()), *previous, look);
            p.setOpacity(std::max(blend, 0.0));
        }
        paintCoachMarkArt(p, QRectF(rect()), art, look);
    }
};

} // namespace

// "3/8" on screen, "Step 3 of 8" to assistive tools.
class CoachMarkCounter final : public ListText {
    Q_OBJECT
public:
    explicit CoachMarkCounter(QWidget *parent)
        : ListText(QString(), QHTextStyle::coachMarkBody, QHColor::neutral500, parent)
    {
        registerControlAccessible("qh::CoachMarkCounter", [](QObject *o) -> QAccessibleInterface * {
            return new QAccessibleWidget(static_cast<QWidget *>(o), QAccessible::StaticText);
        });
    }
};

QPainterPath CoachMarkGeometry::scrimPath(const QRectF &bounds, const QRectF &hole, double cornerRadius)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(bounds);
    if (hole.width() > 0 && hole.height() > 0)
        path.addPath(QHShapeTokens::roundedRect(hole, cornerRadius));
    return path;
}

QPointF CoachMarkGeometry::cardOrigin(const QRectF &t, const TourPlacement &placement, double padding, const QSizeF &card,
                                      const QSizeF &bounds)
{
    using Side = TourPlacement::Side;
    const double cw = card.width();
    const double ch = card.height();
    const double W = bounds.width();
    const double H = bounds.height();
    const double above = t.top() - 24;
    const double below = H - t.bottom() - 24;
    const double left = t.left() - 24;
    const double right = W - t.right() - 24;
    Side side = placement.side;
    switch (placement.side) {
    case Side::Top: side = ch <= above ? Side::Top : ch <= below ? Side::Bottom : Side::Top; break;
    case Side::Bottom: side = ch <= below ? Side::Bottom : ch <= above ? Side::Top : Side::Bottom; break;
    case Side::Right: side = cw <= right ? Side::Right : cw <= left ? Side::Left : Side::Right; break;
    case Side::Left: side = cw <= left ? Side::Left : cw <= right ? Side::Right : Side::Left; break;
    }
    double x = 0;
    double y = 0;
    if (side == Side::Top || side == Side::Bottom) {
        y = side == Side::Top ? t.top() - ch - 16 : t.bottom() + 16;
        switch (placement.alignment) {
        case TourAlignment::Start: x = t.left() - padding; break;
        case TourAlignment::Center: x = t.center().x() - cw / 2; break;
        case TourAlignment::End: x = t.right() + padding - cw; break;
        }
    } else {
        x = side == Side::Right ? t.right() + 16 : t.left() - cw - 16;
        y = t.top() - padding;
    }
    x = std::min(std::max(W - cw - 8, 8.0), std::max(x, 8.0));
    y = std::min(std::max(H - ch - 8, 8.0), std::max(y, 8.0));
    return {x, y};
}

const QHColorValue &coachMarkTint(TourArt art)
{
    switch (art) {
    case TourArt::Home:
    case TourArt::Replacements:
    case TourArt::Settings:
    case TourArt::TakeNotes: return QHColor::coachMarkLavender;
    case TourArt::Tasks:
    case TourArt::Dictionary:
    case TourArt::Upcoming: return QHColor::coachMarkPeach;
    case TourArt::Style:
    case TourArt::Library: return QHColor::coachMarkTeal;
    case TourArt::Scratchpad:
    case TourArt::Meetings:
    case TourArt::Ask: return QHColor::backgroundSecondary;
    }
    return QHColor::coachMarkLavender;
}

void paintCoachMarkArt(QPainter &p, const QRectF &rect, TourArt art, QHAppearance appearance)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect, coachMarkTint(art).resolve(appearance));
    const QPointF c = rect.center();
    QColor frame = QHColor::foreground.resolve(appearance);
    frame.setAlphaF(0.08f);
    const QRectF outline(c.x() - 75, c.y() - 42, 150, 84);
    p.strokePath(QHShapeTokens::roundedRect(outline.adjusted(0.5, 0.5, -0.5, -0.5), 11.5), QPen(frame, 1));
    const QRectF tile(c.x() - 28, c.y() - 28, 56, 56);
    const QPainterPath tileShape = QHShapeTokens::roundedRect(tile, 12);
    QHShadows::paint(p, tileShape, QHShadow::sm, appearance);
    p.fillPath(tileShape, QHColor::background.resolve(appearance));
    QHIcon::paint(p, tile, glyphOf(art), QHColor::foreground.resolve(appearance), {.size = 26, .stroke = std::nullopt});
    p.restore();
}

CoachMarkCard::CoachMarkCard(QWidget *parent)
    : QWidget(parent)
{
    // The card holds the reader while the tour runs: a modal dialog named by the step's title.
    registerControlAccessible("qh::CoachMarkCard", [](QObject *o) -> QAccessibleInterface * {
        return new QHModalDialogAccessible(static_cast<QWidget *>(o));
    });
    setFixedWidth(cardWidth);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // A click on the card's picture or texts stays on the card: passed on, it would reach the
    // scrim under it, which ends the tour.
    setAttribute(Qt::WA_NoMousePropagation);
    // The contents keep the size of their step while the card's height moves to it: the card
    // has no layout of its own and clips them.
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(int(cardPadding), int(cardPadding), int(cardPadding), int(cardPadding));
    column->setSpacing(12);
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *art = new ArtView(this);
    art->setFixedWidth(cardWidth - 2 * int(cardPadding));
    m_art = art;
    // The x in the picture's corner.
    m_close = new QHIconButton(QHIconName::x, trText("Close Tour"), {.role = QHIconButtonStyle::Role::close}, art);
    QHPointerModifier::attach(m_close);
    m_close->move(art->width() - 8 - 24, 8);
    connect(m_close, &QAbstractButton::clicked, this, &CoachMarkCard::closeRequested);
    column->addWidget(art);

    // The step's texts in one block, so that a new step's block replaces the old one.
    m_texts = new QWidget(this);
    auto *texts = new QVBoxLayout(m_texts);
    texts->setContentsMargins(4, 0, 4, 0);
    texts->setSpacing(4);
    m_counter = new CoachMarkCounter(m_texts);
    m_title = new ListText(QString(), QHTextStyle::coachMarkTitle, QHColor::foreground, m_texts);
    m_title->setHeading(true);
    m_message = new ListText(QString(), QHTextStyle::body, QHColor::foreground, m_texts);
    for (ListText *t : {m_counter, m_title, m_message}) {
        t->setFixedWidth(cardWidth - 2 * int(cardPadding) - 8);
        texts->addWidget(t);
    }
    column->addWidget(m_texts);

    // The buttons stand on the card's bottom edge, outside the column, so that they move with
    // the card's height while it changes; the column keeps their room below the texts.
    // Back comes in at the row's start and Next gives it its room as it fades (placeButtons).
    m_buttons = new QWidget(this);
    m_back = new QHButton(trText("Back"), {QHButtonStyle::Variant::ghost, QHButtonStyle::Size::lg, QHButtonStyle::Shape::rounded}, m_buttons);
    m_back->setAccessibleName(trText("Back"));
    m_back->setFocusPolicy(Qt::NoFocus);
    m_next = new QHButton(trText("Next"), {QHButtonStyle::Variant::primary, QHButtonStyle::Size::lg, QHButtonStyle::Shape::rounded,
                                       false, true}, m_buttons);
    m_next->setFocusPolicy(Qt::NoFocus);
    const int buttonsHeight = m_next->sizeHint().height();
    m_buttons->setFixedSize(cardWidth - 2 * int(cardPadding), buttonsHeight);
    column->setContentsMargins(int(cardPadding), int(cardPadding), int(cardPadding), int(cardPadding) + 12 + buttonsHeight);
    connect(m_back, &QAbstractButton::clicked, this, &CoachMarkCard::backRequested);
    connect(m_next, &QAbstractButton::clicked, this, &CoachMarkCard::nextRequested);
    m_back->hide();

    m_textFade = new QHAnimator(this, 1);
    m_backFade = new QHAnimator(this, 0);
    m_height = new QHAnimator(this, 0);
    connect(m_textFade, &QHAnimator::valueChanged, this, &CoachMarkCard::applyTextFade);
    connect(m_backFade, &QHAnimator::valueChanged, this, &CoachMarkCard::applyBackFade);
    placeButtons();
    connect(m_height, &QHAnimator::valueChanged, this, [this](double h) { resize(cardWidth, int(std::lround(h))); });
    settleHeight(false);
}

QSize CoachMarkCard::settledSize() const
{
    return {cardWidth, m_body->height()};
}

QSize CoachMarkCard::sizeHint() const
{
    return settledSize();
}

void CoachMarkCard::settleHeight(bool animated)
{
    // The new texts' sizes reach the card's column now, not at the next layout pass.
    m_texts->updateGeometry();
    m_body->layout()->invalidate();
    m_body->layout()->activate();
    const double to = m_body->height();
    if (animated && height() != to) {
        m_height->setValue(height());
        m_height->animateTo(to, QHMotion::coachMarks(), QHReducedMotion::Instant);
    } else {
        m_height->setValue(to);
    }
    resize(cardWidth, int(std::lround(m_height->value())));
}

double CoachMarkCard::textAppearance() const
{
    return m_textFade->value();
}

double CoachMarkCard::backAppearance() const
{
    return m_back->isHidden() ? 0 : m_backFade->value();
}

namespace {
// Fades `widget` by an opacity effect while `opacity` is below 1; none once it is whole.
void setCoachMarkOpacity(QWidget *widget, double opacity)
{
    if (opacity >= 1) {
        if (widget->graphicsEffect())
            widget->setGraphicsEffect(nullptr);
        return;
    }
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!fade) {
        fade = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(fade);
    }
    fade->setOpacity(std::max(opacity, 0.0));
}
} // namespace

void CoachMarkCard::applyTextFade()
{
    const double shown = std::clamp(m_textFade->value(), 0.0, 1.0);
    setCoachMarkOpacity(m_texts, shown);
    auto *art = static_cast<ArtView *>(m_art);
    art->blend = shown;
    if (shown >= 1) {
        m_oldTexts = QPixmap();
        art->previous.reset();
    }
    art->update();
    update();
}

void CoachMarkCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_buttons->move(int(cardPadding), height() - int(cardPadding) - m_buttons->height());
}

void CoachMarkCard::applyBackFade()
{
    const double shown = std::clamp(m_backFade->value(), 0.0, 1.0);
    // Gone once faded out, so that Next takes the whole row again.
    if (!m_backWanted && shown <= 0) {
        m_back->setGraphicsEffect(nullptr);
        m_back->hide();
        placeButtons();
        return;
    }
    setCoachMarkOpacity(m_back, shown);
    placeButtons();
}

void CoachMarkCard::placeButtons()
{
    const int rowHeight = m_buttons->height();
    const int backWidth = m_back->sizeHint().width();
    const double shown = m_back->isHidden() ? 0 : std::clamp(m_backFade->value(), 0.0, 1.0);
    m_back->setGeometry(0, 0, backWidth, rowHeight);
    const int nextLeft = int(std::lround((backWidth + 16) * shown));
    m_next->setGeometry(nextLeft, 0, m_buttons->width() - nextLeft, rowHeight);
}

QAbstractButton *CoachMarkCard::backButton() const
{
    return m_back;
}

QAbstractButton *CoachMarkCard::nextButton() const
{
    return m_next;
}

QString CoachMarkCard::counterText() const
{
    return m_counter->text();
}

void CoachMarkCard::setStep(const TourStep &step, int current, int total)
{
    const bool newStep = step.id != m_step.id;
    // A step that follows another on screen: its texts come in over the old ones.
    const bool crossFade = newStep && isVisible() && !m_step.id.isEmpty();
    if (crossFade) {
        // Only the texts, not the window's background behind them: the picture fades out over
        // the card's own fill.
        const qreal ratio = m_texts->devicePixelRatioF();
        m_oldTexts = QPixmap(m_texts->size() * ratio);
        m_oldTexts.setDevicePixelRatio(ratio);
        m_oldTexts.fill(Qt::transparent);
        m_texts->render(&m_oldTexts, QPoint(), QRegion(), QWidget::DrawChildren);
        m_oldTextsAt = m_texts->pos();
    }
    auto *art = static_cast<ArtView *>(m_art);
    art->previous = crossFade && art->art != step.art ? std::optional(art->art) : std::nullopt;
    m_step = step;
    m_current = current;
    m_total = total;
    art->art = step.art;
    m_art->update();
    // Named before it shows its words, so that a new step is told once.
    renameIfChanged(m_counter, trText("Step %1 of %2").arg(current).arg(total));
    m_counter->setText(QStringLiteral("%1/%2").arg(current).arg(total));
    // The title and message are named by what they show: a new text is told once.
    m_title->setText(step.title);
    m_message->setText(step.message);
    const bool wantBack = current >= 2;
    if (wantBack != m_backWanted) {
        m_backWanted = wantBack;
        if (wantBack)
            m_back->show();
        if (isVisible())
            m_backFade->animateTo(wantBack ? 1 : 0, QHMotion::coachMarksOut(), QHReducedMotion::Instant);
        else
            m_backFade->setValue(wantBack ? 1 : 0);
        applyBackFade();
    }
    const QString next = current >= total ? trText("Done") : trText("Next");
    // Named by its text: a new one is told with it.
    m_next->setText(next);
    renameIfChanged(this, step.title);
    // The title is the card's name already: a reader on the card hears it once, then the message.
    if (step.message != accessibleDescription())
        setAccessibleDescription(step.message);
    // A step that follows another on screen also brings the card to its height over 0.2 s.
    settleHeight(crossFade);
    if (crossFade) {
        m_textFade->setValue(0);
        m_textFade->animateTo(1, QHMotion::coachMarks(), QHReducedMotion::Instant);
    }
    applyTextFade();
    if (newStep && isVisible()) {
        setFocus(Qt::OtherFocusReason);
        announceStep();
    }
}

void CoachMarkCard::announceStep()
{
    // The focus stays on the card from step to step, so nothing else tells a screen reader.
    QHAnnouncer::announceFrom(this, qhSpokenSentences({m_step.title, m_step.message}));
}

void CoachMarkCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    if (!event->spontaneous() && !m_step.id.isEmpty())
        announceStep();
}

void CoachMarkCard::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right: Q_EMIT nextRequested(); return;
    case Qt::Key_Left:
        if (m_current >= 2) {
            Q_EMIT backRequested();
            return;
        }
        break;
    case Qt::Key_Escape: Q_EMIT closeRequested(); return;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

void CoachMarkCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()), cardRadius);
    p.fillPath(shape, QHColor::background.resolve(look));
    // The step before's texts, fading out under the new ones.
    const double shown = std::clamp(m_textFade->value(), 0.0, 1.0);
    if (!m_oldTexts.isNull() && shown < 1) {
        p.setOpacity(1 - shown);
        p.drawPixmap(m_oldTextsAt, m_oldTexts);
    }
}

CoachMarkOverlay::CoachMarkOverlay(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_card = new CoachMarkCard(this);
    m_card->hide();
    // The card's shadow stands behind it as a sibling.
    new QHShadowBackdrop(m_card, QHShadow::coachMark,
                         [](const QRectF &r) { return QHShapeTokens::roundedRect(r, cardRadius); });
    connect(m_card, &CoachMarkCard::closeRequested, this, &CoachMarkOverlay::closeRequested);
    m_move = new QHAnimator(this, 1);
    m_appear = new QHAnimator(this, 1);
    connect(m_move, &QHAnimator::valueChanged, this, &CoachMarkOverlay::applyMotion);
    connect(m_appear, &QHAnimator::valueChanged, this, &CoachMarkOverlay::applyMotion);
    connect(m_appear, &QHAnimator::finished, this, [this] {
        if (m_dismissing)
            finishDismiss();
        else
            setGraphicsEffect(nullptr);
    });
}

void CoachMarkOverlay::dismiss()
{
    if (isHidden() || m_dismissing)
        return;
    m_dismissing = true;
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_card->clearFocus();
    m_appear->animateTo(0, QHMotion::coachMarks(), QHReducedMotion::Instant);
    if (!m_appear->isRunning())
        finishDismiss();
    else
        applyMotion();
}

void CoachMarkOverlay::finishDismiss()
{
    m_dismissing = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    hide();
    setGraphicsEffect(nullptr);
}

void CoachMarkOverlay::present()
{
    if (m_dismissing) {
        // Back from where the fade-out stands.
        m_dismissing = false;
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        m_appear->animateTo(1, QHMotion::coachMarks(), QHReducedMotion::Instant);
        applyMotion();
        if (m_card->isVisible())
            m_card->setFocus(Qt::OtherFocusReason);
    }
    if (isHidden())
        show();
}

namespace {
QRectF coachMarkLerp(const QRectF &a, const QRectF &b, double t)
{
    return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
            a.height() + (b.height() - a.height()) * t};
}
} // namespace

QRectF CoachMarkOverlay::drawnHole() const
{
    // From no hole the new one opens in place; to no hole it closes at once.
    if (m_holeFrom.isEmpty() || m_hole.isEmpty())
        return m_hole;
    return coachMarkLerp(m_holeFrom, m_hole, m_move->value());
}

double CoachMarkOverlay::appearance() const
{
    return m_appear->value();
}

void CoachMarkOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Its window coming back from minimised shows it as it was.
    if (event->spontaneous())
        return;
    // The overlay fades in over 0.2 s (not under reduce motion).
    m_appear->setValue(0);
    m_appear->animateTo(1, QHMotion::coachMarks(), QHReducedMotion::Instant);
    applyMotion();
}

void CoachMarkOverlay::applyMotion()
{
    const double shown = std::clamp(m_appear->value(), 0.0, 1.0);
    if (shown < 1) {
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(fade);
        }
        fade->setOpacity(shown);
    } else if (graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
    const double t = m_move->value();
    m_card->move((m_cardFrom + (m_cardTo - m_cardFrom) * t).toPoint());
    update();
}

void CoachMarkOverlay::setStep(const TourStep &step, std::optional<QRectF> target, int current, int total)
{
    const QRectF from = drawnHole();
    const bool wasShowingCard = m_card->isVisible();
    m_step = step;
    m_target = target;
    m_hole = target ? target->adjusted(-step.padding, -step.padding, step.padding, step.padding) : QRectF();
    if (target) {
        m_card->setStep(step, current, total);
        m_card->show();
        m_card->raise();
    } else {
        m_card->hide();
    }
    // A hole that moves (the next step, a widening sidebar) slides there with the card over
    // 0.2 s; reduce motion shortens it to the 0.12 s fade's curve.
    const bool animated = isVisible() && wasShowingCard && !from.isEmpty() && !m_hole.isEmpty() && from != m_hole;
    m_holeFrom = animated ? from : QRectF();
    placeCard(animated);
    update();
}

void CoachMarkOverlay::placeCard(bool animated)
{
    if (!m_target)
        return;
    const QPointF origin = CoachMarkGeometry::cardOrigin(*m_target, m_step.placement, m_step.padding, m_card->settledSize(), size());
    m_cardFrom = animated ? QPointF(m_card->pos()) : origin;
    m_cardTo = origin;
    if (animated) {
        m_move->setValue(0);
        m_move->animateTo(1, QHMotion::coachMarks(), QHReducedMotion::Fade);
    } else {
        m_move->setValue(1);
    }
    m_card->move((animated ? m_cardFrom : origin).toPoint());
}

void CoachMarkOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard(false);
}

void CoachMarkOverlay::mousePressEvent(QMouseEvent *event)
{
    // A click anywhere on the scrim, the hole included. The scrim keeps every press from the
    // window beneath, but only the main button ends the tour: a right press is a menu that the
    // running tour holds shut, not a wish to leave it.
    event->accept();
    if (event->button() == Qt::LeftButton)
        Q_EMIT closeRequested();
}

void CoachMarkOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    p.fillPath(CoachMarkGeometry::scrimPath(QRectF(rect()), drawnHole(), 8), QHColor::coachMarkScrim.resolve(look));
}

} // namespace qh

#include "CoachMark.moc"

#include "moc_CoachMark.cpp"
