/*
 * Lists the editable pieces of a notes document and reads or locates the text of each. A field is
 * the address used by edits, while a path holds plain positions in the payload; `rows` produces
 * both side by side, and `text` works out the path for a single field. Both path overloads end in
 * one switch, `textIn`, which answers null for a place that does not exist. Whether a piece is
 * corrected or verbatim, and its mentions, are asked of the document itself.
 */
#include "meetings/summary/MeetingSummaryRows.h"

#include "meetings/notes/MeetingSpeakerNames.h"

#include <algorithm>

namespace qh {

using Kind = MeetingSummaryField::Kind;

namespace {

// Gives null for an index outside the list: with three elements, 2 is found, while 3 and -1 are
// not. The pointer is good until the vector changes.
template<typename Vector>
auto *at(Vector &v, qint64 i)
{
    return i >= 0 && i < qint64(v.size()) ? &v[size_t(i)] : nullptr;
}

// One switch serves both constant and writable payloads; the template arguments decide which kind
// of pointer comes out. A missing parent, such as a section that is not there, makes the whole
// lookup null.
template<typename Payload, typename Text>
Text *textIn(Payload &n, const MeetingSummaryPath &p)
{
    switch (p.kind) {
    // These two have no place a path can reach. `text` answers both before it builds a path, and a
    // gist row carries no path at all.
    case Kind::Gist:
    case Kind::Correction:
        return nullptr;
    case Kind::Overview:
        return &n.overview;
    case Kind::TopicHeading: {
        auto *s = at(n.sections, p.first);
        return s ? &s->heading : nullptr;
    }
    case Kind::Bullet:
    case Kind::Detail: {
        // Each level is checked before the next is entered, so a bad section index never reaches
        // the bullets, nor a bad bullet index the details.
        auto *s = at(n.sections, p.first);
        auto *b = s ? at(s->bullets, p.second) : nullptr;
        if (!b)
            return nullptr;
        if (p.kind == Kind::Bullet)
            return &b->text;
        return p.third >= 0 && p.third < b->details.size() ? &b->details[p.third] : nullptr;
    }
    case Kind::Decision: {
        auto *e = at(n.decisions, p.first);
        return e ? &e->text : nullptr;
    }
    case Kind::Action: {
        auto *e = at(n.actionItems, p.first);
        return e ? &e->text : nullptr;
    }
    case Kind::FactLabel:
    case Kind::FactValue: {
        auto *e = at(n.keyFacts, p.first);
        return e ? (p.kind == Kind::FactLabel ? &e->label : &e->value) : nullptr;
    }
    case Kind::Quote: {
        auto *e = at(n.quotes, p.first);
        return e ? &e->text : nullptr;
    }
    case Kind::Participant: {
        auto *e = at(n.participants, p.first);
        return e ? &e->summary : nullptr;
    }
    case Kind::Question: {
        auto *e = at(n.openQuestions, p.first);
        return e ? &e->text : nullptr;
    }
    case Kind::Risk: {
        auto *e = at(n.risks, p.first);
        return e ? &e->text : nullptr;
    }
    case Kind::Addition: {
        auto *e = at(n.userNotes, p.first);
        return e ? &e->addition : nullptr;
    }
    }
    // The switch has no default, so compilers that warn about unhandled enumerators can point out
    // a new kind. Until it has a case, such a kind ends here with null.
    return nullptr;
}

// The three numbers become the path's first, second and third position. Callers pass 0 for
// positions the kind does not use, which keeps paths comparable.
MeetingSummaryRow row(const MeetingSummaryField &field, qint64 a, qint64 b, qint64 c, QStringList sources,
                      std::optional<QString> subject = {})
{
    return {field, MeetingSummaryPath{field.kind, a, b, c}, std::move(sources), std::move(subject)};
}

} // namespace

const QString *MeetingSummaryPath::text(const MeetingNotesPayload &notes) const
{
    return textIn<const MeetingNotesPayload, const QString>(notes, *this);
}

// Lets a caller rewrite the text in place. The pointer leads into `notes` and must not be kept
// once its lists change.
QString *MeetingSummaryPath::text(MeetingNotesPayload &notes) const
{
    return textIn<MeetingNotesPayload, QString>(notes, *this);
}

// Rows come in a fixed order, and gist and overview are listed even when the notes are empty. One
// section with two bullets, the first having one detail, adds four rows: heading, bullet, detail,
// bullet.
std::vector<MeetingSummaryRow> MeetingSummaryRows::rows(const MeetingNotesDocument &document)
{
    const MeetingNotesPayload &n = document.notes;
    std::vector<MeetingSummaryRow> out;
    out.push_back({MeetingSummaryField::gist(), std::nullopt, {}, std::nullopt});
    out.push_back(row(MeetingSummaryField::overview(), 0, 0, 0, {}));
    for (qint64 s = 0; s < qint64(n.sections.size()); ++s) {
        const auto &section = n.sections[size_t(s)];
        // A heading takes the section's first and last source. One of them alone is enough; only
        // when both are missing are the sources of all its bullets joined, with repeats kept.
        QStringList headingSources;
        if (section.firstSource)
            headingSources << *section.firstSource;
        if (section.lastSource)
            headingSources << *section.lastSource;
        if (!section.firstSource && !section.lastSource) {
            for (const auto &bullet : section.bullets)
                headingSources << bullet.sources;
        }
        out.push_back(row(MeetingSummaryField::indexed(Kind::TopicHeading, s), s, 0, 0, headingSources));
        for (qint64 b = 0; b < qint64(section.bullets.size()); ++b) {
            const auto &bullet = section.bullets[size_t(b)];
            out.push_back(row(MeetingSummaryField::bullet(s, b), s, b, 0, bullet.sources));
            // Details have no sources of their own and take those of their bullet.
            for (qint64 d = 0; d < bullet.details.size(); ++d)
                out.push_back(row(MeetingSummaryField::detail(s, b, d), s, b, d, bullet.sources));
        }
    }
    const auto items = [&](const std::vector<MeetingNotesPayload::Item> &list, Kind kind) {
        for (qint64 i = 0; i < qint64(list.size()); ++i)
            out.push_back(row(MeetingSummaryField::indexed(kind, i), i, 0, 0, list[size_t(i)].sources));
    };
    items(n.decisions, Kind::Decision);
    for (qint64 i = 0; i < qint64(n.actionItems.size()); ++i)
        out.push_back(row(MeetingSummaryField::indexed(Kind::Action, i), i, 0, 0, n.actionItems[size_t(i)].sources));
    // Each fact gives two rows with the same index, told apart by kind, so label and value can be
    // edited separately.
    for (qint64 i = 0; i < qint64(n.keyFacts.size()); ++i) {
        out.push_back(row(MeetingSummaryField::indexed(Kind::FactLabel, i), i, 0, 0, n.keyFacts[size_t(i)].sources));
        out.push_back(row(MeetingSummaryField::indexed(Kind::FactValue, i), i, 0, 0, n.keyFacts[size_t(i)].sources));
    }
    // The speaker goes along as the subject of quotes and participants; for user notes below, the
    // line identifier does.
    for (qint64 i = 0; i < qint64(n.quotes.size()); ++i) {
        const auto &q = n.quotes[size_t(i)];
        out.push_back(row(MeetingSummaryField::indexed(Kind::Quote, i), i, 0, 0, {q.source}, q.speaker));
    }
    for (qint64 i = 0; i < qint64(n.participants.size()); ++i) {
        const auto &p = n.participants[size_t(i)];
        out.push_back(row(MeetingSummaryField::indexed(Kind::Participant, i), i, 0, 0, p.sources, p.speaker));
    }
    items(n.openQuestions, Kind::Question);
    items(n.risks, Kind::Risk);
    for (qint64 i = 0; i < qint64(n.userNotes.size()); ++i) {
        const auto &u = n.userNotes[size_t(i)];
        // The field keeps the line's identifier and the path its position in this document, so the
        // field still names the same line if the list is reordered.
        out.push_back(row(MeetingSummaryField::addition(u.lineID), i, 0, 0, u.sources, u.lineID));
    }
    return out;
}

// Only bounds are checked, so a row taken from another document may yield none or the words of a
// different piece.
std::optional<QString> MeetingSummaryRows::textAt(const MeetingNotesDocument &document, const MeetingSummaryRow &row)
{
    if (!row.path)
        return document.notes.gist;
    if (const QString *t = row.path->text(document.notes))
        return *t;
    return std::nullopt;
}

std::optional<QString> MeetingSummaryRows::text(const MeetingNotesDocument &document, const MeetingSummaryField &field)
{
    // Only detached corrections are found by id. One that stands on a piece is read through that
    // piece's own field, and its id gives none here.
    if (field.kind == Kind::Correction) {
        for (const auto &c : document.summaryPresentation.detached) {
            if (c.id == field.correction)
                return c.text;
        }
        return std::nullopt;
    }
    if (field.kind == Kind::Gist)
        return document.notes.gist;
    // The field's own place, without listing every row: each summary text asks, so a scan would
    // make a long summary's rows cost the square of their number.
    MeetingSummaryPath path{field.kind, 0, 0, 0};
    if (field.kind == Kind::Addition) {
        const auto &notes = document.notes.userNotes;
        // The identifier is turned into a position here; if two lines shared one, the first would
        // be taken.
        const auto it = std::find_if(notes.cbegin(), notes.cend(), [&](const auto &u) { return meetingjson::sameText(u.lineID, field.line); });
        if (it == notes.cend())
            return std::nullopt;
        path.first = qint64(it - notes.cbegin());
    } else {
        // Positions the kind does not use are forced to 0, whatever the field holds. With a count
        // of 2 and positions 1 and 2, the path becomes 1, 2, 0.
        const int indices = MeetingSummaryField::indexCount(field.kind);
        path.first = indices >= 1 ? field.first : 0;
        path.second = indices >= 2 ? field.second : 0;
        path.third = indices >= 3 ? field.third : 0;
    }
    if (const QString *t = path.text(document.notes))
        return *t;
    return std::nullopt;
}

std::optional<std::vector<MeetingMentionSpan>> MeetingSummaryRows::mentions(const MeetingNotesDocument &document,
                                                                             const MeetingSummaryField &field)
{
    return document.mentions(field);
}

bool MeetingSummaryRows::isCorrected(const MeetingNotesDocument &document, const MeetingSummaryField &field)
{
    return document.isCorrected(field);
}

bool MeetingSummaryRows::isVerbatim(const MeetingNotesDocument &document, const MeetingSummaryField &field)
{
    return document.isVerbatim(field);
}

// Quotes and actions are settled by kind alone, even before they have been edited. A detached
// correction follows what the document says of it, and every other kind is treated as prose.
bool MeetingSummaryRows::keepsEditsVerbatim(const MeetingNotesDocument &document, const MeetingSummaryField &field)
{
    switch (field.kind) {
    case Kind::Quote:
    case Kind::Action:
        return true;
    case Kind::Correction:
        return document.isVerbatim(field);
    default:
        return false;
    }
}

MeetingMentionRun MeetingSummaryRows::run(const MeetingSpeakerNames &names, const MeetingMentionSpan &span)
{
    return names.mentionRun(span.target, span.label, span.isExplicit);
}

} // namespace qh
