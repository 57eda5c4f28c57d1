#include "ui/meetings/kit/CitationPills.h"

#include "core/Graphemes.h"
#include "meetings/notes/MeetingMarkdownExport.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/TooltipPresenter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qh {

namespace CitationPillRules {

QString tooltip(const MeetingCitedLine &line, const MeetingSpeakerNames *names)
{
    if (!names)
        return line.text;
    const QString words = graphemes::truncated(line.text, tooltipLength);
    return names->name(line.speaker) + QStringLiteral(": ") + MeetingMarkdownExporter::quoted(words, std::nullopt);
}

std::vector<Pill> pills(const QStringList &sources, const MeetingCitedLineLookup &line, const MeetingSpeakerNames *names)
{
    std::vector<Pill> result;
    if (!line)
        return result;
    for (const QString &source : sources.mid(0, maximumPills)) {
        const std::optional<MeetingCitedLine> cited = line(source);
        if (!cited)
            continue;
        const QString time = MeetingMarkdownExporter::timestamp(std::isfinite(cited->start) ? std::max(0.0, cited->start) : 0);
        const QString speaker = names ? names->name(cited->speaker)
                                      : QCoreApplication::translate("MeetingCitationPills", "Someone");
        //: Spoken name of a citation pill: who said the cited line and when
        const QString name = QCoreApplication::translate("MeetingCitationPills", "%1 at %2").arg(speaker, time);
        result.push_back({source, time, tooltip(*cited, names), name});
    }
    return result;
}

} // namespace CitationPillRules

namespace {

constexpr double kPillHeight = 20;
constexpr double kPillPadding = 8;
constexpr double kHoverScale = 0.03;

const QHTextStyle &pillStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 12, 400, false, {}}, 20, 0, false};
    return style;
}

void registerAccessible()
{
    static const bool registered = [] {
        registerControlAccessible("qh::CitationPillButton", [](QObject *o) -> QAccessibleInterface * {
            return new QHButtonAccessible(static_cast<QWidget *>(o));
        });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

CitationPillButton::CitationPillButton(const QString &label, QWidget *parent, const Clock &clock)
    : QAbstractButton(parent), m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150, clock)),
      m_scale(new QHAnimator(this, 0, clock))
{
    registerAccessible();
    setText(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    // The widget keeps room for the grown pill around it; the hover, the hand and the click
    // all belong to the pill itself.
    const auto onPill = [this](const QPoint &position) { return hitButton(position); };
    QHPointerModifier::attach(this, onPill);
    m_hover->setArea(onPill);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this](bool hovered) {
        m_scale->animate(hovered ? 1 : 0, QHAnimation::spring(0.07905, 1.0), QHReducedMotion::Fade);
    });
    connect(m_scale, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

bool CitationPillButton::isHovered() const
{
    return m_hover->isHovered();
}

double CitationPillButton::scale() const
{
    return 1.0 + kHoverScale * m_scale->value();
}

QSize CitationPillButton::sizeHint() const
{
    const double w = QFontMetricsF(pillStyle().font()).horizontalAdvance(text()) + 2 * kPillPadding;
    // Room for the 3 % growth, so the grown pill is not clipped.
    return {int(std::ceil(w * (1 + kHoverScale))), int(std::ceil(kPillHeight * (1 + kHoverScale)))};
}

QRectF CitationPillButton::pillRect() const
{
    const double w = QFontMetricsF(pillStyle().font()).horizontalAdvance(text()) + 2 * kPillPadding;
    const QPointF centre = QRectF(rect()).center();
    return QRectF(centre.x() - w / 2, centre.y() - kPillHeight / 2, w, kPillHeight);
}

bool CitationPillButton::hitButton(const QPoint &pos) const
{
    // The pill as it rests: its growth under the pointer must not move where the hover ends.
    return QHShapeTokens::capsule(pillRect()).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void CitationPillButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = QFontMetricsF(pillStyle().font()).horizontalAdvance(text()) + 2 * kPillPadding;
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale(), scale());
    const QRectF pill(-w / 2, -kPillHeight / 2, w, kPillHeight);
    const QHAppearance look = context.appearance;
    const QColor fill = mixColors(QHColor::backgroundTertiary.resolve(look), QHColor::backgroundSecondary.resolve(look),
                                  std::clamp(m_scale->value(), 0.0, 1.0));
    painter.fillPath(QHShapeTokens::capsule(pill), fill);
    painter.setPen(QPen(QHColor::border.resolve(look), 1));
    painter.drawPath(QHShapeTokens::capsule(pill.adjusted(0.5, 0.5, -0.5, -0.5)));
    painter.setFont(pillStyle().font());
    painter.setPen(QHColor::foregroundTertiary.resolve(look));
    painter.drawText(pill, Qt::AlignCenter, text());
    if (showsFocusRing()) {
        painter.setBrush(Qt::NoBrush);
        painter.strokePath(QHShapeTokens::capsule(pill.adjusted(1, 1, -1, -1)), QPen(QHColor::ring.resolve(look), 2));
    }
}

void CitationPillButton::focusInEvent(QFocusEvent *event)
{
    // Tabbed to: the user needs to see which of the row's pills the keyboard is on. A click
    // leaves no ring, as on the kit's buttons.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void CitationPillButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

MeetingCitationPills::MeetingCitationPills(QStringList sources, MeetingCitedLineLookup line,
                                           std::optional<MeetingSpeakerNames> names, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_names(std::move(names)), m_clock(clock)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rebuild(sources, line);
    place(); // also when no source resolves: the row takes no room
}

void MeetingCitationPills::setSources(QStringList sources, MeetingCitedLineLookup line, std::optional<MeetingSpeakerNames> names)
{
    m_names = std::move(names);
    rebuild(sources, line);
}

QList<CitationPillButton *> MeetingCitationPills::buttons() const
{
    return findChildren<CitationPillButton *>(QString(), Qt::FindDirectChildrenOnly);
}

void MeetingCitationPills::follow(const MeetingCitationPills &other)
{
    m_names = other.m_names;
    showPills(other.m_pills);
}

void MeetingCitationPills::rebuild(const QStringList &sources, const MeetingCitedLineLookup &line)
{
    showPills(CitationPillRules::pills(sources, line, m_names ? &*m_names : nullptr));
}

void MeetingCitationPills::showPills(std::vector<CitationPillRules::Pill> pills)
{
    if (pills == m_pills)
        return;
    // A button showing a pill that stays is kept, with a press, the focus or the pointer on it.
    QList<CitationPillButton *> old = m_shown;
    QList<CitationPillButton *> shown;
    for (const CitationPillRules::Pill &pill : pills) {
        CitationPillButton *kept = nullptr;
        for (qsizetype i = 0; i < qsizetype(m_pills.size()) && i < old.size(); ++i) {
            if (old[i] && m_pills[size_t(i)] == pill) {
                kept = std::exchange(old[i], nullptr);
                break;
            }
        }
        shown << (kept ? kept : makeButton(pill));
    }
    for (CitationPillButton *gone : std::as_const(old))
        delete gone;
    m_shown = shown;
    m_pills = std::move(pills);
    place();
}

void MeetingCitationPills::place()
{
    // The pills stand 4 apart. Each button keeps room around its pill for the pill's growth
    // under the pointer; that room lies in the gaps, so neighbouring buttons overlap there (a
    // press lands on a pill alone) instead of pushing the pills further apart.
    constexpr double gap = 4;
    QList<QRect> frames;
    double pillRight = 0;
    int height = 0;
    for (CitationPillButton *b : std::as_const(m_shown)) {
        const QSize size = b->sizeHint();
        b->resize(size);
        const QRectF pill = b->pillRect();
        // The first button starts at the row's edge; the next pill's left edge is 4 past this one's right.
        const double left = frames.isEmpty() ? 0 : std::round(pillRight + gap - pill.left());
        frames << QRect(int(left), 0, size.width(), size.height());
        pillRight = left + pill.right();
        height = std::max(height, size.height());
    }
    const int width = frames.isEmpty() ? 0 : frames.last().right() + 1;
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        QRect frame = frames.at(i);
        frame.moveTop((height - frame.height()) / 2);
        if (mirrored)
            frame.moveLeft(width - frame.right() - 1);
        m_shown.at(i)->setGeometry(frame);
        m_shown.at(i)->show();
    }
    m_size = QSize(width, height);
    setFixedSize(m_size);
    updateGeometry();
}

void MeetingCitationPills::changeEvent(QEvent *event)
{
    // A right-to-left interface lines the pills up from the right.
    if (event->type() == QEvent::LayoutDirectionChange)
        place();
    QWidget::changeEvent(event);
}

CitationPillButton *MeetingCitationPills::makeButton(const CitationPillRules::Pill &pill)
{
    auto *button = new CitationPillButton(pill.label, this, m_clock);
    button->setAccessibleName(pill.accessibleName);
    if (!pill.tooltip.isEmpty())
        TooltipModifier::attach(button, {pill.tooltip, std::nullopt});
    // After the tooltip, which would otherwise describe the pill with its own text.
    button->setAccessibleDescription(QCoreApplication::translate("MeetingCitationPills", "Shows it in the transcript"));
    const QString source = pill.source;
    connect(button, &QAbstractButton::clicked, this, [this, source] { Q_EMIT cited(source); });
    return button;
}

} // namespace qh

#include "moc_CitationPills.cpp"
