#include "ui/meetings/transcript/TranscriptRows.h"

#include "meetings/notes/MeetingMarkdownExport.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

// Reads the time from the widget when asked, so no accessible name has to be set and kept in step.
// The cast relies on the factory being registered for TranscriptRunTime alone.
class TimeTextAccessible : public QAccessibleWidget {
public:
    explicit TimeTextAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? static_cast<TranscriptRunTime *>(widget())->text() : QAccessibleWidget::text(t);
    }
};

// A removed line is one element, "Line removed", whose one part of its own is its Restore
// button: the words and the middle dot are what the element says, not elements again.
class RemovedLineAccessible final : public QAccessibleWidget {
public:
    explicit RemovedLineAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Grouping) {}
    // The count, child and indexOfChild must agree: Restore is index 0, and another object gives
    // -1 or null.
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(restore()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == restore() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *button = child(0);
        // Both the point and the interface's rect are in screen coordinates, so they compare
        // without mapping.
        return button && button->rect().contains(x, y) ? button : nullptr;
    }

private:
    QWidget *restore() const { return static_cast<RemovedLineRow *>(widget())->restoreButton(); }
};

} // namespace

// A start that is below zero or not finite is shown as zero, so -3 and NaN give the same time
// text. m_time must stay declared before m_timeText, which is built from it.
TranscriptRunHeader::TranscriptRunHeader(SpeakerLabel::Inputs label, MeetingDocument *document, double start, QWidget *parent,
                                         const Clock &clock)
    : QWidget(parent), m_label(new SpeakerLabel(std::move(label), document, this, clock)),
      m_time(MeetingMarkdownExporter::timestamp(std::isfinite(start) ? std::max(0.0, start) : 0)),
      m_timeText(new TranscriptRunTime(m_time, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_label);
    // The time's width, so the label's clicks end where the text does.
    const int timeWidth = int(std::ceil(QFontMetricsF(QHTextStyle::caption.font()).horizontalAdvance(m_time))) + 1;
    row->addSpacing(timeWidth);
    row->addStretch(1);
    setFixedHeight(20);
    // The label can move or change width while the header keeps its size, as with a longer name;
    // resizeEvent alone would then leave the time in its old place.
    m_label->installEventFilter(this);
}

bool TranscriptRunHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeTime();
    return QWidget::eventFilter(watched, event);
}

void TranscriptRunHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTime();
}

void TranscriptRunHeader::placeTime()
{
    // After the label, wherever the layout puts it, to the header's end.
    const int x = m_label->geometry().right() + 1 + 8;
    // QRect::right() is the last pixel inside, so 1 is added to reach the edge and 8 for the gap.
    // A label 100 wide at 0 has right 99, and the time starts at 108. In a header narrower than
    // that, the width is held at 0 instead of going negative.
    m_timeText->setGeometry(x, 0, std::max(0, width() - x), height());
}

TranscriptRunTime::TranscriptRunTime(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    // A static local runs its initialiser once, so the factory is registered with the first object
    // and not again for later ones. The value exists only to trigger that.
    static const bool registered = [] {
        registerControlAccessible("qh::TranscriptRunTime", [](QObject *o) -> QAccessibleInterface * {
            return new TimeTextAccessible(static_cast<QWidget *>(o));
        });
        return true;
    }();
    Q_UNUSED(registered);
    // The pointer goes on to the header, as it did when the header drew the time.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TranscriptRunTime::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(QHTextStyle::caption.font());
    painter.setPen(QHColor::foregroundTertiary.resolve(QHDrawContext::of(this).appearance));
    painter.drawText(QRectF(rect()).translated(0, QHTextStyle::caption.textShift()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

RemovedLineRow::RemovedLineRow(QWidget *parent) : QWidget(parent)
{
    static const bool registered = [] {
        registerControlAccessible("qh::RemovedLineRow", [](QObject *o) -> QAccessibleInterface * {
            return new RemovedLineAccessible(static_cast<QWidget *>(o));
        });
        return true;
    }();
    Q_UNUSED(registered);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(6);
    auto *words = new ListText(tr("Line removed"), QHTextStyle::caption, QHColor::foregroundTertiary, this);
    words->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Fixed to the measured words, so the dot and Restore follow directly and the stretch at the
    // end takes the spare width.
    words->setFixedWidth(int(std::ceil(QFontMetricsF(QHTextStyle::caption.font()).horizontalAdvance(tr("Line removed")))) + 1);
    row->addWidget(words, 0, Qt::AlignVCenter);
    auto *dot = new ListText(QStringLiteral("·"), QHTextStyle::caption, QHColor::foregroundTertiary, this);
    dot->setFixedWidth(int(std::ceil(QFontMetricsF(QHTextStyle::caption.font()).horizontalAdvance(QStringLiteral("·")))) + 1);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    QHButtonStyle style;
    style.variant = QHButtonStyle::Variant::link;
    style.size = QHButtonStyle::Size::xs;
    m_restore = new QHButton(tr("Restore"), style, this);
    row->addWidget(m_restore, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // This is what the group itself says; its accessible children leave out the two texts, so the
    // words are not read twice.
    setAccessibleName(tr("Line removed"));
    // The button's checked argument is dropped, as restoreRequested takes none.
    connect(m_restore, &QAbstractButton::clicked, this, &RemovedLineRow::restoreRequested);
}

} // namespace qh

#include "moc_TranscriptRows.cpp"
