/*
 * Holds the table of the meeting settings and answers lookups of their names, stored keys,
 * defaults and choices from it. The enum value is the row number, so the table and the enumeration
 * must keep the same order. The table and the lists are built on first use and stay for the rest
 * of the program, so the returned references remain valid.
 */
#include "meetings/settings/MeetingSettings.h"

#include <array>

namespace qh::meetingsettings {

namespace {
struct Entry {
    MeetingSetting setting;
    const char *name;
    // Its type counts as well as its value: 10800.0 makes the default a double, like the value a
    // valid stored duration is read as.
    QVariant fallback;
};

const std::array<Entry, 16> &table()
{
    using S = MeetingSetting;
    // A row added to the enum needs its row here at the same position and a larger array size.
    // With too few rows the array still compiles, and the last entries have a null name.
    static const std::array<Entry, 16> entries{{
        {S::suggestionsEnabled, "SuggestionsEnabled", true},
        {S::whenDetected, "WhenDetected", QStringLiteral("ask")},
        {S::stopWhenCallEnds, "StopWhenCallEnds", true},
        {S::maximumDuration, "MaximumDuration", 10800.0},
        {S::calendarEnabled, "CalendarEnabled", false},
        {S::reminderLead, "ReminderLead", 60.0},
        {S::showsNextMeeting, "ShowNextMeeting", true},
        {S::opensNotepad, "OpenNotepad", true},
        {S::tripleTapStartsNotes, "TripleTap", true},
        {S::hidesFromScreenSharing, "HideFromScreenSharing", false},
        {S::notesWithAI, "NotesWithAI", true},
        {S::notesLanguage, "NotesLanguage", QStringLiteral("auto")},
        {S::notesInstructions, "NotesInstructions", QString()},
        {S::voiceProfileEnabled, "VoiceProfileEnabled", true},
        {S::notepadPinned, "NotepadPinned", false},
        {S::notepadDocked, "NotepadDocked", true},
    }};
    return entries;
}

const Entry &entry(MeetingSetting setting)
{
    // Goes by position and does not compare the row's `setting`, so a swapped row would hand out
    // another setting's name and default.
    return table()[size_t(setting)];
}
} // namespace

const QList<MeetingSetting> &all()
{
    static const QList<MeetingSetting> settings = [] {
        QList<MeetingSetting> out;
        for (const Entry &e : table())
            out.append(e.setting);
        return out;
    }();
    return settings;
}

QString name(MeetingSetting setting)
{
    return QLatin1String(entry(setting).name);
}

QString key(MeetingSetting setting)
{
    // Built from the table's name, not the enumerator's: opensNotepad is stored under
    // "Quillhaven.Meetings.OpenNotepad". Changing a name in the table leaves values stored under
    // the old key unread.
    return prefix + name(setting);
}

QVariant defaultValue(MeetingSetting setting)
{
    return entry(setting).fallback;
}

const QList<double> &choices(MeetingSetting setting)
{
    // Each list contains its setting's default (10800 and 60), so the fallback is itself an
    // offered choice.
    static const QList<double> durations{3600, 7200, 10800, 14400};
    static const QList<double> leads{0, 60, 120, 300};
    static const QList<double> none;
    switch (setting) {
    case MeetingSetting::maximumDuration: return durations;
    case MeetingSetting::reminderLead: return leads;
    default: return none;
    }
}

} // namespace qh::meetingsettings
