#pragma once

#include "core/Clock.h"
#include "meetings/library/MeetingsNavigator.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace qh {

// Makes a hovered row or card the meetings navigator's selection, so the side panel previews
// what the pointer rests on, and keeps the row's hovered and selected flags. Meetings and
// upcoming events are selected at once; a folder card only after the pointer has rested on it
// for a moment, so sweeping across the grid does not flicker the panel. Leaving never clears
// the selection. Main thread.
class MeetingHoverPreview : public QObject {
    Q_OBJECT
public:
    static constexpr Duration folderDelay = std::chrono::milliseconds(150);

    MeetingHoverPreview(MeetingsNavigator::Selection selection, MeetingsNavigator &navigator, Clock &clock,
                        QObject *parent = nullptr);

    const MeetingsNavigator::Selection &selection() const { return m_selection; }
    bool isHovered() const { return m_hovered; }
    bool isSelected() const { return m_selected; }
    bool hasPendingSelection() const { return bool(m_pending); }

    void hoverChanged(bool hovered);
    // The row went off screen: a delayed selection no longer applies.
    void cancelPending() { m_pending.reset(); }

Q_SIGNALS:
    void hoveredChanged(bool hovered);
    void selectedChanged(bool selected);

private:
    void selectIfNeeded();
    void updateSelected();

    MeetingsNavigator::Selection m_selection;
    QPointer<MeetingsNavigator> m_navigator;
    Clock &m_clock;
    bool m_hovered = false;
    bool m_selected = false;
    std::shared_ptr<void> m_pending;
};

} // namespace qh
