#pragma once

#include "meetings/library/MeetingsNavigator.h"

#include <QScrollArea>
#include <QSet>

#include <optional>

namespace qh {

class MeetingPreviewServices;

// Turns one selection into its preview: a past meeting, a folder, an upcoming event, the loading
// placeholder while a finished meeting's digest is being read, or nothing. A preview keeps its
// own state while its selection stays; another selection starts a fresh one.
class MeetingSidePanel : public QScrollArea {
    Q_OBJECT
public:
    enum class Shows { Nothing, Meeting, Folder, Upcoming, Skeleton };

    MeetingSidePanel(MeetingPreviewServices &services, QWidget *parent = nullptr);

    const std::optional<MeetingsNavigator::Selection> &selection() const { return m_selection; }
    void setSelection(const std::optional<MeetingsNavigator::Selection> &selection);
    Shows shows() const { return m_shows; }
    QWidget *preview() const { return widget(); }

    // What a selection shows now: a finished meeting without a digest shows the placeholder
    // until its digest comes or the library's whole index is built.
    static Shows showsFor(const MeetingsNavigator::Selection &selection, MeetingPreviewServices &services);

Q_SIGNALS:
    void showsChanged();

private:
    void refresh();
    void startRefresh(const QUuid &id);

    MeetingPreviewServices &m_services;
    std::optional<MeetingsNavigator::Selection> m_selection;
    Shows m_shows = Shows::Nothing;
    QString m_shownKey;
    QSet<QUuid> m_refreshEnded;
    QSet<QUuid> m_refreshing;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~MeetingSidePanel() override { *m_alive = false; }
};

} // namespace qh
