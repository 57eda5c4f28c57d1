#include "ui/meetings/kit/MeetingHoverPreview.h"

namespace qh {

MeetingHoverPreview::MeetingHoverPreview(MeetingsNavigator::Selection selection, MeetingsNavigator &navigator, Clock &clock,
                                         QObject *parent)
    : QObject(parent)
    , m_selection(std::move(selection))
    , m_navigator(&navigator)
    , m_clock(clock)
{
    connect(&navigator, &MeetingsNavigator::selectionChanged, this, &MeetingHoverPreview::updateSelected);
    m_selected = navigator.selection() == m_selection;
}

void MeetingHoverPreview::hoverChanged(bool hovered)
{
    if (hovered != m_hovered) {
        m_hovered = hovered;
        Q_EMIT hoveredChanged(hovered);
    }
    m_pending.reset();
    if (!hovered)
        return;
    if (m_selection.kind != MeetingsNavigator::Selection::Kind::Folder) {
        selectIfNeeded();
        return;
    }
    m_pending = m_clock.callAfter(folderDelay, this, [this] {
        m_pending.reset();
        selectIfNeeded();
    });
}

void MeetingHoverPreview::selectIfNeeded()
{
    if (!m_navigator || m_navigator->selection() == m_selection)
        return;
    m_navigator->select(m_selection);
}

void MeetingHoverPreview::updateSelected()
{
    const bool selected = m_navigator && m_navigator->selection() == m_selection;
    if (selected == m_selected)
        return;
    m_selected = selected;
    Q_EMIT selectedChanged(selected);
}

} // namespace qh

#include "moc_MeetingHoverPreview.cpp"
