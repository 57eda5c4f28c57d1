#include "ui/design/controls/CopyFeedback.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"

#include <QAccessibleWidget>
#include <QPainter>

#include <cmath>

namespace qh {

// ---- CopyFeedback ------------------------------------------------------------------------------

CopyFeedback::CopyFeedback(QObject *parent, Clock &clock) : QObject(parent), m_clock(clock) {}

CopyFeedback::~CopyFeedback() = default;

void CopyFeedback::confirm(const QVariant &id)
{
    // Cancelling the previous reset is what keeps it from clearing this confirmation early.
    m_reset.reset();
    setConfirmed(id);
    m_reset = m_clock.callAfter(hold, this, [this] {
        m_reset.reset();
        setConfirmed(QVariant());
    });
}

void CopyFeedback::setConfirmed(const QVariant &id)
{
    if (id == m_confirmed && id.isValid() == m_confirmed.isValid())
        return;
    m_confirmed = id;
    Q_EMIT confirmedChanged(m_confirmed);
}

// ---- QHCopyGlyph -------------------------------------------------------------------------------

namespace {

class HiddenGlyphAccessible : public QAccessibleWidget {
public:
    explicit HiddenGlyphAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text) const override { return QString(); }
};

constexpr double shrunkCopy = 0.6;
constexpr double shrunkCheck = 0.85;

} // namespace

QHCopyGlyph::QHCopyGlyph(bool isCopied, std::optional<double> size, QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_copied(isCopied)
    , m_size(size)
    , m_copyOpacity(new QHAnimator(this, isCopied ? 0 : 1, clock))
    , m_copyScale(new QHAnimator(this, 1, clock))
    , m_checkOpacity(new QHAnimator(this, isCopied ? 1 : 0, clock))
    , m_checkScale(new QHAnimator(this, isCopied ? 1 : shrunkCheck, clock))
    , m_checkReveal(new QHAnimator(this, isCopied ? 1 : 0, clock))
{
    registerControlAccessible("qh::QHCopyGlyph", [](QObject *o) -> QAccessibleInterface * {
        return new HiddenGlyphAccessible(static_cast<QWidget *>(o));
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QHAnimator *a : {m_copyOpacity, m_copyScale, m_checkOpacity, m_checkScale, m_checkReveal})
        connect(a, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    if (isCopied)
        m_copyScale->setValue(shrunkCopy);
}

void QHCopyGlyph::setCopied(bool copied)
{
    if (copied == m_copied)
        return;
    m_copied = copied;
    const bool animate = !env::value(this, qhReduceMotion);
    const QHAnimation copyMotion = copied ? QHMotion::spring150() : QHMotion::spring250().delayed(0.08);
    const QHAnimation checkMotion = copied ? QHMotion::copyConfirm() : QHMotion::spring150();
    m_copyOpacity->animateTo(copied ? 0 : 1, copyMotion, QHReducedMotion::Fade);
    m_copyScale->animateTo(animate && copied ? shrunkCopy : 1, copyMotion, QHReducedMotion::Fade);
    m_checkOpacity->animateTo(copied ? 1 : 0, checkMotion, QHReducedMotion::Fade);
    m_checkScale->animateTo(copied ? 1 : (animate ? shrunkCheck : 1), checkMotion, QHReducedMotion::Fade);
    m_checkReveal->animateTo(animate && !copied ? 0 : 1, checkMotion, QHReducedMotion::Fade);
    update();
}

void QHCopyGlyph::resetUncopied()
{
    m_copied = false;
    m_copyOpacity->setValue(1);
    m_copyScale->setValue(1);
    m_checkOpacity->setValue(0);
    m_checkScale->setValue(shrunkCheck);
    m_checkReveal->setValue(0);
    update();
}

void QHCopyGlyph::setColor(std::optional<QHDynamicColor> color)
{
    m_color = color;
    update();
}

void QHCopyGlyph::setGlyphSize(std::optional<double> size)
{
    m_size = size;
    updateGeometry();
    update();
}

double QHCopyGlyph::effectiveSize() const
{
    return m_size.value_or(env::value(this, qhIconSize));
}

double QHCopyGlyph::copyOpacity() const
{
    return std::clamp(m_copyOpacity->value(), 0.0, 1.0);
}

// Under reduce motion neither layer scales, whatever the view was made with.
double QHCopyGlyph::copyScale() const
{
    return env::value(this, qhReduceMotion) ? 1.0 : m_copyScale->value();
}

double QHCopyGlyph::checkOpacity() const
{
    return std::clamp(m_checkOpacity->value(), 0.0, 1.0);
}

double QHCopyGlyph::checkScale() const
{
    return env::value(this, qhReduceMotion) ? 1.0 : m_checkScale->value();
}

double QHCopyGlyph::checkReveal() const
{
    return env::value(this, qhReduceMotion) ? 1.0 : std::clamp(m_checkReveal->value(), 0.0, 1.0);
}

double QHCopyGlyph::checkLineWidth() const
{
    return env::value(this, qhIconStroke) * effectiveSize() / 24.0;
}

QSize QHCopyGlyph::sizeHint() const
{
    const int side = int(std::ceil(effectiveSize()));
    return {side, side};
}

void QHCopyGlyph::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    const QColor ink = m_color.value_or(QHDynamicColor(QHColor::foreground)).resolve(context.appearance);
    const double s = effectiveSize();
    // Both layers sit off the text shift, like every icon.
    const QPointF centre = QRectF(rect()).center() - QPointF(0, context.textShift);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto layer = [&](double scale, double opacity, auto draw) {
        if (opacity <= 0 || scale <= 0)
            return;
        painter.save();
        painter.setOpacity(opacity);
        painter.translate(centre);
        painter.scale(scale, scale);
        draw(QRectF(-s / 2, -s / 2, s, s));
        painter.restore();
    };
    layer(copyScale(), copyOpacity(), [&](const QRectF &frame) {
        QHIcon::Options options;
        options.size = s;
        QHIcon::paint(painter, frame, QHIconName::copy, ink, options, s, context.iconStroke);
    });
    layer(checkScale(), checkOpacity(), [&](const QRectF &frame) {
        QPen pen(ink, checkLineWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.strokePath(QHIcon::strokeReveal(QHIconName::check, frame, checkReveal()), pen);
    });
}

} // namespace qh

#include "moc_CopyFeedback.cpp"
