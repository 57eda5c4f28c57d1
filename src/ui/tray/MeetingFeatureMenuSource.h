#pragma once

#include "ui/tray/MeetingsMenuSection.h"

#include <QPointer>

namespace qh {
class MeetingFeatureService;
}

namespace qh::menubar {

// The meetings feature as the tray menu sees it: its recording state and clock, the next
// calendar meeting and the recent library, and the menu's commands handed to the feature and
// its coordinator. A feature without a coordinator or a calendar reads as idle with no next
// meeting.
class MeetingFeatureMenuSource final : public MeetingsMenuSource {
    Q_OBJECT
public:
    // `feature` outlives this or is destroyed first; once it is gone the source reports nothing.
    explicit MeetingFeatureMenuSource(MeetingFeatureService *feature, QObject *parent = nullptr);

    State state() const override;
    double recordedSeconds() const override;
    std::optional<NextMeeting> nextMeeting() const override;
    QList<RecentMeeting> recentMeetings() const override;
    void showNotepad() override;
    void pause() override;
    void resume() override;
    void stop() override;
    void startNotes() override;
    void join(const QUrl &link) override;
    void openMeeting(const std::optional<QUuid> &id) override;

private:
    QPointer<MeetingFeatureService> m_feature;
};

} // namespace qh::menubar
