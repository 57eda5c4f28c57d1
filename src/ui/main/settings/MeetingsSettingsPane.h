#pragma once

#include "core/Clock.h"
#include "meetings/settings/MeetingSettingValues.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

class EnhancementService;
class HotkeyManager;
class ListText;
class QHKeycap;
class MeetingFeatureService;
class MeetingsSetupBanner;
class NamedShortcuts;
class QHDialogCenter;
class QHFadePresence;
class QHMenuSelect;
class QHTextField;
class SettingsButton;
class SettingsRow;
class SettingsToggleRow;

// The "Notes language" options: the meeting's own language, then the user's languages by code,
// each under its name in the current locale (a code the application does not know under itself).
struct NotesLanguageOption {
    QString value;
    QString title;
    bool operator==(const NotesLanguageOption &) const = default;
};
QList<NotesLanguageOption> notesLanguageOptions(const QSet<QString> &selectedLanguages);
// The triple-tap row's title for the dictation key's short label.
QString tripleTapTitle(const std::optional<QString> &keyLabel);
// The addresses typed in the calendar's "Your addresses" field: separated by commas, semicolons
// or spaces, "mailto:" dropped, in lower case, each once.
QStringList calendarAddressList(const QString &text);

// The Meetings tab: noticing meetings, the calendar, what happens while taking notes, the notes
// and the voice profile. Each setting is written to the meeting preferences and then applied to
// the meetings feature (the calendar switch, the instructions and the voice profile write
// differently). Main thread.
class MeetingsSettingsPane final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        MeetingFeatureService *meetings = nullptr;
        EnhancementService *enhancement = nullptr;
        HotkeyManager *hotkeys = nullptr;
        NamedShortcuts *shortcuts = nullptr;
        QHDialogCenter *dialogs = nullptr;
        // The desktop's chooser of a calendar file (or, with `folder`, a folder) for the Add
        // Calendar dialog; none when the user cancels. Unset: a file dialog of the pane's.
        std::function<std::optional<QString>(bool folder)> chooseCalendarSource;
        // What the pane's motion and spinner run on; none: the system's clock.
        const Clock *clock = nullptr;
    };
    explicit MeetingsSettingsPane(Services services, QWidget *parent = nullptr);

    // The pane's writing rule: store, then apply.
    void write(MeetingSettingValues::Key key, const QVariant &value);
    void setCalendarSwitch(bool on);
    void setInstructions(const QString &text);
    void setRecognizeVoice(bool on);
    void openShortcutDialog();
    void applicationActivated();
    // The calendar files: the dialog that adds one (a path typed or chosen), and the list's rows.
    void openAddCalendarDialog();
    // Adds an existing file or folder and connects the calendar with it; false (with the reason
    // shown under the list) when there is nothing to read there.
    bool addCalendarSource(const QString &path);
    void removeCalendarSource(const QString &path);
    QList<SettingsRow *> calendarSourceRows() const { return m_sourceRows; }
    // Stores the addresses typed so far (on Return, or when the field loses focus).
    void commitCalendarAddresses();
    QHTextField *calendarAddressesField() const { return m_addresses; }
    QString calendarSourceFailure() const;

    SettingsToggleRow *toggle(MeetingSettingValues::Key key) const;
    QHMenuSelect *whenDetectedSelect() const { return m_whenDetected; }
    QHMenuSelect *maximumSelect() const { return m_maximum; }
    QHMenuSelect *reminderSelect() const { return m_reminder; }
    QHMenuSelect *languageSelect() const { return m_language; }
    QHTextField *instructionsField() const { return m_instructions; }
    SettingsRow *calendarRow() const { return m_calendarRow; }
    bool calendarSwitchOn() const;
    // "Add Calendar…" while the calendar can't be read (nothing chosen, or nothing readable).
    SettingsButton *openCalendarSettingsButton() const { return m_openCalendar; }
    SettingsButton *addCalendarButton() const { return m_addSource; }
    bool showsCalendarSpinner() const;
    SettingsRow *tripleTapRow() const;
    QString notesShortcutHint() const;
    // What "Write notes with AI" says is sent where, as the AI now stands.
    QString notesWithAIDetail() const;
    QString voiceFailure() const;

    // What meeting notes still lack; shown only while they lack something.
    MeetingsSetupBanner *setupBanner() const { return m_setupBanner; }

Q_SIGNALS:
    void voiceProfileDeletionFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    void syncShortcutHint();
    void syncCalendarSources(const QStringList &sources);
    MeetingSettingValues *preferences() const;

    Services m_services;
    MeetingsSetupBanner *m_setupBanner = nullptr;
    QHash<int, SettingsToggleRow *> m_toggles;
    QHMenuSelect *m_whenDetected = nullptr;
    QHMenuSelect *m_maximum = nullptr;
    QHMenuSelect *m_reminder = nullptr;
    QHMenuSelect *m_language = nullptr;
    QHTextField *m_instructions = nullptr;
    QWidget *m_instructionsBlock = nullptr;
    SettingsRow *m_calendarRow = nullptr;
    class QHSwitch *m_calendarSwitch = nullptr;
    SettingsButton *m_openCalendar = nullptr;
    QWidget *m_sourcesBlock = nullptr;
    SettingsButton *m_addSource = nullptr;
    QList<SettingsRow *> m_sourceRows;
    QStringList m_shownSources;
    ListText *m_sourceFailure = nullptr;
    QHTextField *m_addresses = nullptr;
    bool m_addressesEdited = false;
    QWidget *m_spinner = nullptr;
    QHFadePresence *m_openCalendarPresence = nullptr;
    QHFadePresence *m_spinnerPresence = nullptr;
    SettingsRow *m_shortcutRow = nullptr;
    // The recorded shortcut's keycap before its text, or the text alone.
    QWidget *m_shortcutHint = nullptr;
    QHKeycap *m_hintKeycap = nullptr;
    ListText *m_hintText = nullptr;
    ListText *m_voiceFailure = nullptr;
    QSet<QString> m_languages;
    bool m_syncing = false;
};

} // namespace qh
