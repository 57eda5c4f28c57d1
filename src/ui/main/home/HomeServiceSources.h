#pragma once

#include "ui/main/home/HomeAlerts.h"
#include "ui/main/home/HomePageContext.h"

#include <QPointer>

namespace qh {

class AudioInputManager;
class DictationRecoveryCenter;
class HotkeyManager;
class LocalModelStore;
class LocalTranscriptionController;
class MeetingCoordinatorService;
class NextMeetingSource;
class PreferencesHealth;

// The Home alert's view of the real services: start readiness from the controller (read again
// whenever the microphone list or the chosen microphone changes, a sound server's restart
// included), downloads from the model store, the dictation key and Fn from the hotkey manager,
// the paste check from the input permissions (XTest present) and the settings file's health.
// Main thread.
class ServiceHomeStatus final : public HomeStatusSource {
    Q_OBJECT
public:
    ServiceHomeStatus(LocalTranscriptionController *controller, LocalModelStore *models, HotkeyManager *hotkeys,
                      PreferencesHealth *preferences, AudioInputManager *microphones, QObject *parent = nullptr);

    HomeAlertPresentation::Input alertInput() const override;
    void cancelDownloads() override;
    bool requestPasting() override;
    void requestInputPermissions() override;
    void retryFn() override;
    std::optional<QString> dictationKeyLabel() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The dictation key, the Fn key's state and the mouse button, as the alert reads them.
    void readKeys(HomeAlertPresentation::Input &input) const;

    QPointer<LocalTranscriptionController> m_controller;
    QPointer<LocalModelStore> m_models;
    QPointer<HotkeyManager> m_hotkeys;
    QPointer<PreferencesHealth> m_preferences;
    bool m_canPaste = true;
};

// The recovery centre's kept recordings.
class RecoveryCenterRecordings final : public HomeKeptRecordings {
    Q_OBJECT
public:
    explicit RecoveryCenterRecordings(DictationRecoveryCenter *center, QObject *parent = nullptr);
    QList<KeptRecording> pending() const override;
    void retry(const QUuid &id) override;
    void discard(const QUuid &id) override;

private:
    QPointer<DictationRecoveryCenter> m_center;
};

// The next-meeting card over the meetings feature's calendar pick. Join goes through the
// meetings coordinator, which alone opens a calendar's link (and closes a card on show), as
// for the tray's and the reminder's Join.
class CalendarHomeMeetings final : public HomeMeetingSource {
    Q_OBJECT
public:
    CalendarHomeMeetings(NextMeetingSource *source, MeetingCoordinatorService *coordinator, QObject *parent = nullptr);
    std::optional<HomeMeeting> nextMeeting() const override;
    void join(const QUrl &link) override;

private:
    QPointer<NextMeetingSource> m_source;
    QPointer<MeetingCoordinatorService> m_coordinator;
};

} // namespace qh
