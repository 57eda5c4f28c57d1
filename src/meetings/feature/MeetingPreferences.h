#pragma once

#include "meetings/calendar/NextMeetingPreferences.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/detection/MeetingDetector.h"
#include "meetings/settings/MeetingSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qh {

class AppDefaults;

// Every setting of the meetings feature, each mirrored to its own "Quillhaven.Meetings.<name>"
// key, with its default, from the one table of MeetingSettings.h. Values are read once at
// construction (a stored value of another type, or a choice the feature does not offer, gives the
// default) and written at every assignment, unvalidated.
// Also keeps the date system audio was first confirmed and the detector's prompt statistics.
// `changed` is published when any setting changes, before it is written. Main thread.
class MeetingPreferences final : public NextMeetingPreferences {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingPreferences)

public:
    static inline const QString prefix = meetingsettings::prefix;
    static inline const QString systemAudioConfirmedKey = QStringLiteral("Quillhaven.Meetings.SystemAudioConfirmedAt");
    static inline const QString promptStatsKey = QStringLiteral("Quillhaven.Meetings.PromptStats");
    static inline const QString introducedKey = QStringLiteral("Quillhaven.Meetings.Introduced");

    explicit MeetingPreferences(AppDefaults &defaults, QObject *parent = nullptr);

    bool suggestionsEnabled() const { return m_suggestionsEnabled; }
    MeetingDetector::WhenDetected whenDetected() const { return m_whenDetected; }
    bool stopWhenCallEnds() const { return m_stopWhenCallEnds; }
    double maximumDuration() const { return m_maximumDuration; }
    bool calendarEnabled() const override { return m_calendarEnabled; }
    double reminderLead() const { return m_reminderLead; }
    bool notesWithAI() const { return m_notesWithAI; }
    QString notesLanguage() const { return m_notesLanguage; }
    QString notesInstructions() const { return m_notesInstructions; }
    bool opensNotepad() const { return m_opensNotepad; }
    bool notepadPinned() const { return m_notepadPinned; }
    bool notepadDocked() const { return m_notepadDocked; }
    bool voiceProfileEnabled() const { return m_voiceProfileEnabled; }
    bool hidesFromScreenSharing() const { return m_hidesFromScreenSharing; }
    bool tripleTapStartsNotes() const { return m_tripleTapStartsNotes; }
    bool showsNextMeeting() const override { return m_showsNextMeeting; }
    bool systemAudioConfirmed() const { return m_systemAudioConfirmed; }

    void setSuggestionsEnabled(bool value);
    void setWhenDetected(MeetingDetector::WhenDetected value);
    void setStopWhenCallEnds(bool value);
    void setMaximumDuration(double value);
    void setCalendarEnabled(bool value);
    void setReminderLead(double value);
    void setNotesWithAI(bool value);
    void setNotesLanguage(const QString &value);
    void setNotesInstructions(const QString &value);
    void setOpensNotepad(bool value);
    void setNotepadPinned(bool value);
    void setNotepadDocked(bool value);
    void setVoiceProfileEnabled(bool value);
    void setHidesFromScreenSharing(bool value);
    void setTripleTapStartsNotes(bool value);
    void setShowsNextMeeting(bool value);
    // In memory only; the stored date is written by confirmSystemAudio().
    void setSystemAudioConfirmed(bool value);
    // Reads the settings again as another writer (the settings window) left them, and publishes
    // `changed` when one of them differs. The system audio's confirmation stays as it is.
    void reload();

    void confirmSystemAudio(const QDateTime &at);
    MeetingDetector::Stats promptStats() const;
    void setPromptStats(const MeetingDetector::Stats &stats);
    bool introductionDue() const;
    void markIntroduced();

    MeetingCoordinator::Settings coordinatorSettings(const QStringList &languages) const;

private:
    bool readBool(MeetingSetting setting) const;
    double readChoice(MeetingSetting setting) const;
    QString readString(MeetingSetting setting) const;
    void writeBool(MeetingSetting setting, bool &field, bool value);
    void writeDouble(MeetingSetting setting, double &field, double value);
    void writeString(MeetingSetting setting, QString &field, const QString &value);

    AppDefaults &m_defaults;
    // Read from the settings (or the table's defaults) at construction and at reload().
    bool m_suggestionsEnabled = false;
    MeetingDetector::WhenDetected m_whenDetected = MeetingDetector::WhenDetected::Ask;
    bool m_stopWhenCallEnds = false;
    double m_maximumDuration = 0;
    bool m_calendarEnabled = false;
    double m_reminderLead = 0;
    bool m_notesWithAI = false;
    QString m_notesLanguage;
    QString m_notesInstructions;
    bool m_opensNotepad = false;
    bool m_notepadPinned = false;
    bool m_notepadDocked = false;
    bool m_voiceProfileEnabled = false;
    bool m_hidesFromScreenSharing = false;
    bool m_tripleTapStartsNotes = false;
    bool m_showsNextMeeting = false;
    bool m_systemAudioConfirmed = false;
};

} // namespace qh
