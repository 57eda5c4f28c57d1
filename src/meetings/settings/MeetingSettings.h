#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace qh {

// The meetings feature's settings, each stored under "Quillhaven.Meetings.<name>". One table of
// names, defaults and offered choices, read by the feature's own preferences and by the values the
// settings panes edit, so that the two cannot drift apart.
enum class MeetingSetting {
    suggestionsEnabled,
    whenDetected,
    stopWhenCallEnds,
    maximumDuration,
    calendarEnabled,
    reminderLead,
    showsNextMeeting,
    opensNotepad,
    tripleTapStartsNotes,
    hidesFromScreenSharing,
    notesWithAI,
    notesLanguage,
    notesInstructions,
    voiceProfileEnabled,
    notepadPinned,
    notepadDocked,
};

namespace meetingsettings {

inline const QString prefix = QStringLiteral("Quillhaven.Meetings.");

// Every setting, in the enumeration's order.
const QList<MeetingSetting> &all();
// The name under the prefix ("SuggestionsEnabled") and the whole stored key.
QString name(MeetingSetting setting);
QString key(MeetingSetting setting);
QVariant defaultValue(MeetingSetting setting);
// The values a numeric setting may take (maximumDuration and reminderLead, in seconds); empty for
// every other setting.
const QList<double> &choices(MeetingSetting setting);

} // namespace meetingsettings

} // namespace qh
