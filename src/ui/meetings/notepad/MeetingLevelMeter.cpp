#include "ui/meetings/notepad/MeetingLevelMeter.h"

#include "ui/design/tokens/QHAnimator.h"

#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHColor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qh {

namespace {

class LevelMeterAccessible final : public QAccessibleWidget {
public:
    explicit LevelMeterAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Indicator) {}
    QString text(QAccessible::Text t) const override
    {
        auto *meter = static_cast<MeetingLevelMeter *>(widget());
        // The bus carries no text value for an indicator: the word travels as the description
        // too. It flips with every pause, so only a reader on the meter hears it, never a change.
        if (t == QAccessible::Value || t == QAccessible::Description)
            return meter->accessibleValue();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
};

QAccessibleInterface *meterFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("qh::MeetingLevelMeter") && object && object->isWidgetType())
        return new LevelMeterAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

MeetingLevelMeter::MeetingLevelMeter(QHIconName icon, const QString &label, QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_icon(icon)
    , m_motion(new QHAnimator(this, 0, clock))
{
    connect(m_motion, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    static const bool installed = [] {
        QAccessible::installFactory(meterFactory);
        return true;
    }();
    (void)installed;
    // The caller's text as it stands: "You" and "Others" are already the words to read.
    setAccessibleName(label);
    setFixedSize(sizeHint());
}

float MeetingLevelMeter::fraction(float levelDBFS)
{
    const float f = (levelDBFS + 60.0F) / 60.0F;
    if (!(f > 0.0F))
        return 0.0F;
    return f > 1.0F ? 1.0F : f;
}

void MeetingLevelMeter::setLevel(float levelDBFS)
{
    if (m_level == levelDBFS)
        return;
    const bool wasSound = isSound(m_level);
    m_level = levelDBFS;
    m_motion->animateTo(double(fraction(m_level)), QHAnimation::spring(0.07905, 1), QHReducedMotion::Fade);
    update();
    if (wasSound != isSound(m_level)) {
        QAccessibleValueChangeEvent change(this, accessibleValue());
        QAccessible::updateAccessibility(&change);
    }
}

double MeetingLevelMeter::drawnFillWidth() const
{
    return std::clamp(m_motion->value(), 0.0, 1.0) * 28;
}

QString MeetingLevelMeter::accessibleValue() const
{
    return isSound(m_level) ? tr("Sound") : tr("Silence");
}

void MeetingLevelMeter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    const QColor ink = QHColor::foregroundTertiary.resolve(look);
    QHIcon::paint(p, QRectF(0, 0, 14, height()), m_icon, ink, QHIcon::Options{12, 2.25, false});
    const QRectF bar(18, (height() - 4) / 2.0, 28, 4);
    QPainterPath track;
    track.addRoundedRect(bar, 2, 2);
    p.fillPath(track, QHColor::border.resolve(look));
    const double fill = drawnFillWidth();
    if (fill > 0) {
        QPainterPath filled;
        filled.addRoundedRect(QRectF(bar.x(), bar.y(), fill, bar.height()), std::min(2.0, fill / 2), 2);
        p.fillPath(filled, ink);
    }
}

} // namespace qh

#include "moc_MeetingLevelMeter.cpp"
