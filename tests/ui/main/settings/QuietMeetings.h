#pragma once

#include "shell/ShellServices.h"
#include "meetings/settings/MeetingSettingValues.h"
#include "core/AppDefaults.h"

namespace qh::test {

// A meetings feature that records nothing and runs nothing, over real meeting preferences: the
// panes' tests override what they watch.
class QuietMeetings : public MeetingFeatureService {
public:
    explicit QuietMeetings(AppDefaults &defaults) : m_preferences(new MeetingSettingValues(defaults, this)) {}
    MeetingCoordinatorService *coordinator() const override { return nullptr; }
    NextMeetingSource *nextMeeting() const override { return nullptr; }
    void start() override {}
    bool hasPendingSummaryDrafts() const override { return false; }
    void flushSummaryDrafts(std::function<void(bool)> done) override { done(true); }
    void showFirstPendingDraft() override {}
    void showNotepad() override {}
    void pauseModelDownloads(Done done) override { done(); }
    MeetingSettingValues *preferences() const override { return m_preferences; }

protected:
    MeetingSettingValues *m_preferences;
};

} // namespace qh::test
