#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingJson.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

// People mentioned in meeting text. Every location and length counts UTF-16 code units, the
// units of QString and of the editors.
namespace qh {

struct MeetingTextRange {
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const MeetingTextRange &) const = default;
};

struct MeetingMentionTarget {
    enum class Kind { Speaker, Contact };
    Kind kind = Kind::Speaker;
    QString speaker; // a transcript speaker id, for Speaker
    QUuid contact;   // for Contact

    static MeetingMentionTarget forSpeaker(const QString &id) { return {Kind::Speaker, id, {}}; }
    static MeetingMentionTarget forContact(const QUuid &id) { return {Kind::Contact, {}, id}; }
    static Result<MeetingMentionTarget> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    bool operator==(const MeetingMentionTarget &other) const;
};

struct MeetingMentionSpan {
    qint64 location = 0;
    QString label;
    MeetingMentionTarget target;
    bool isExplicit = false;

    // The covered range when the label stands at `location` exactly (code unit by code unit) on
    // character boundaries; none otherwise.
    std::optional<MeetingTextRange> range(const QString &text) const;

    static Result<MeetingMentionSpan> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    bool operator==(const MeetingMentionSpan &other) const;
};

struct MeetingMentionRun {
    QString text;
    std::optional<MeetingMentionTarget> target;
    std::optional<qint64> colorIndex;
    bool isLinked = false;
    bool isExplicit = false;
    bool operator==(const MeetingMentionRun &other) const;
};

namespace MeetingMentions {
using RunMaker = std::function<MeetingMentionRun(const MeetingMentionSpan &)>;

std::vector<MeetingMentionRun> runs(const QString &text, const std::vector<MeetingMentionSpan> &spans, const RunMaker &maker);
std::vector<MeetingMentionRun> unresolvedRuns(const QString &text, const std::vector<MeetingMentionSpan> &spans);
std::vector<MeetingMentionSpan> spans(const std::vector<MeetingMentionRun> &runs);
// The spans that survive an edit, placed for the new text; without a range, the range is the
// stretch between the two texts' common prefix and suffix.
std::vector<MeetingMentionSpan> adjusted(const std::vector<MeetingMentionSpan> &spans, const QString &oldText,
                                         const QString &newText, std::optional<MeetingTextRange> changedRange = {});
std::vector<MeetingMentionSpan> inExcerpt(const std::vector<MeetingMentionSpan> &spans, const QString &excerpt,
                                          const QString &fullText);
struct PendingQuery {
    MeetingTextRange range; // from the at sign to the caret
    QString query;
    bool operator==(const PendingQuery &) const = default;
};
std::optional<PendingQuery> pendingQuery(const QString &text, MeetingTextRange selection);

// The range of the old text an edit replaced, compared character by character.
MeetingTextRange changedRange(const QString &newText, const QString &oldText);
} // namespace MeetingMentions

} // namespace qh
