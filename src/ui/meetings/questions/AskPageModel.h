#pragma once

#include "meetings/questions/MeetingAskSkill.h"
#include "meetings/questions/MeetingAskTurn.h"
#include "meetings/store/MeetingStore.h"
#include "meetings/transcript/MeetingLiveTranscript.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace qh {

// The questions page's decisions, apart from drawing: the composer's placeholder and whether it
// works, what a plain question sends, the suggestion skills, and how cited speakers and lines
// are described. Pure.
namespace AskPageModel {

struct ComposerState {
    QString placeholder;
    bool enabled = false;
    bool operator==(const ComposerState &) const = default;
};
ComposerState composerState(bool notesWithAI, bool hasClient);

// The trimmed question to ask, or none: blank, an unfinished "/" command, while answering or
// with the composer off.
std::optional<QString> plainQuestion(const QString &text, bool isAnswering, bool enabled);

// The library's first three built-in skills.
std::vector<MeetingAskSkill> suggestions(const std::vector<MeetingAskSkill> &builtIns);

// The first turn, oldest first, that names this speaker.
std::optional<QString> speakerName(const std::vector<MeetingAskTurn> &turns, const MeetingAskRequestBody::SpeakerRef &ref);

// A cited line as the chips show it: "Mar 3 · 12:04" (the date only while the meeting is in the
// library), "Name: “words”" cut at 140 characters, and the meeting's title.
std::optional<MeetingAskCitedLine> citedLine(const std::vector<MeetingAskTurn> &turns, const MeetingAskRequestBody::LineRef &ref,
                                             const std::vector<MeetingStore::IndexEntry> &entries, const QLocale &locale,
                                             const QTimeZone &zone);

} // namespace AskPageModel

} // namespace qh
