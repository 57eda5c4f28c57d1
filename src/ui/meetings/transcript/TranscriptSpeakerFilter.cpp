#include "ui/meetings/transcript/TranscriptSpeakerFilter.h"

#include <QHBoxLayout>
#include <QScrollBar>

namespace qh {

namespace {

constexpr double kChipHeight = 28;

} // namespace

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
        auto *button = new QHChip(QHChip::Role::filter, chip.title, m_strip, m_clock);
        button->setDot(chip.color);
        button->setSelected(chip.selected);
        const QString id = chip.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { Q_EMIT chipChosen(id); });
        m_row->addWidget(button, 0, Qt::AlignVCenter);
    }
    m_row->addStretch(1);
}

QList<QHChip *> TranscriptSpeakerFilter::chips() const
{
    return m_strip->findChildren<QHChip *>(QString(), Qt::FindDirectChildrenOnly);
}

QSize TranscriptSpeakerFilter::sizeHint() const
{
    return {m_strip->sizeHint().width(), int(kChipHeight)};
}

} // namespace qh

#include "moc_TranscriptSpeakerFilter.cpp"
