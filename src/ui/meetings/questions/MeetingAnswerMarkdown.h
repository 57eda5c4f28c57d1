#pragma once

#include <QList>
#include <QString>

namespace qh {

// One run of an answer paragraph after its inline Markdown was read.
struct MeetingAnswerRun {
    QString text;
    bool strong = false;
    bool emphasis = false;
    QString link; // the address as written; empty without a link
    bool operator==(const MeetingAnswerRun &) const = default;
};

// Reads one answer paragraph as inline Markdown through Qt's own reader with raw HTML off, so a
// tag an answer holds stays visible text. "- " at the start becomes a bullet; a paragraph that
// would start a block (a heading, a quote, a list, a fence) is read as plain inline text.
QList<MeetingAnswerRun> answerRuns(const QString &markdown);

} // namespace qh
