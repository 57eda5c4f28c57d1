#pragma once

#include "meetings/library/MeetingAskRecords.h"
#include "meetings/questions/MeetingAskTurn.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

// The texts of a chat's answers: speaker names for the tokens, the paragraphs and the plain text
// that Copy puts on the clipboard, error messages and the coverage note. Pure.
namespace MeetingAskPresentation {

using NameLookup = std::function<std::optional<QString>(const MeetingAskRequestBody::SpeakerRef &)>;

struct Paragraph {
    QString text;
    std::vector<MeetingAskRequestBody::LineRef> lines;
    bool operator==(const Paragraph &) const = default;
};

// The turn's own speaker first (through the owner's names), then the name the answer came
// with, then "You" for S0 and "Someone" for anyone else.
QString speakerName(const QString &token, const MeetingAskTurn &turn, const NameLookup &name);
QString withSpeakerNames(const QString &text, const MeetingAskTurn &turn, const NameLookup &name);
std::vector<Paragraph> paragraphs(const MeetingAskTurn &turn);
// Paragraphs with names, Markdown read and dropped, joined by blank lines; no citations.
QString copyText(const MeetingAskTurn &turn, const NameLookup &name);
QString message(const QString &code);
// Whether "Try Again" may be offered for a failure with this code.
bool isRetryable(const QString &code);
QStringList coverageLines(const MeetingAskCoverage &coverage);

} // namespace MeetingAskPresentation

} // namespace qh
