#pragma once

#include "shell/MainWindowRequests.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

class DictationRecoveryCenter;
class EnhancementService;
class FileManagerReveal;
class ListText;
class MeetingFeatureService;
class PersonalDictionaryStore;
class QHDialogCenter;
class QHMenuSelect;
class ScratchpadService;
class SettingsButton;
class SettingsRow;
class TranscriptHistoryStore;
class WritingContextPreferences;
enum class HistoryRetention;

// The kinds of confirmation the Data & Privacy pane asks for.
enum class DataPrivacyConfirmation { oneDay = 1, stopKeeping = 2, deleteTranscripts = 3, forgetLearnedWords = 4 };

struct DataPrivacyTexts {
    QString title;
    QString message;
    QString confirm;
};
DataPrivacyTexts dataPrivacyTexts(DataPrivacyConfirmation kind);
// The AI Enhancement row's detail while enhancement is on.
QString enhancementPrivacyDetail(bool sharesNearbyText, bool instantDictationActive, bool onThisComputer = false,
                                 const QString &serverHost = {});

// The Data & Privacy tab: what stays on this computer and what is sent where, how long
// transcripts are kept, and the deletions (transcripts, learned words, meetings, notes), each
// confirmed first. Every deletion reports a failure under its row; none is reported as done
// before it is. Keeps no state beyond those failure lines. Main thread.
class DataPrivacySettingsPane final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        EnhancementService *enhancement = nullptr;
        WritingContextPreferences *writingContext = nullptr;
        TranscriptHistoryStore *history = nullptr;
        PersonalDictionaryStore *dictionary = nullptr;
        DictationRecoveryCenter *recovery = nullptr;
        MeetingFeatureService *meetings = nullptr;
        ScratchpadService *scratchpad = nullptr;
        QHDialogCenter *dialogs = nullptr;
        FileManagerReveal *reveal = nullptr;
        QString dataFolder;
        std::function<void(SettingsTab)> onShowTab;
    };
    explicit DataPrivacySettingsPane(Services services, QWidget *parent = nullptr);

    bool instantDictationIsActive() const;
    // The AI service is known to be out of reach: nothing leaves the computer.
    bool aiUnreachable() const;
    void requestRetention(HistoryRetention retention);
    void confirm(DataPrivacyConfirmation kind);
    void perform(DataPrivacyConfirmation kind);
    void confirmDeleteAllMeetings();
    void confirmDeleteAllNotes();

    SettingsRow *onThisComputerRow() const { return m_firstRow; }
    SettingsRow *keepRow() const { return m_keepRow; }
    QHMenuSelect *retentionSelect() const { return m_retention; }
    SettingsButton *deleteTranscriptsButton() const { return m_deleteTranscripts; }
    SettingsButton *forgetButton() const { return m_forget; }
    SettingsRow *enhancementRow() const { return m_enhancementRow; }
    SettingsRow *meetingsNotesRow() const { return m_meetingsRow; }
    SettingsRow *scratchpadNotesRow() const { return m_notesRow; }
    SettingsButton *deleteMeetingsButton() const { return m_deleteMeetings; }
    SettingsButton *deleteNotesButton() const { return m_deleteNotes; }
    // The failure lines, empty while there is none.
    QString historyFailure() const;
    QString meetingsFailure() const;
    QString notesFailure() const;

Q_SIGNALS:
    // A deletion finished (tests wait on it).
    void deletionFinished();

private:
    void sync();
    void showHistoryFailure(const QString &text);
    // What a confirmation does, reported in `pane` while it stands.
    static void carryOut(DataPrivacyConfirmation kind, TranscriptHistoryStore *history, DictationRecoveryCenter *recovery,
                         PersonalDictionaryStore *dictionary, QPointer<DataPrivacySettingsPane> pane);

    Services m_services;
    SettingsRow *m_firstRow = nullptr;
    SettingsRow *m_keepRow = nullptr;
    QHMenuSelect *m_retention = nullptr;
    SettingsButton *m_deleteTranscripts = nullptr;
    SettingsButton *m_forget = nullptr;
    SettingsRow *m_enhancementRow = nullptr;
    SettingsRow *m_meetingsRow = nullptr;
    SettingsButton *m_deleteMeetings = nullptr;
    SettingsRow *m_notesRow = nullptr;
    SettingsButton *m_deleteNotes = nullptr;
    ListText *m_historyFailure = nullptr;
    ListText *m_meetingsFailure = nullptr;
    ListText *m_notesFailure = nullptr;
};

} // namespace qh
