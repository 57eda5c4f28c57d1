/*
 * Builds the sidebar card from a painted strip, two texts and a button, and plays a one-time ring
 * round it. Showing the card starts the animator unless the stored flag or the environment forbids
 * it; each new value asks for a repaint, and paintEvent() turns that value into the ring's width,
 * reach and opacity. The illustration keeps no state of its own: it draws fixed measures in the
 * current appearance and lets the mouse through. A press on the button leaves the card as the
 * lookAround() signal.
 */
#include "ui/meetings/setup/MeetingsExploreCard.h"

#include "core/AppDefaults.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/main/pagekit/PageText.h"

#include <QAccessibleWidget>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qh {

namespace {

QPainterPath rounded(const QRectF &rect, double radius)
{
    const QPainterPath path = QHShapeTokens::roundedRect(rect, radius);
    return path;
}

// The strip above the texts: a diagonal wash with the illustration centred on it.
class ExploreStrip final : public QWidget {
public:
    explicit ExploreStrip(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(95);
        // The illustration is in no layout: its size is fixed here and resizeEvent() finds it as a
        // child and places it. At its 78 of height in a strip of 95 it starts at y = 8, by integer
        // division.
        auto *art = new MeetingsExploreIllustration(this);
        art->setFixedSize(art->sizeHint());
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (auto *art = findChild<MeetingsExploreIllustration *>())
            art->move((width() - art->width()) / 2, (height() - art->height()) / 2);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = QHDrawContext::of(this).appearance;
        // The gradient runs from corner to corner of the present size, so the wash stays diagonal
        // at any width.
        QLinearGradient wash(QPointF(0, 0), QPointF(width(), height()));
        wash.setColorAt(0, QHColor::setupDoneFill.resolve(look));
        wash.setColorAt(1, QHColor::backgroundSecondary.resolve(look));
        p.fillPath(rounded(QRectF(rect()), 8), wash);
    }
};

// Decoration: assistive technology skips it.
class DecorationAccessible final : public QAccessibleWidget {
public:
    explicit DecorationAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Graphic) {}
    // Keeps the states the base class reports and adds invisible, the flag by which screen readers
    // pass over an element.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

} // namespace

MeetingsExploreIllustration::MeetingsExploreIllustration(QWidget *parent) : QWidget(parent)
{
    registerControlAccessible("qh::MeetingsExploreIllustration",
                              [](QObject *o) -> QAccessibleInterface * { return new DecorationAccessible(static_cast<QWidget *>(o)); });
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MeetingsExploreIllustration::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    // The card sits at the top-leading corner; the frame leaves room for its shadow.
    const QRectF card(0.5, 0.5, 104, 70);
    const QPainterPath shape = rounded(card, 8);
    QHShadows::paint(p, shape, QHShadow::md, look);
    p.fillPath(shape, QHColor::card.resolve(look));
    p.setPen(QPen(QHColor::border.resolve(look), 1));
    p.drawPath(shape);

    const QColor muted = QHColor::neutral300.resolve(look);
    const QColor bar = QHColor::neutral200.resolve(look);
    struct Line {
        double mark;
        // The ink is resolved before it is stored, so the table holds plain colours for the
        // present appearance and is built again at each paint.
        std::optional<QColor> ink; // none: the muted mark
        bool square;
        double width;
        double height;
    };
    const Line lines[] = {
        {5, std::nullopt, false, 46, 4},
        {7, speakerColor(1).resolve(look), false, 62, 6},
        {7, speakerColor(2).resolve(look), false, 48, 6},
        {7, std::nullopt, true, 54, 4},
    };
    // Each row is as high as the larger of its mark and bar, with 6 between rows. From 9.5 the
    // rows start at 9.5, 20.5, 33.5 and 46.5, and the last ends at 53.5, inside the card's bottom
    // at 70.5. A new row or a larger mark has to fit in what is left.
    double y = card.top() + 9;
    for (const Line &line : lines) {
        const double rowHeight = std::max(line.mark, line.height);
        const QRectF mark(card.left() + 9, y + (rowHeight - line.mark) / 2, line.mark, line.mark);
        if (line.square) {
            // The outline is one wide and centred on its path, so the path is drawn in by half to
            // keep the stroke within the mark's square.
            p.setPen(QPen(muted, 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(QHShapeTokens::roundedRect(mark.adjusted(0.5, 0.5, -0.5, -0.5), 2));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(line.ink.value_or(muted));
            p.drawEllipse(mark);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        // Mark and bar are both centred on the row: in the first, 5 high, the 4-high bar sits 0.5
        // down. The widest bar, 62, ends at x = 84.5 of the card's 104.5.
        const QRectF text(mark.right() + 6, y + (rowHeight - line.height) / 2, line.width, line.height);
        p.drawRoundedRect(text, line.height / 2, line.height / 2);
        y += rowHeight + 6;
    }
}

MeetingsExploreCard::MeetingsExploreCard(AppDefaults &defaults, const Clock &clock, QWidget *parent)
    : QWidget(parent), m_defaults(defaults), m_pulse(new QHAnimator(this, 0, clock))
{
    setObjectName(QStringLiteral("meetingsExploreCard"));
    // The ring is drawn by the card itself, so without this connection the value would change and
    // nothing would be repainted.
    connect(m_pulse, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));

    auto *column = new QVBoxLayout(this);
    // 8 of bleed and 12 of padding: the contents start 20 from the widget's edge and 12 from the
    // card's.
    column->setContentsMargins(kBleed + 12, kBleed + 12, kBleed + 12, kBleed + 12);
    column->setSpacing(8);
    column->addWidget(new ExploreStrip(this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new PageText(tr("Explore Meetings"), QHTextStyle::bodyMedium, QHColor::foreground);
    title->setHeading(true);
    texts->addWidget(title);
    texts->addWidget(new PageText(tr("Every call transcribed on this computer, with its notes and tasks."), QHTextStyle::caption,
                                  QHColor::foregroundTertiary));
    // The two texts are made without a parent. Adding their layout to the column, which is already
    // installed on the card, makes them the card's children, and the card then deletes them.
    column->addLayout(texts);
    QHButtonStyle style;
    style.variant = QHButtonStyle::Variant::primary;
    style.size = QHButtonStyle::Size::sm;
    style.shape = QHButtonStyle::Shape::rounded;
    style.fillsWidth = true;
    m_look = new QHButton(tr("Take a Look"), style, this);
    m_look->setObjectName(QStringLiteral("takeALook"));
    // Signal to signal: the button's checked argument is dropped on the way.
    connect(m_look, &QAbstractButton::clicked, this, &MeetingsExploreCard::lookAround);
    column->addWidget(m_look);
}

double MeetingsExploreCard::pulse() const { return m_pulse->value(); }

bool MeetingsExploreCard::isRippling() const { return m_pulse->isRunning(); }

// The checks come before the flag is stored, so a card shown under reduced motion or static
// rendering does not use up the ripple; a later show without them can still play it. Once the flag
// is set, further shows end at the first check.
void MeetingsExploreCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_defaults.value(pulsedKey).toBool() || env::value(this, qhReduceMotion) || env::value(this, qhStaticRendering))
        return;
    // Stored before the ring moves, so an interrupted ripple never plays again.
    m_defaults.setValue(pulsedKey, true);
    m_pulse->setValue(0);
    m_pulse->animate(1, QHMotion::exploreCard(), QHReducedMotion::Fade);
}

// The extra half centres the one-wide border on whole pixels, which keeps its straight edges
// sharp.
QRectF MeetingsExploreCard::cardRect() const { return QRectF(rect()).adjusted(kBleed + 0.5, kBleed + 0.5, -kBleed - 0.5, -kBleed - 0.5); }

void MeetingsExploreCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QRectF card = cardRect();
    const double pulse = m_pulse->value();
    // The ring's line is centred 4 * pulse outside the card and is 8 * pulse wide, so its inner
    // edge stays on the card's edge and its outer edge reaches 8 * pulse. At 0.5 it is 4 wide,
    // reaches 4 and has half its opacity. The reach stays under 8, within the bleed; raising
    // either factor means raising kBleed too, or the widget's edge cuts the ring.
    if (pulse > 0 && pulse < 1) {
        // The ring widens and moves out from the card while it fades, on the card's own corner.
        const double grow = 4 * pulse;
        QColor ink = QHColor::setupProgress.resolve(look);
        ink.setAlphaF(ink.alphaF() * (1 - pulse));
        p.setPen(QPen(ink, 8 * pulse));
        p.setBrush(Qt::NoBrush);
        p.drawPath(QHShapeTokens::roundedRect(card.adjusted(-grow, -grow, grow, grow), 12));
    }
    // The card is painted after the ring, so its fill covers whatever of the ring falls inside the
    // corners.
    const QPainterPath shape = rounded(card, 12);
    p.fillPath(shape, QHColor::card.resolve(look));
    p.setPen(QPen(QHColor::border.resolve(look), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

} // namespace qh

#include "moc_MeetingsExploreCard.cpp"
