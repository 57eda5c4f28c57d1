/*
 * Holds a meeting's notes as editable lines and turns them back into notes for saving. Edits find
 * their line by id, and text passes through setLineText, which applies the length limit, the typed
 * prefixes, the mention spans and the time stamp. The constructor and deleteBackward together keep
 * at least one line in the list. merge works apart from a draft, on three saved lists matched by
 * note id, and mergeJson wraps it for stored JSON.
 */
#include "meetings/transcript/MeetingUserNotesDraft.h"
#include "core/Graphemes.h"
#include "core/StoredJson.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qh {

using Kind = MeetingUserNote::Kind;

namespace {

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool blankOnOneLine(const QString &text)
{
    // Empty text counts as blank too, as all_of is true for an empty range.
    return std::all_of(text.cbegin(), text.cend(), isHorizontalSpace);
}

struct Prefix {
    QString text;
    Kind kind;
    std::optional<bool> done;
};

} // namespace

MeetingUserNotesDraft::Line MeetingUserNotesDraft::emptyLine()
{
    Line line;
    line.id = QUuid::createUuid();
    return line;
}

// A duration that is not finite or not above zero becomes 0, the same rule setDuration applies, so
// the two values can be compared exactly.
MeetingUserNotesDraft::MeetingUserNotesDraft(const std::vector<MeetingUserNote> &notes, double duration)
    : m_duration(std::isfinite(duration) && duration > 0 ? duration : 0)
{
    std::vector<MeetingUserNote> sorted = notes;
    MeetingUserNote::sortByTime(sorted);
    for (const auto &note : sorted) {
        // A to-do stored without a done value becomes an open one, and a stray value on another
        // kind is dropped.
        m_lines.push_back({note.id, note.at, note.text, note.kind,
                           note.kind == Kind::Todo ? std::optional(note.done.value_or(false)) : std::nullopt, note.addedAfter,
                           note.mentions});
    }
    if (m_lines.empty())
        m_lines.push_back(emptyLine());
}

std::vector<MeetingUserNote> MeetingUserNotesDraft::noteRecords() const
{
    std::vector<MeetingUserNote> out;
    for (const Line &line : m_lines) {
        const QString trimmed = line.text.trimmed();
        // Blank lines are not saved, so to merge an emptied note looks like a deleted one.
        if (trimmed.isEmpty())
            continue;
        MeetingUserNote note;
        note.id = line.id;
        note.at = line.at.value_or(m_duration);
        note.text = trimmed;
        note.kind = line.kind;
        if (line.kind == Kind::Todo)
            note.done = line.done.value_or(false);
        note.addedAfter = line.addedAfter;
        // The spans belong to the untrimmed text and have to be carried over to the trimmed one.
        note.mentions = MeetingMentions::inExcerpt(line.mentions, trimmed, line.text);
        out.push_back(std::move(note));
    }
    return out;
}

qsizetype MeetingUserNotesDraft::indexOf(const QUuid &id) const
{
    const auto it = std::find_if(m_lines.begin(), m_lines.end(), [&](const Line &l) { return l.id == id; });
    return it == m_lines.end() ? -1 : it - m_lines.begin();
}

void MeetingUserNotesDraft::setLineText(Line &line, const QString &given)
{
    // The trailing space is part of each marker, so "#1" stays plain text. No marker begins with
    // another, so their order does not matter.
    static const Prefix prefixes[] = {
        {QStringLiteral("- "), Kind::Bullet, std::nullopt},      {QStringLiteral("* "), Kind::Bullet, std::nullopt},
        {QStringLiteral("\u2022 "), Kind::Bullet, std::nullopt}, {QStringLiteral("[] "), Kind::Todo, false},
        {QStringLiteral("[ ] "), Kind::Todo, false},             {QStringLiteral("[x] "), Kind::Todo, true},
        {QStringLiteral("[X] "), Kind::Todo, true},              {QStringLiteral("# "), Kind::Heading, std::nullopt},
    };
    // The cut comes before the prefix is removed, so the prefix uses up part of the limit: 1000
    // characters starting with "- " leave 998.
    QString text = graphemes::prefix(given, kMaxCharacters);
    // Only plain lines are converted. "[x] Call" typed there becomes a ticked to-do reading
    // "Call", while "# " typed in a bullet stays in its text.
    if (line.kind == Kind::Text) {
        for (const Prefix &p : prefixes) {
            if (text.startsWith(p.text)) {
                text.remove(0, p.text.size());
                line.kind = p.kind;
                line.done = p.done;
                break;
            }
        }
    }
    // The kind may have changed already: "- " typed in an empty line leaves the text empty but
    // makes it a bullet.
    if (meetingjson::sameText(text, line.text))
        return;
    // Needs the old and the new text, so it must run before line.text is overwritten.
    line.mentions = MeetingMentions::adjusted(line.mentions, line.text, text);
    line.text = text;
    // The first non-blank text stamps a line that has no time with the meeting's length; the mark
    // lets setDuration move it later.
    if (!line.at && !blankOnOneLine(text)) {
        line.at = m_duration;
        line.addedAfter = true;
    }
}

std::optional<QUuid> MeetingUserNotesDraft::setText(const QString &text, const QUuid &id)
{
    qsizetype index = indexOf(id);
    if (index < 0)
        return std::nullopt;
    // A carriage return and line feed count as two breaks; the empty piece between them is skipped
    // below.
    static const QRegularExpression newlines(QStringLiteral("[\\n\\x0B\\f\\r\\x{85}\\x{2028}\\x{2029}]"));
    const QStringList pieces = text.split(newlines);
    // The first piece replaces the addressed line even when blank; only later pieces become lines
    // of their own, each with its own prefix.
    setLineText(m_lines[size_t(index)], pieces.first());
    std::optional<QUuid> inserted;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (blankOnOneLine(pieces[i]))
            continue;
        if (qsizetype(m_lines.size()) >= kMaxLines)
            break;
        Line line = emptyLine();
        setLineText(line, pieces[i]);
        ++index;
        inserted = line.id;
        m_lines.insert(m_lines.begin() + index, std::move(line));
    }
    return inserted;
}

std::optional<QUuid> MeetingUserNotesDraft::insertLine(const QUuid &after)
{
    const qsizetype index = indexOf(after);
    if (index < 0)
        return std::nullopt;
    Line &line = m_lines[size_t(index)];
    // Inserting after an empty list item ends the list instead: the item turns into plain text.
    // This adds no line, so it works at the line limit too.
    if (line.text.isEmpty() && (line.kind == Kind::Bullet || line.kind == Kind::Todo)) {
        line.kind = Kind::Text;
        line.done.reset();
        return line.id;
    }
    if (qsizetype(m_lines.size()) >= kMaxLines)
        return std::nullopt;
    Line next = emptyLine();
    // Lists continue with an open item, while a heading is followed by plain text.
    if (line.kind == Kind::Bullet) {
        next.kind = Kind::Bullet;
    } else if (line.kind == Kind::Todo) {
        next.kind = Kind::Todo;
        next.done = false;
    }
    // Taken before next is moved. The insert may reallocate the list, so line must not be used
    // after it.
    const QUuid id = next.id;
    m_lines.insert(m_lines.begin() + index + 1, std::move(next));
    return id;
}

std::optional<QUuid> MeetingUserNotesDraft::deleteBackward(const QUuid &id)
{
    const qsizetype index = indexOf(id);
    if (index < 0 || !m_lines[size_t(index)].text.isEmpty())
        return std::nullopt;
    Line &line = m_lines[size_t(index)];
    // The first deletion in an empty line only removes its list or heading kind; the next one
    // removes the line.
    if (line.kind != Kind::Text) {
        line.kind = Kind::Text;
        line.done.reset();
        return line.id;
    }
    if (m_lines.size() == 1)
        return std::nullopt;
    m_lines.erase(m_lines.begin() + index);
    // The focus goes to the line above, or to the new first line when index was 0.
    return m_lines[size_t(std::max<qsizetype>(0, index - 1))].id;
}

void MeetingUserNotesDraft::toggleDone(const QUuid &id)
{
    const qsizetype index = indexOf(id);
    if (index < 0 || m_lines[size_t(index)].kind != Kind::Todo)
        return;
    Line &line = m_lines[size_t(index)];
    line.done = !line.done.value_or(false);
}

std::optional<QUuid> MeetingUserNotesDraft::lineID(const QUuid &id, qsizetype offset) const
{
    const qsizetype index = indexOf(id);
    if (index < 0 || index + offset < 0 || index + offset >= qsizetype(m_lines.size()))
        return std::nullopt;
    return m_lines[size_t(index + offset)].id;
}

void MeetingUserNotesDraft::setMentions(const QUuid &id, std::vector<MeetingMentionSpan> mentions)
{
    const qsizetype index = indexOf(id);
    if (index >= 0)
        m_lines[size_t(index)].mentions = std::move(mentions);
}

void MeetingUserNotesDraft::setDuration(double duration)
{
    const double next = std::isfinite(duration) && duration > 0 ? duration : 0;
    if (next == m_duration)
        return;
    // Runs while m_duration still holds the old length, which is how the lines are recognised.
    // Going from 60 to 90 moves a marked line at 60 to 90 and leaves one at 45.
    for (Line &line : m_lines) {
        if (line.addedAfter.value_or(false) && line.at == m_duration)
            line.at = next;
    }
    m_duration = next;
}

std::vector<MeetingUserNote> MeetingUserNotesDraft::merge(const std::vector<MeetingUserNote> &base, const std::vector<MeetingUserNote> &mine,
                                                          const std::vector<MeetingUserNote> &theirs)
{
    const auto index = [](const std::vector<MeetingUserNote> &list) {
        QHash<QUuid, const MeetingUserNote *> byID;
        for (const auto &note : list) {
            // The first of duplicate ids wins. The map points into the given list, which must
            // outlive it.
            if (!byID.contains(note.id))
                byID.insert(note.id, &note);
        }
        return byID;
    };
    const auto b = index(base), m = index(mine), t = index(theirs);
    std::vector<QUuid> order;
    QSet<QUuid> seen;
    for (const auto *list : {&mine, &theirs}) {
        for (const auto &note : *list) {
            if (!seen.contains(note.id)) {
                seen.insert(note.id);
                order.push_back(note.id);
            }
        }
    }
    std::vector<MeetingUserNote> out;
    for (const QUuid &id : order) {
        const MeetingUserNote *inBase = b.value(id), *inMine = m.value(id), *inTheirs = t.value(id);
        const MeetingUserNote *result = nullptr;
        if (!inBase)
            result = inMine ? inMine : inTheirs;
        else if (!inMine)
            result = inTheirs && !(*inTheirs == *inBase) ? inTheirs : nullptr;
        else if (*inMine == *inBase)
            result = inTheirs;
        else
            result = inMine;
        if (result)
            out.push_back(*result);
    }
    MeetingUserNote::sortByTime(out);
    return out;
}

meetingjson::Json MeetingUserNotesDraft::mergeJson(const meetingjson::Json &base, const meetingjson::Json &mine,
                                                   const meetingjson::Json &theirs)
{
    // An unreadable base counts as empty, so no note looks deleted and those of both sides are
    // kept.
    const auto read = [](const meetingjson::Json &json) {
        auto notes = MeetingUserNote::listFromJson(json);
        return notes ? *notes : std::vector<MeetingUserNote>();
    };
    const auto mineNotes = MeetingUserNote::listFromJson(mine);
    // An unreadable list of the caller's is saved as it came, never dropped.
    if (!mineNotes)
        return mine;
    return MeetingUserNote::listToJson(merge(read(base), *mineNotes, read(theirs)));
}

} // namespace qh
