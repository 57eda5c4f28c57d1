#include "ui/design/lists/ListIntroBanner.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace qh {

namespace {
constexpr double restingOpacity = 0.65;
// The keyboard's ring round an example line: inside the 6 points between lines and the card's
// 32-point padding.
constexpr double ringOutsetX = 6;
constexpr double ringOutsetY = 3;
constexpr double ringRadius = 6;
}

QString ListIntroBanner::Example::label() const
{
    if (!written)
        return said;
    return QStringLiteral("\u201C") + said + QStringLiteral("\u201D \u2192 ") + *written;
}

ListIntroBanner::ListIntroBanner(const QString &title, const QString &message, const QList<Example> &examples,
                                 const QString &actionTitle, std::function<void(const Example &)> onExample,
                                 std::function<void()> onAction, QWidget *parent)
    : QWidget(parent)
    , m_examples(examples)
    , m_title(new ListText(title, QHTextStyle::serifHeading, QHColor::foreground, this))
    , m_action(new QHButton(actionTitle, {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::md,
                                          QHButtonStyle::Shape::rounded},
                            this))
{
    m_title->setHeading(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(20);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(m_title);
    texts->addWidget(new ListText(message, QHTextStyle::body, QHColor::neutral600, this));
    column->addLayout(texts);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(6);
    for (const Example &example : examples) {
        auto *row = new ExampleRow(example, this);
        connect(row, &QAbstractButton::clicked, this, [onExample, example] {
            if (onExample)
                onExample(example);
        });
        QHFocusRing::attach(row);
        row->installEventFilter(this);
        m_rows.append(row);
        lines->addWidget(row, 0, Qt::AlignLeft);
    }
    column->addLayout(lines);
    column->addWidget(m_action, 0, Qt::AlignLeft);
    connect(m_action, &QAbstractButton::clicked, this, [onAction] {
        if (onAction)
            onAction();
    });
}

std::optional<QRectF> ListIntroBanner::focusRing() const
{
    for (ExampleRow *row : m_rows) {
        // Round the line, in the room the card leaves about it (the lines stand 6 apart), so the
        // text keeps its place.
        if (QHFocusRing::shows(row))
            return QRectF(row->geometry()).adjusted(-ringOutsetX, -ringOutsetY, ringOutsetX, ringOutsetY);
    }
    return std::nullopt;
}

bool ListIntroBanner::eventFilter(QObject *watched, QEvent *event)
{
    // The ring stands in the card's room round the line: the card draws it.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && m_rows.contains(watched))
        update();
    return QWidget::eventFilter(watched, event);
}

void ListIntroBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(QHShapeTokens::roundedRect(rect(), 16), QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
    if (const auto ring = focusRing()) {
        for (ExampleRow *row : m_rows)
            QHFocusRing::paint(p, row, QHShapeTokens::roundedRect(*ring, ringRadius));
    }
}

ExampleRow::ExampleRow(const ListIntroBanner::Example &example, QWidget *parent)
    : QAbstractButton(parent)
    , m_example(example)
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150))
    , m_opacity(new QHAnimator(this, restingOpacity))
{
    registerControlAccessible("qh::ExampleRow", [](QObject *o) -> QAccessibleInterface * {
        return new QHButtonAccessible(static_cast<QWidget *>(o));
    });
    setText(example.label());
    setAccessibleDescription(tr("Adds it"));
    setFocusPolicy(Qt::StrongFocus);
    QHPointerModifier::attach(this);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this](bool hovered) {
        m_opacity->animate(hovered ? 1.0 : restingOpacity, QHMotion::spring150(), QHReducedMotion::Fade);
    });
    connect(m_opacity, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

bool ExampleRow::isHovered() const
{
    return m_hover->isHovered();
}

double ExampleRow::opacity() const
{
    return m_opacity->value();
}

void ExampleRow::setHovered(bool hovered)
{
    m_hover->setHovered(hovered);
}

QSize ExampleRow::sizeHint() const
{
    const QHTextLayout layout(text(), QHTextStyle::bodyMedium);
    return QSize(int(std::ceil(layout.idealWidth())), int(std::ceil(QHTextStyle::bodyMedium.lineBoxHeight())));
}

void ExampleRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_opacity->value());
    QHTextLayout(text(), QHTextStyle::bodyMedium)
        .draw(p, QPointF(0, 0), width() + 1, QHColor::foreground.resolve(QHDrawContext::of(this).appearance));
}

} // namespace qh

#include "moc_ListIntroBanner.cpp"
