#include "ui/meetings/transcript/TranscriptRows.h"

#include "meetings/notes/MeetingMarkdownExport.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace qh {

TranscriptRunHeader::TranscriptRunHeader(SpeakerLabel::Inputs label, MeetingDocument *document, double start, QWidget *parent,
                                         const Clock &clock)
    : QWidget(parent), m_label(new SpeakerLabel(std::move(label), document, this, clock)),
      m_time(MeetingMarkdownExporter::timestamp(std::isfinite(start) ? std::max(0.0, start) : 0))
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
}

void TranscriptRunHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(QHTextStyle::caption.font());
    painter.setPen(QHColor::foregroundTertiary.resolve(QHDrawContext::of(this).appearance));
    const double x = m_label->geometry().right() + 1 + 8;
    painter.drawText(QRectF(x, 0, width() - x, height()).translated(0, QHTextStyle::caption.textShift()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_time);
}

RemovedLineRow::RemovedLineRow(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(6);
    auto *words = new ListText(tr("Line removed"), QHTextStyle::caption, QHColor::foregroundTertiary, this);
    words->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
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
    setAccessibleName(tr("Line removed"));
    connect(m_restore, &QAbstractButton::clicked, this, &RemovedLineRow::restoreRequested);
}

} // namespace qh

#include "moc_TranscriptRows.cpp"
