#pragma once

#include "shell/ShellServices.h"

#include <QPointer>

#include <functional>

namespace qh {

class AppDefaults;
class MeetingFeature;
class MeetingSettingValues;
class ShellNextMeeting;

// The meetings feature as the shell sees it: the tray, the settings panes, the Home page and the
// quit sequence. It follows the feature's library, setup and coordinator, and has the setup and
// the coming week read again when a chosen calendar file changes; it reads nothing once the
// feature is gone.
class ShellMeetingFeature final : public MeetingFeatureService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShellMeetingFeature)
public:
    // `showNotepad` brings the floating notepad forward with the keyboard (the tray's "Show
    // Notepad").
    ShellMeetingFeature(MeetingFeature &feature, AppDefaults &defaults, std::function<void()> showNotepad,
                        QObject *parent = nullptr);

    CalendarState calendarState() const override;
    void connectCalendar() override;
    bool calendarReadable() const override;
    QStringList calendarSources() const override;
    void setCalendarSources(const QStringList &sources) override;
    QStringList calendarAddresses() const override;
    void setCalendarAddresses(const QStringList &addresses) override;
    MeetingSettingValues *preferences() const override { return m_settings; }
    bool notesWithAI() const override;
    QCoro::Task<DeletionResult> deleteAllMeetings() override;
    QCoro::Task<DeletionResult> deleteVoiceProfile() override;
    bool hasAskService() const override;
    bool hasMeetings() const override;
    bool hasUnfinishedMeeting() const override;
    QList<RecentMeeting> recentMeetings() const override;
    void refreshLibrary() override;
    void openMeeting(const std::optional<QUuid> &id) override;
    MeetingCoordinatorService *coordinator() const override { return m_coordinator; }
    NextMeetingSource *nextMeeting() const override;
    void start() override;
    std::optional<SystemAudioState> systemAudio() const override;
    void checkSystemAudio() override;
    std::optional<SetupModels> setupModels() const override;
    bool setupNeedsAttention() const override;
    QCoro::Task<void> refreshSetupModels() override;
    void downloadSetupModels() override;
    bool hasPendingSummaryDrafts() const override;
    void flushSummaryDrafts(std::function<void(bool)> done) override;
    void ask(const QString &question) override;
    void showFirstPendingDraft() override;
    void showNotepad() override;
    void pauseModelDownloads(Done done) override;

private:
    QPointer<MeetingFeature> m_feature;
    MeetingCoordinatorService *m_coordinator;
    ShellNextMeeting *m_next;
    MeetingSettingValues *m_settings;
    AppDefaults &m_defaults;
    std::function<void()> m_showNotepad;
};

} // namespace qh
