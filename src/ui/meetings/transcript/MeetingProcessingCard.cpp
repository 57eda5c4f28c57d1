#include "ui/meetings/transcript/MeetingProcessingCard.h"

#include "ui/design/controls/QHActivityViews.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/kit/SelectableText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qh {

namespace {

QHButtonStyle buttonStyle()
{
    QHButtonStyle style;
    style.variant = QHButtonStyle::Variant::secondary;
    style.size = QHButtonStyle::Size::sm;
    style.shape = QHButtonStyle::Shape::rounded;
    return style;
}

// An icon drawn in a fixed square, hidden from assistive technologies.
class IconView final : public QWidget {
public:
    IconView(QHIconName name, const QHColorValue &color, double side, double iconSize, QWidget *parent)
        : QWidget(parent), m_name(name), m_color(&color), m_iconSize(iconSize)
    {
        setFixedSize(int(side), int(side));
        setAccessibleName(QString());
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QHIcon::paint(painter, QRectF(rect()), m_name, m_color->resolve(QHDrawContext::of(this).appearance), QHIcon::Options{.size = m_iconSize, .stroke = std::nullopt, .filled = false});
    }

private:
    QHIconName m_name;
    const QHColorValue *m_color;
    double m_iconSize;
};

class StepAccessible final : public QAccessibleWidget {
public:
    explicit StepAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        const auto &step = static_cast<MeetingProcessingStepRow *>(widget())->step();
        if (t == QAccessible::Name)
            return step.title;
        if (t == QAccessible::Value)
            return MeetingProcessingStatus::stepValueText(step.state);
        return QAccessibleWidget::text(t);
    }
    // The indicator and the shimmer are not read out on their own.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
};

void registerStepAccessible()
{
    static const bool registered = [] {
        registerControlAccessible("qh::MeetingProcessingStepRow", [](QObject *o) -> QAccessibleInterface * {
            return new StepAccessible(static_cast<QWidget *>(o));
        });
        return true;
    }();
    Q_UNUSED(registered);
}

QWidget *recapRow(const MeetingProcessingStatus::RecapItem &item, Pasteboard *clipboard, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QHIconName icon = item.kind == MeetingProcessingStatus::RecapItem::Kind::task ? QHIconName::square : QHIconName::circleQuestionMark;
    // The icon's box is one line of the 15-point text, so it sits on the first line.
    auto *iconBox = new IconView(icon, QHColor::foregroundTertiary, 20, 14, row);
    layout->addWidget(iconBox, 0, Qt::AlignTop);
    // The words of the previous meeting's tasks and questions can be selected and copied.
    QWidget *text = clipboard
        ? static_cast<QWidget *>(new SelectableText(item.text, QHTextStyle::body, QHColor::foreground, *clipboard, row))
        : new ListText(item.text, QHTextStyle::body, QHColor::foreground, row);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

MeetingProcessingStepRow::MeetingProcessingStepRow(const MeetingProcessingStatus::Step &step, Clock &clock, QWidget *parent)
    : QWidget(parent), m_step(step)
{
    registerStepAccessible();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *frame = new QWidget(this);
    frame->setFixedSize(16, 16);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    using State = MeetingProcessingStatus::Step::State;
    QWidget *title = nullptr;
    switch (step.state) {
    case State::done:
        frameLayout->addWidget(new IconView(QHIconName::circleCheck, QHColor::success, 16, 16, frame));
        title = new ListText(step.title, QHTextStyle::body, QHColor::foreground, this);
        break;
    case State::running:
        frameLayout->addWidget(new QHSpinner(14, QHSpinner::Period::standard, frame, clock), 0, Qt::AlignCenter);
        title = new ShimmerText({step.title}, std::chrono::seconds(7), QHTextStyle::body, QHDynamicColor(QHColor::foregroundTertiary),
                                this, clock);
        break;
    case State::waiting:
        frameLayout->addWidget(new IconView(QHIconName::circleDashed, QHColor::foregroundTertiary, 16, 16, frame));
        title = new ListText(step.title, QHTextStyle::body, QHColor::foregroundTertiary, this);
        break;
    }
    row->addWidget(frame, 0, Qt::AlignVCenter);
    row->addWidget(title, 1, Qt::AlignVCenter);
}

MeetingProcessingCard::MeetingProcessingCard(MeetingProcessingStatus status, QWidget *parent, Clock &clock,
                                             QLocale locale, QTimeZone zone, Pasteboard *clipboard)
    : QWidget(parent)
    , m_status(std::move(status))
    , m_clock(clock)
    , m_locale(std::move(locale))
    , m_zone(std::move(zone))
    , m_clipboard(clipboard)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(24, 24, 24, 24);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    rebuild();
}

void MeetingProcessingCard::setStatus(MeetingProcessingStatus status)
{
    m_status = std::move(status);
    rebuild();
}

void MeetingProcessingCard::rebuild()
{
    // The caption outlives the rebuild so a finished step rolls its number instead of jumping.
    if (m_caption)
        m_caption->setParent(nullptr);
    delete m_content;
    m_retry = m_write = nullptr;
    m_content = new QWidget(this);
    auto *stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(new ListText(m_status.title(), QHTextStyle::cardTitle, QHColor::foreground, m_content));
    stack->addWidget(new ListText(m_status.subtitle(), QHTextStyle::body, QHColor::neutral600, m_content));
    if (const QString reason = m_status.failureReason(); !reason.isEmpty()) {
        auto *why = new ListText(reason, QHTextStyle::body, QHColor::foreground, m_content);
        why->setObjectName(QStringLiteral("notesFailureReason"));
        stack->addWidget(why);
    }
    if (const QString reason = m_status.waitReason(); !reason.isEmpty()) {
        auto *why = new ListText(reason, QHTextStyle::body, QHColor::foreground, m_content);
        why->setObjectName(QStringLiteral("notesWaitReason"));
        stack->addWidget(why);
    }

    const auto caption = m_status.stepCaption();
    if (m_status.showsSteps()) {
        auto *steps = new QWidget(m_content);
        auto *column = new QVBoxLayout(steps);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        if (caption) {
            if (!m_caption) {
                m_caption = new QHRollingText(*caption, QHTextStyle::caption, QHAnimation::spring(0.4216, 1.0), nullptr, m_clock);
                m_caption->setColor(QHDynamicColor(QHColor::foregroundTertiary));
            }
            m_caption->setParent(steps);
            m_caption->setText(*caption);
            column->addWidget(m_caption);
            m_caption->show();
        }
        for (const auto &step : m_status.steps())
            column->addWidget(new MeetingProcessingStepRow(step, m_clock, steps));
        stack->addWidget(steps);
    }
    if (m_caption && (!caption || !m_status.showsSteps())) {
        delete m_caption;
        m_caption = nullptr;
    }
    if (m_status.showsRetry()) {
        m_retry = new QHButton(tr("Try Again"), buttonStyle(), m_content);
        connect(m_retry, &QAbstractButton::clicked, this, &MeetingProcessingCard::retryRequested);
        stack->addWidget(m_retry, 0, Qt::AlignLeft);
    }
    if (m_status.showsWriteNotes()) {
        m_write = new QHButton(tr("Write the Notes"), buttonStyle(), m_content);
        connect(m_write, &QAbstractButton::clicked, this, &MeetingProcessingCard::writeNotesRequested);
        stack->addWidget(m_write, 0, Qt::AlignLeft);
    }
    if (m_status.showsLastTime()) {
        auto *recap = new QWidget(m_content);
        auto *column = new QVBoxLayout(recap);
        column->setContentsMargins(0, 4, 0, 0);
        column->setSpacing(6);
        auto *header = new QHBoxLayout;
        header->setSpacing(6);
        header->addWidget(new ListText(tr("Last time"), QHTextStyle::eyebrow, QHColor::foregroundTertiary, recap));
        header->addWidget(new ListText(MeetingProcessingStatus::lastTimeCaption(*m_status.lastTime, m_locale, m_zone),
                                       QHTextStyle::caption, QHColor::neutral500, recap),
                          1);
        column->addLayout(header);
        for (const auto &item : m_status.recapItems())
            column->addWidget(recapRow(item, m_clipboard, recap));
        stack->addWidget(recap);
    }
    m_layout->addWidget(m_content);
    m_content->show();
}

void MeetingProcessingCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 16), QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

MeetingNotesRewriteStatus::MeetingNotesRewriteStatus(MeetingNotesService::Activity activity, QWidget *parent, Clock &clock,
                                                     QString aiUnavailable)
    : QWidget(parent), m_activity(std::move(activity)), m_aiUnavailable(std::move(aiUnavailable)), m_clock(clock)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    setAccessibleName(tr("Notes status"));
    rebuild();
}

void MeetingNotesRewriteStatus::setActivity(MeetingNotesService::Activity activity, const QString &aiUnavailable)
{
    if (activity == m_activity && aiUnavailable == m_aiUnavailable)
        return;
    m_activity = std::move(activity);
    m_aiUnavailable = aiUnavailable;
    rebuild();
}

void MeetingNotesRewriteStatus::rebuild()
{
    delete m_content;
    m_retry = nullptr;
    m_reason = nullptr;
    m_content = new QWidget(this);
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *frame = new QWidget(m_content);
    frame->setFixedSize(16, 16);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    using Indicator = MeetingNotesRewriteStatusRules::Indicator;
    switch (MeetingNotesRewriteStatusRules::indicator(m_activity)) {
    case Indicator::spinner: frameLayout->addWidget(new QHSpinner(14, QHSpinner::Period::standard, frame, m_clock), 0, Qt::AlignCenter); break;
    case Indicator::warning: frameLayout->addWidget(new IconView(QHIconName::circleAlert, QHColor::warning, 16, 16, frame)); break;
    case Indicator::offline: frameLayout->addWidget(new IconView(QHIconName::wifiOff, QHColor::foregroundTertiary, 16, 16, frame)); break;
    case Indicator::waiting:
        frameLayout->addWidget(new IconView(QHIconName::circleDashed, QHColor::foregroundTertiary, 16, 16, frame));
        break;
    }
    row->addWidget(frame, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(new ListText(MeetingNotesRewriteStatusRules::message(m_activity), QHTextStyle::body, QHColor::neutral600, m_content));
    if (const QString why = MeetingNotesRewriteStatusRules::reason(m_activity, m_aiUnavailable); !why.isEmpty()) {
        m_reason = new ListText(why, QHTextStyle::body, QHColor::foreground, m_content);
        m_reason->setObjectName(QStringLiteral("notesRewriteReason"));
        texts->addWidget(m_reason);
    }
    row->addLayout(texts, 1);
    row->addSpacing(8);
    if (MeetingNotesRewriteStatusRules::showsRetry(m_activity)) {
        m_retry = new QHButton(tr("Try Again"), buttonStyle(), m_content);
        connect(m_retry, &QAbstractButton::clicked, this, &MeetingNotesRewriteStatus::retryRequested);
        row->addWidget(m_retry, 0, Qt::AlignVCenter);
    }
    layout()->addWidget(m_content);
    m_content->show();
}

void MeetingNotesRewriteStatus::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 12), QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

} // namespace qh

#include "moc_MeetingProcessingCard.cpp"
