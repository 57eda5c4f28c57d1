#include "ui/onboarding/container/OnboardingComponents.h"
#include "ui/design/controls/QHAnnouncer.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/overlays/OverlayTransition.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace qh {

namespace {

// A feature row is heard as one element, its title and detail; the badge and the two texts
// under it are not elements of their own.
class FeatureRowAccessible final : public QAccessibleWidget {
public:
    explicit FeatureRowAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};

} // namespace

OnboardingStepLayout::OnboardingStepLayout(const QString &title, const QString &subtitle, Style style, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(24);
    auto *heading = new QWidget(this);
    heading->setMaximumWidth(style == Style::splash ? 389 : 360);
    auto *headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->setSpacing(style == Style::splash ? 0 : 16);
    auto *titleText = m_title = new ListText(title, style == Style::splash ? QHTextStyle::onboardingHero : QHTextStyle::onboardingTitle,
                                   QHColor::foreground, heading);
    titleText->setHeading(true);
    headingLayout->addWidget(titleText);
    if (style == Style::splash)
        headingLayout->addSpacing(16);
    auto *subtitleText = m_subtitle = new ListText(subtitle, QHTextStyle::onboardingSubtitle, QHColor::neutral600, heading);
    headingLayout->addWidget(subtitleText);
    // In a row, so that its height is asked for at the width it gets: a column aligning it left
    // would measure it at the column's width and lose the lines that wrap only within 360.
    auto *headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->addWidget(heading);
    headingRow->addStretch(1);
    outer->addLayout(headingRow);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(12);
    outer->addLayout(m_content);
}

void OnboardingStepLayout::setHeading(const QString &title, const QString &subtitle)
{
    // Named by what they show: a new text is told once, the same one again not at all.
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

OnboardingIcon::OnboardingIcon(QHIconName icon, bool isDone, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_done(isDone)
    , m_doneMotion(new QHAnimator(this, isDone ? 1 : 0))
{
    setFixedSize(30, 30);
    // Only drawing, like the kit's effects layer: a reader never meets an unnamed panel here.
    qhLeaveOutOfAccessibleTree(this);
    connect(m_doneMotion, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

void OnboardingIcon::setDone(bool done)
{
    if (done == m_done)
        return;
    m_done = done;
    m_doneMotion->animateTo(done ? 1 : 0, QHAnimation::spring(0.13175, 1), QHReducedMotion::Fade);
    update();
}

double OnboardingIcon::doneProgress() const
{
    return std::clamp(m_doneMotion->value(), 0.0, 1.0);
}

void OnboardingIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    const QRectF box(0, 0, 30, 30);
    const double done = doneProgress();
    if (done < 1) {
        // The circle and icon give way as the check comes in.
        p.save();
        p.setOpacity(1 - done);
        p.setPen(QPen(QHColor::border.resolve(look), 1));
        p.setBrush(QHColor::backgroundTertiary.resolve(look));
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        QHIcon::paint(p, box, m_icon, QHColor::foreground.resolve(look), {.size = 16, .stroke = {}, .filled = false});
        p.restore();
    }
    if (done > 0) {
        // The check grows from 90 % as it fades in; under reduce motion it only fades.
        const QHTransitionState from =
            reducedMotionTransition({0.9, 0, 0}, QHTransitionPhase::AboutToAppear, m_doneMotion->reduceMotion());
        QHTransitionState::interpolate(from, {}, done).applyTo(p, box);
        QHIcon::paint(p, box, QHIconName::circleCheck, QHColor::success.resolve(look), {.size = 24, .stroke = {}, .filled = false});
    }
}

OnboardingFeatureRow::OnboardingFeatureRow(QHIconName icon, const QString &title, const QString &detail, QWidget *parent)
    : QWidget(parent)
{
    registerControlAccessible("qh::OnboardingFeatureRow", [](QObject *o) -> QAccessibleInterface * {
        return new FeatureRowAccessible(static_cast<QWidget *>(o));
    });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new OnboardingIcon(icon, false, this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ListText(title, QHTextStyle::bodySemibold, QHColor::foreground, this));
    texts->addWidget(new ListText(detail, QHTextStyle::body, QHColor::neutral500, this));
    row->addLayout(texts, 1);
    setAccessibleName(title);
    setAccessibleDescription(detail);
}

OnboardingGrantedLabel::OnboardingGrantedLabel(QWidget *parent)
    : QHLabel(QCoreApplication::translate("Onboarding", "Allowed"), QHIconName::check, QHTextStyle::captionSemibold,
              QHColor::successText, parent)
{
    setObjectName(QStringLiteral("grantedLabel"));
}

OnboardingProgressHeader::OnboardingProgressHeader(QWidget *parent)
    : QWidget(parent)
    , m_progress(new QHAnimator(this, OnboardingNavigation::progress(m_step)))
{
    setAccessibleName(accessibleLabel(m_step));
    connect(m_progress, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

double OnboardingProgressHeader::shownProgress() const
{
    return m_progress->value();
}

QString OnboardingProgressHeader::accessibleLabel(OnboardingStep step)
{
    const auto &steps = OnboardingNavigation::steps();
    const qsizetype at = steps.indexOf(step);
    return QCoreApplication::translate("Onboarding", "%1, step %2 of %3")
        .arg(sectionTitle(sectionOf(step)))
        .arg(at < 0 ? 1 : at + 1)
        .arg(steps.size());
}

void OnboardingProgressHeader::setStep(OnboardingStep step)
{
    if (step == m_step)
        return;
    m_step = step;
    setAccessibleName(accessibleLabel(step));
    // Before it is first shown (the onboarding opening at a step kept from last time) the bar
    // stands at the step's progress: there is no earlier progress on screen to grow from.
    if (!isVisible())
        m_progress->setValue(OnboardingNavigation::progress(step));
    else
        m_progress->animateTo(OnboardingNavigation::progress(step), QHMotion::spring350(), QHReducedMotion::Instant);
    update();
}

QSize OnboardingProgressHeader::sizeHint() const
{
    return {600, 48};
}

void OnboardingProgressHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    const QHTextStyle &style = QHTextStyle::eyebrow;
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    const auto sections = allOnboardingSections();
    // Measure the row: titles 16 apart with a 16 px arrow between neighbours.
    QList<double> widths;
    double rowWidth = 0;
    for (OnboardingSection section : sections) {
        widths.append(metrics.horizontalAdvance(sectionTitle(section).toUpper()));
        rowWidth += widths.last();
    }
    rowWidth += (sections.size() - 1) * (16 + 16 + 16);
    const double rowHeight = style.lineBoxHeight() + 8;
    const QRectF row((width() - rowWidth - 16) / 2, 12, rowWidth + 16, rowHeight);
    double x = row.left() + 8;
    const double textTop = row.top() + 4;
    const OnboardingSection current = sectionOf(m_step);
    p.setFont(font);
    for (int i = 0; i < sections.size(); ++i) {
        if (i > 0) {
            QHIcon::paint(p, QRectF(x, textTop + (style.lineBoxHeight() - 16) / 2, 16, 16), QHIconName::arrowRight,
                          QHColor::neutral500.resolve(look), {.size = 16, .stroke = {}, .filled = false});
            x += 16 + 16;
        }
        const bool reached = int(sections.at(i)) <= int(current);
        p.setPen((reached ? QHColor::foreground : QHColor::neutral500).resolve(look));
        p.drawText(QRectF(x, textTop + style.textShift(), widths.at(i) + 2, style.lineBoxHeight()),
                   Qt::AlignLeft | Qt::AlignTop, sectionTitle(sections.at(i)).toUpper());
        x += widths.at(i) + 16;
    }
    const QRectF track(row.left() - 38, row.bottom() - 2 + 6, row.width() + 76, 2);
    p.fillRect(track, QHColor::backgroundSecondary.resolve(look));
    p.fillRect(QRectF(track.topLeft(), QSizeF(track.width() * std::clamp(shownProgress(), 0.0, 1.0), 2)),
               QHColor::dawn700.resolve(look));
}

void OnboardingProgressHeader::mousePressEvent(QMouseEvent *event)
{
    // The header moves the window, as a title bar would.
    if (event->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemMove();
}

} // namespace qh

#include "moc_OnboardingComponents.cpp"
