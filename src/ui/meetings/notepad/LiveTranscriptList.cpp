#include "ui/meetings/notepad/LiveTranscriptList.h"

#include "ui/meetings/kit/LiveTranscriptContent.h"

#include "ui/design/controls/QHScrollBar.h"

#include <QVBoxLayout>

namespace qh {

LiveTranscriptList::LiveTranscriptList(MeetingLiveTranscript *live, QWidget *parent, Pasteboard *clipboard)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 16, 24, 16);
    m_content = new LiveTranscriptContent(live, page, clipboard);
    column->addWidget(m_content);
    column->addStretch(1);
    setWidget(page);
    QHScrollBar::attach(this);
    viewport()->setAutoFillBackground(false);
    m_following = new MeetingScrollFollowing(this, [this](const QString &id) { return m_content->bubble(id); }, this);
}

void LiveTranscriptList::setTarget(std::optional<MeetingTranscriptTarget> target)
{
    m_content->setHighlighted(target ? std::optional<QString>(target->line) : std::nullopt);
    m_following->setTarget(std::move(target));
}

} // namespace qh

#include "moc_LiveTranscriptList.cpp"
