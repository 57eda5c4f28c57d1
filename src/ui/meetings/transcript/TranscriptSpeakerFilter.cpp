#include "ui/meetings/transcript/TranscriptSpeakerFilter.h"

#include <QHBoxLayout>
#include <QHash>
#include <QScrollBar>

namespace qh {

namespace {

constexpr double kChipHeight = 28;
// The speaker a chip stands for: empty for "All".
constexpr const char *kChipID = "speakerID";

} // namespace

TranscriptSpeakerFilter::TranscriptSpeakerFilter(QWidget *parent, const Clock &clock)
    : QHSidewaysScrollArea(parent), m_clock(clock), m_strip(new QWidget), m_row(new QHBoxLayout(m_strip))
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
    // A chip stays while its speaker does: the focus stays on the one just chosen, and its new
    // state is told to assistive technology rather than a new object put in its place.
    QHash<QString, QHChip *> old;
    for (QHChip *chip : this->chips())
        old.insert(chip->property(kChipID).toString(), chip);
    while (QLayoutItem *item = m_row->takeAt(0))
        delete item;
    for (const Chip &chip : chips) {
        QHChip *button = old.take(chip.id);
        if (button) {
            button->setText(chip.title);
        } else {
            button = new QHChip(QHChip::Role::filter, chip.title, m_strip, m_clock);
            button->setProperty(kChipID, chip.id);
            const QString id = chip.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] { Q_EMIT chipChosen(id); });
            button->show();
        }
        button->setDot(chip.color);
        button->setSelected(chip.selected);
        m_row->addWidget(button, 0, Qt::AlignVCenter);
    }
    m_row->addStretch(1);
    for (QHChip *gone : std::as_const(old)) {
        // Possibly the chip whose click asked for this: it goes once its signal is done.
        gone->hide();
        gone->setParent(nullptr);
        gone->deleteLater();
    }
}

QList<QHChip *> TranscriptSpeakerFilter::chips() const
{
    // In the row's order: a kept chip may have been made before one now ahead of it.
    QList<QHChip *> out;
    for (int i = 0; i < m_row->count(); ++i)
        if (auto *chip = qobject_cast<QHChip *>(m_row->itemAt(i)->widget()))
            out << chip;
    return out;
}

QSize TranscriptSpeakerFilter::sizeHint() const
{
    return {m_strip->sizeHint().width(), int(kChipHeight)};
}

} // namespace qh

#include "moc_TranscriptSpeakerFilter.cpp"
