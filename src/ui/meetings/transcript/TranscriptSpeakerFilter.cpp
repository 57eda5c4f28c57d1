#include "ui/meetings/transcript/TranscriptSpeakerFilter.h"

#include "ui/design/Hover.h"
#include "ui/design/QHButton.h"
#include "ui/design/QHDrawContext.h"
#include "ui/design/QHShapeTokens.h"
#include "ui/design/QHTextStyle.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace qh {

namespace {

constexpr double kChipHeight = 28;
constexpr double kPadding = 10;
constexpr double kDot = 7;
constexpr double kGap = 6;

class ChipAccessible final : public QHButtonAccessible {
public:
    explicit ChipAccessible(QWidget *w) : QHButtonAccessible(w) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QHButtonAccessible::state();
        if (static_cast<TranscriptFilterChip *>(widget())->isSelected())
            s.selected = true;
        s.selectable = true;
        return s;
    }
};

void registerAccessible()
{
    static const bool registered = [] {
        registerControlAccessible("qh::TranscriptFilterChip", [](QObject *o) -> QAccessibleInterface * {
            return new ChipAccessible(static_cast<QWidget *>(o));
        });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

TranscriptFilterChip::TranscriptFilterChip(const QString &title, std::optional<QHDynamicColor> color, bool selected, QWidget *parent,
                                           const Clock &clock)
    : QAbstractButton(parent), m_color(color), m_selected(selected), m_hover(new QHHoverTracker(this, QHHoverMotion::Spring150, clock))
{
    registerAccessible();
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    QHPointerModifier::attach(this);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
}

QSize TranscriptFilterChip::sizeHint() const
{
    double w = 2 * kPadding + QFontMetricsF(QHTextStyle::chip.font()).horizontalAdvance(text());
    if (m_color)
        w += kDot + kGap;
    return {int(std::ceil(w)), int(kChipHeight)};
}

void TranscriptFilterChip::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const QHColorValue &fill = m_selected ? QHColor::backgroundSecondary : m_hover->isHovered() ? QHColor::backgroundTertiary : QHColor::chipSurface;
    painter.fillPath(QHShapeTokens::capsule(r), fill.resolve(look));
    painter.setPen(QPen((m_selected ? QHColor::neutral300 : QHColor::chipBorder).resolve(look), 1));
    painter.drawPath(QHShapeTokens::capsule(r.adjusted(0.5, 0.5, -0.5, -0.5)));
    double x = kPadding;
    if (m_color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color->resolve(look));
        painter.drawEllipse(QRectF(x, (r.height() - kDot) / 2, kDot, kDot));
        x += kDot + kGap;
    }
    painter.setFont(QHTextStyle::chip.font());
    painter.setPen((m_selected ? QHColor::foreground : QHColor::chipText).resolve(look));
    painter.drawText(QRectF(x, 0, r.width() - x, r.height()).translated(0, QHTextStyle::chip.textShift()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

TranscriptSpeakerFilter::TranscriptSpeakerFilter(QWidget *parent, const Clock &clock)
    : QScrollArea(parent), m_clock(clock), m_strip(new QWidget), m_row(new QHBoxLayout(m_strip))
{
    setAccessibleName(tr("Filter the transcript"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    m_strip->setAutoFillBackground(false);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    setWidget(m_strip);
    setFixedHeight(int(kChipHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TranscriptSpeakerFilter::setChips(const std::vector<Chip> &chips)
{
    while (QLayoutItem *item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Chip &chip : chips) {
        auto *button = new TranscriptFilterChip(chip.title, chip.color, chip.selected, m_strip, m_clock);
        const QString id = chip.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { Q_EMIT chipChosen(id); });
        m_row->addWidget(button, 0, Qt::AlignVCenter);
    }
    m_row->addStretch(1);
}

QList<TranscriptFilterChip *> TranscriptSpeakerFilter::chips() const
{
    return m_strip->findChildren<TranscriptFilterChip *>(QString(), Qt::FindDirectChildrenOnly);
}

QSize TranscriptSpeakerFilter::sizeHint() const
{
    return {m_strip->sizeHint().width(), int(kChipHeight)};
}

} // namespace qh

#include "moc_TranscriptSpeakerFilter.cpp"
