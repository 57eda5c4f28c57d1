#pragma once

#include "speech/SupportedLanguage.h"

#include <QObject>
#include <QPointer>
#include <QHash>
#include <QIcon>
#include <QSet>

#include <functional>

class QMenu;

namespace qh {
class AppDefaults;
class AppUpdates;
class AudioInputManager;
class DictationActivity;
class EnhancementService;
class LocalModelStore;
class LocalTranscriptionController;
class MenuBarManager;
class TranscriptHistoryStore;
} // namespace qh

namespace qh::menubar {

class MeetingsMenuSource;

// Where the menu sends the user in the main window.
enum class MainWindowRequest { open, settings, manageModels, editLanguages };
// Carries a request out through the menu bar's mailbox: the settings tab and anchor it names
// (none for a plain open), then the main window forward.
void showMainWindow(MenuBarManager &menuBar, MainWindowRequest request);

// What the menu shows of dictation.
struct TrayDictationState {
    QString status;             // the controller's status line
    bool recording = false;     // Stop and Cancel instead of Start
    bool canStart = false;      // not processing, and nothing blocks a start
    bool hasTranscript = false; // an undismissed transcript to copy
};

struct TrayMenuServices {
    LocalTranscriptionController *controller = nullptr;
    DictationActivity *activity = nullptr;
    TranscriptHistoryStore *history = nullptr;
    LocalModelStore *models = nullptr;
    AudioInputManager *audio = nullptr;
    EnhancementService *enhancement = nullptr;
    AppUpdates *updater = nullptr; // none: update checks are off in this build
    MeetingsMenuSource *meetings = nullptr;
    std::function<bool()> hasCompletedOnboarding;
    // Where the onboarding flag is stored, under `onboardingKey`: the menu follows its change
    // without waiting to be opened again (a panel may show the items it read last).
    AppDefaults *defaults = nullptr;
    QString onboardingKey;
    std::function<void(MainWindowRequest)> openMainWindow;
    std::function<void()> quit;
    std::function<QStringList()> preferredLanguages; // the desktop's locale names
    // Overrides what is read from the controller, the activity and the history (screens).
    std::function<TrayDictationState()> dictationState;
};

// The tray icon's menu: the status line, dictation, the last transcript, meeting notes, the
// speech model, the microphone, the languages, the main window, settings, the update check and
// quitting. It keeps no state: it is rebuilt from the services when it is about to show and
// whenever one of them changes, and a shown item is replaced only when what it is changed (a
// start that became a stop); its text, mark and enabled state change in place. Main thread.
class TrayMenu final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayMenu)
public:
    TrayMenu(TrayMenuServices services, QObject *parent = nullptr);
    ~TrayMenu() override;

    QMenu *menu() const { return m_menu; }
    void rebuild();

    // The languages the menu lists: the selected ones, then the desktop's preferred ones that
    // are not selected, each group in the locale's order by name.
    static QList<SupportedLanguage> orderedLanguages(const QSet<QString> &selected, const QSet<QString> &preferred);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    // Makes `shown` read as `fresh`, keeping the items that stay what they were and taking the
    // new ones out of `fresh`.
    void update(QMenu &shown, QMenu &fresh);
    TrayDictationState dictationState() const;
    void addDictation(const TrayDictationState &state);
    void addModels();
    void addMicrophones();
    void addLanguages();
    void selectModel(const QString &name);
    void setLanguage(const QString &code, bool on);
    QIcon icon(const QString &symbol) const;
    void scheduleRebuild();
    void chosen();

    TrayMenuServices m_services;
    QMenu *m_menu;
    QMenu *m_target; // where build() adds the items
    // Drawn once per symbol and text colour: the menu is rebuilt often.
    mutable QHash<QString, QIcon> m_icons;
    bool m_rebuildQueued = false;
};

} // namespace qh::menubar
