#include "ui/meetings/mynotes/LiveNotesTab.h"

#include "meetings/notes/MeetingNotepad.h"
#include "ui/design/controls/QHButton.h"
#include "ui/meetings/mynotes/MyNotesTab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qh {

LiveNotesTab::LiveNotesTab(MeetingNotepad &notepad, std::optional<MeetingsLibrary::LastTime> lastTime, QWidget *parent)
    : QWidget(parent), m_notepad(&notepad), m_lastTime(std::move(lastTime))
{
    setObjectName(QStringLiteral("liveNotesTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_notes = new MyNotesTab({}, this);
    column->addWidget(m_notes);
    auto *inset = new QHBoxLayout;
    inset->setContentsMargins(12, 0, 12, 0);
    QHButtonStyle style;
    style.variant = QHButtonStyle::Variant::secondary;
    style.size = QHButtonStyle::Size::sm;
    style.shape = QHButtonStyle::Shape::rounded;
    m_open = new QHButton(tr("Open in Notepad"), style, this);
    m_open->setLeadingIcon(QHIconName::pictureInPicture2);
    connect(m_open, &QAbstractButton::clicked, this, &LiveNotesTab::openNotepadRequested);
    inset->addWidget(m_open, 0);
    inset->addStretch(1);
    column->addLayout(inset);
    column->addStretch(1);
    connect(&notepad, &MeetingNotepad::changed, this, &LiveNotesTab::sync);
    sync();
}

void LiveNotesTab::setLastTime(std::optional<MeetingsLibrary::LastTime> lastTime)
{
    if (m_lastTime == lastTime)
        return;
    m_lastTime = std::move(lastTime);
    sync();
}

void LiveNotesTab::sync()
{
    MyNotesTab::Inputs inputs;
    if (m_notepad)
        inputs.notes = m_notepad->userNotes();
    // The notepad publishes for much that leaves its notes as they were (each save, a blank
    // line, the meeting's title): the rows stay then, with a selection in one.
    if (m_shown && m_shown->first == inputs.notes && m_shown->second == m_lastTime)
        return;
    m_shown = std::pair{inputs.notes, m_lastTime};
    inputs.lastTime = m_lastTime;
    // Live notes have no additions yet, so no citation is ever resolved.
    inputs.lookup = [](const QString &) -> std::optional<MeetingCitedLine> { return std::nullopt; };
    m_notes->setInputs(std::move(inputs));
}

} // namespace qh

#include "moc_LiveNotesTab.cpp"
