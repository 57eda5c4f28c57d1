#pragma once

#include "meetings/notes/MeetingUserNote.h"
#include "meetings/records/MeetingJson.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

// The user's own notes on a meeting while the editor works on them: ordered lines with list and
// heading prefixes, turned back into notes for saving, and the three-way merge that saves over
// a file another writer changed meanwhile. A plain value; its owner keeps it on one thread.
class MeetingUserNotesDraft {
public:
    static constexpr int kMaxLines = 1000;
    static constexpr int kMaxCharacters = 1000; // per line, in user-perceived characters

    struct Line {
        QUuid id;
        std::optional<double> at;
        QString text; // without its list or heading prefix
        MeetingUserNote::Kind kind = MeetingUserNote::Kind::Text;
        std::optional<bool> done; // to-dos only
        std::optional<bool> addedAfter;
        std::vector<MeetingMentionSpan> mentions;
        bool operator==(const Line &) const = default;
    };

    MeetingUserNotesDraft(const std::vector<MeetingUserNote> &notes, double duration);

    const std::vector<Line> &lines() const { return m_lines; }
    double duration() const { return m_duration; }
    std::vector<MeetingUserNote> noteRecords() const;

    // Each returns the line that takes the focus, or none.
    std::optional<QUuid> setText(const QString &text, const QUuid &line);
    std::optional<QUuid> insertLine(const QUuid &after);
    std::optional<QUuid> deleteBackward(const QUuid &line);
    void toggleDone(const QUuid &line);
    std::optional<QUuid> lineID(const QUuid &line, qsizetype offset) const;
    // The mentions of one line as the editor distributed a written text's spans.
    void setMentions(const QUuid &line, std::vector<MeetingMentionSpan> mentions);
    // The meeting's length changed: lines stamped "after the meeting" with the old length move
    // with it; lines with other times keep theirs.
    void setDuration(double duration);

    // What the user added or changed wins; what the user left alone takes the file's changes.
    static std::vector<MeetingUserNote> merge(const std::vector<MeetingUserNote> &base, const std::vector<MeetingUserNote> &mine,
                                              const std::vector<MeetingUserNote> &theirs);
    // The same over the stored JSON lists, in the form the meeting store's merge port takes.
    static meetingjson::Json mergeJson(const meetingjson::Json &base, const meetingjson::Json &mine, const meetingjson::Json &theirs);

    bool operator==(const MeetingUserNotesDraft &) const = default;

private:
    static Line emptyLine();
    qsizetype indexOf(const QUuid &line) const;
    void setLineText(Line &line, const QString &text);

    std::vector<Line> m_lines;
    double m_duration = 0;
};

} // namespace qh
