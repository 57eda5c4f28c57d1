#pragma once

#include "core/Clock.h"
#include "speech/models/ModelCatalogue.h"
#include "ui/onboarding/flow/OnboardingStep.h"
#include "ui/onboarding/flow/PracticeSession.h"

#include <QObject>
#include <QSet>
#include <QPointer>
#include <QTimer>

class QWidget;

#include <optional>

namespace qh {

class AppDefaults;

// What the flow's gates read, recomputed from the services on every read.
struct OnboardingReadiness {
    bool hasSpeechModel = false;
    bool isDownloadingModel = false;
    bool permissionsGranted = false;
    bool dictationKeyReady = false;
    bool microphoneReady = false;
    bool operator==(const OnboardingReadiness &) const = default;
};

// The dictation as the practice steps show it: their Start/Stop button and why a start is refused.
struct OnboardingDictation {
    bool recording = false;
    // Transcribing or enhancing.
    bool processing = false;
    // Why a start is refused now (no model chosen, no microphone, ...); only while idle.
    std::optional<QString> startBlocker;
    bool operator==(const OnboardingDictation &) const = default;
};

// Each permission dictation needs, as the permissions step shows it.
struct OnboardingPermissionStates {
    bool microphone = false;    // the sound server answers
    bool accessibility = false; // assistive technologies on (AT-SPI)
    bool pasting = false;       // keys can be posted (XTest)
    QString pastingReason;      // why not, when not
};

// The meetings setup's check that system audio (the default output's monitor) is heard.
enum class OnboardingSystemAudio { Confirmed, Needed, Checking, NotConfirmed, Unavailable };

// A speech model of the store as the onboarding shows it.
struct OnboardingModel {
    QString name;
    QString displayName;
    QString useCase;
    QString sizeText;
    // Of the built-in catalogue; false for a file the user imported, which the model step
    // offers no row for (it still counts as downloaded, selected or chosen).
    bool builtIn = true;
    bool recommended = false;
    // The tier of its guidance; none for a model without guidance.
    std::optional<WhisperModelRecommendationTier> tier;
    bool downloaded = false;
    bool selected = false;          // the store's selected model
    std::optional<double> progress; // while it downloads, 0 … 1
    enum class Phase { downloading, resuming, reconnecting };
    Phase phase = Phase::downloading; // of the running download
    bool offline = false;             // reconnecting because the computer is offline
    bool copying = false;             // not a download: a file of the user's being copied in
    std::optional<QString> failure; // the last download's failure
    bool operator==(const OnboardingModel &) const = default;
};

// What importing a model file gave: the model's name, or why the file was refused.
struct OnboardingModelImport {
    std::optional<QString> name;
    QString failure;
};

// The services the onboarding puts into each step's state. The application implements it over
// the real services; tests over fakes.
class OnboardingServices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~OnboardingServices() override;

    virtual OnboardingReadiness readiness() const = 0;
    // Re-reads the accessibility and pasting permissions (the container's 2 s poll).
    virtual void refreshInputPermissions() = 0;
    virtual void refreshReadyStatus() = 0;
    virtual void startMicrophoneTest() = 0;
    virtual void stopMicrophoneTest() = 0;
    // Refused by the hotkeys while a dictation runs.
    virtual void startKeyTest() = 0;
    // Ends a running key test; nothing when none runs.
    virtual void endKeyTest() = 0;
    virtual dictation::PracticeReceiver *practiceReceiver() const = 0;
    virtual void setPracticeReceiver(PracticeSession *session) = 0;
    virtual void setWidgetShowsPractice(bool practice) = 0;
    virtual void seedDictionary() = 0;
    virtual void setLaunchAtLogin(bool enabled) = 0;
    // Each permission on its own; by default all follow the readiness.
    virtual OnboardingPermissionStates permissionStates() const;
    // Switches assistive technologies on for the session; false when that was refused.
    virtual bool allowAccessibility() { return false; }
    // The optional Screen Recording card, shown while AI Enhancement is on: X11 window capture
    // needs no grant, so it is allowed wherever capture is possible; none hides the card.
    virtual bool showsScreenRecordingCard() const { return false; }
    // The optional system-audio card: the meetings setup's state, none where meeting notes are
    // not built (the card is left out); checkSystemAudio() starts the setup's check.
    virtual std::optional<OnboardingSystemAudio> systemAudio() const { return std::nullopt; }
    virtual void checkSystemAudio() {}
    // The desktop's Settings where assistive technologies are switched on.
    virtual void openAccessibilitySettings() {}
    // The desktop's sound settings, for a microphone Quillhaven can't reach; false when no
    // settings program started.
    virtual bool openMicrophoneSettings() { return false; }
    // The store's models, in the store's order (what comes first there, a download or a
    // failure, is the one the steps report); a download runs in the model store, outlives the
    // step, is checked against its SHA-256 and selects the model when it completes.
    virtual QList<OnboardingModel> speechModels() const { return {}; }
    virtual void downloadModel(const QString &name) { Q_UNUSED(name); }
    virtual void cancelModelDownload(const QString &name) { Q_UNUSED(name); }
    // A Whisper model file the user already has (offline, no download): chosen in the file
    // dialog over `parent`, imported as the Speech Model settings import it, and made the model
    // dictation uses. None when the dialog was cancelled, or when the file is being copied in
    // (its progress in speechModels(), under its name) or must first wait for a download waiting
    // on a connection to give way: then modelFileImported() tells its end.
    virtual std::optional<OnboardingModelImport> importModelFile(QWidget *parent) { Q_UNUSED(parent); return std::nullopt; }
    // The dictation key's name ("Right Ctrl"); empty when none is chosen.
    virtual QString dictationKeyName() const { return {}; }
    // The key step's key menu with the custom shortcut's recorder, and the microphone step's
    // microphone menu; none where the services to build them are missing.
    virtual QWidget *makeDictationKeyPicker(QWidget *parent) { Q_UNUSED(parent); return nullptr; }
    virtual QWidget *makeMicrophonePicker(QWidget *parent) { Q_UNUSED(parent); return nullptr; }
    // The chosen microphone is attached over Bluetooth (its source's bus or API says so).
    virtual bool usesBluetoothMicrophone() const { return false; }
    // The dictation languages, saved on every change.
    virtual QSet<QString> selectedLanguages() const { return {}; }
    virtual void setSelectedLanguages(const QSet<QString> &codes) { Q_UNUSED(codes); }
    // The practice steps' Start/Stop: the dictation controller's own toggle, so the result
    // takes the practice route while the onboarding window is in front.
    virtual OnboardingDictation dictation() const { return {}; }
    virtual void toggleDictation() {}

Q_SIGNALS:
    // Readiness may have changed (model, download, permission, key, device).
    void readinessChanged();
    // The selected input device or the microphone permission changed.
    void microphoneChanged();
    void systemAudioChanged();
    // The dictation's phase or what may refuse a start changed.
    void dictationChanged();
    // The dictation languages changed (here, in the tray's menu or by a dictation).
    void selectedLanguagesChanged();
    // An import that waited for a download to give way is done: what it gave.
    void modelFileImported(const qh::OnboardingModelImport &result);
};

// The onboarding's state: the step on screen and where it is saved, the gates of Continue, the
// moves between steps, each step's effects on the services, and the completion that hands the
// window to the main content. Views show it and never navigate themselves. Main thread.
class OnboardingFlow : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingFlow)
public:
    static const QString stepKey;
    static const QString completedKey;
    static const QString completedAtKey;
    static const QString firstPasteNoticeKey;
    static const QString tourVersionKey;
    static constexpr int permissionPollMs = 2000;

    // Without `initial` the stored step resumes; anything but a step's number starts at welcome.
    OnboardingFlow(AppDefaults &defaults, OnboardingServices &services, const Clock &clock,
                   std::optional<OnboardingStep> initial = std::nullopt, QObject *parent = nullptr);
    ~OnboardingFlow() override;

    OnboardingStep step() const { return m_step; }
    bool isMovingForward() const { return m_forward; }
    PracticeSession &practice() { return m_practice; }
    OnboardingReadiness readiness() const { return m_services.readiness(); }
    OnboardingServices &services() const { return m_services; }
    const Clock &clock() const { return m_clock; }
    bool canContinue() const;
    QString primaryTitle() const;
    bool showsSetUpLater() const;
    bool showsSkipTour() const { return m_step == OnboardingStep::Ready; }
    bool showsBack() const { return m_step != OnboardingStep::Welcome; }
    bool opensAtLogin() const { return m_opensAtLogin; }
    void setOpensAtLogin(bool on);
    bool isFinished() const { return m_finished; }

    void primaryAction();
    void advance();
    void goBack();
    void goTo(OnboardingStep step, bool forward);
    void finish(bool skipTour);

    // The container came on screen / went away.
    void appear();
    void disappear();

Q_SIGNALS:
    void stepChanged();
    // Anything a view derives from the flow may have changed.
    void changed();

private:
    void syncStepEffects();
    void stopStepEffects();

    AppDefaults &m_defaults;
    OnboardingServices &m_services;
    const Clock &m_clock;
    OnboardingStep m_step = OnboardingStep::Welcome;
    bool m_forward = true;
    bool m_opensAtLogin = true;
    bool m_shown = false;
    bool m_finished = false;
    PracticeSession m_practice;
    QTimer m_permissionTimer;
};

} // namespace qh
