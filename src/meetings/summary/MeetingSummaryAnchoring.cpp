/*
 * Ties a correction to the piece of a summary it was made for and finds that piece again, also in
 * regenerated notes. Making a correction records its field, generation, sources, subject and
 * original words. Within the same generation the field alone finds the row; across generations
 * those recorded traits are compared, and only an unambiguous match counts. Carrying a field from
 * one document to another first follows the correction's id and then falls back on a throwaway
 * correction put through the same search. Everything is computed from the arguments, with no state
 * kept between calls.
 */
#include "meetings/summary/MeetingSummaryAnchoring.h"

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>

namespace qh {

using Kind = MeetingSummaryField::Kind;

QString meetingSummarySaveErrorName(MeetingSummarySaveError error)
{
    switch (error) {
    case MeetingSummarySaveError::Conflict:
        return QStringLiteral("conflict");
    case MeetingSummarySaveError::Unavailable:
        return QStringLiteral("unavailable");
    }
    return {};
}

QUuid MeetingSummaryAnchoring::actionCorrectionID(const QString &actionItemKey)
{
    const QByteArray digest = QCryptographicHash::hash(actionItemKey.toUtf8(), QCryptographicHash::Sha256);
    // A UUID takes exactly 16 of the digest's 32 bytes. They are used as they are, so the version
    // and variant bits say nothing here.
    return QUuid::fromRfc4122(QByteArrayView(digest).first(16));
}

// Rows passed in have to be those of this same document, since both the lookup and the uniqueness
// count rely on them.
Result<MeetingSummaryCorrection, MeetingSummarySaveError>
MeetingSummaryAnchoring::correction(const MeetingNotesDocument &document, const MeetingSummaryField &field, const QString &text,
                                    const std::vector<MeetingSummaryRow> *givenRows)
{
    // Declared outside the branch because the pointer and the reference below go on using it until
    // the function returns.
    std::vector<MeetingSummaryRow> computed;
    if (!givenRows) {
        computed = MeetingSummaryRows::rows(document);
        givenRows = &computed;
    }
    const std::vector<MeetingSummaryRow> &rows = *givenRows;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const MeetingSummaryRow &r) { return r.field == field; });
    if (row == rows.end())
        return MeetingSummarySaveError::Unavailable;

    const MeetingSummaryPresentation &p = document.summaryPresentation;
    MeetingSummaryCorrection c;
    // Words kept from before an earlier edit win over the current text. Otherwise correcting an
    // already corrected piece would record the edited words as the original.
    if (const auto it = p.originalWords.constFind(field); it != p.originalWords.cend())
        c.originalText = *it;
    else
        c.originalText = MeetingSummaryRows::textAt(document, *row).value_or(QString());
    // Pieces inside a topic also remember its heading, again in its original words if it was
    // edited. An index outside the sections leaves the heading unset.
    if (field.kind == Kind::TopicHeading || field.kind == Kind::Bullet || field.kind == Kind::Detail) {
        const MeetingSummaryField heading = MeetingSummaryField::indexed(Kind::TopicHeading, field.first);
        if (const auto it = p.originalWords.constFind(heading); it != p.originalWords.cend())
            c.sectionHeading = *it;
        else if (field.first >= 0 && field.first < qint64(document.notes.sections.size()))
            c.sectionHeading = document.notes.sections[size_t(field.first)].heading;
    }
    // Actions get the id derived from their key, so correcting one again yields the same id; other
    // pieces get a new one each time.
    c.id = field.kind == Kind::Action ? actionCorrectionID(document.actionItemKey(field.first)) : QUuid::createUuid();
    c.generation = document.generation;
    c.field = field;
    c.text = text;
    c.sources = row->sources;
    c.subject = row->subject;
    // Counted last, because matches reads the traits filled in above. Two bullets with equal
    // subject and sources count as 2, which makes this false and keeps the correction from moving
    // to another generation.
    c.uniqueInOriginal =
        std::count_if(rows.begin(), rows.end(), [&](const MeetingSummaryRow &r) { return matches(r, c, document); }) == 1;
    return c;
}

bool MeetingSummaryAnchoring::matches(const MeetingSummaryRow &row, const MeetingSummaryCorrection &correction,
                                      const MeetingNotesDocument &document)
{
    if (row.field.kind != correction.field.kind)
        return false;
    // Two absent subjects agree. Once presence is known to be equal, testing the row's subject is
    // enough before reading both.
    if (row.subject.has_value() != correction.subject.has_value()
        || (row.subject && !meetingjson::sameText(*row.subject, *correction.subject)))
        return false;
    const Kind kind = row.field.kind;
    // For these kinds, kind and subject settle it; sources and wording are not compared.
    if (kind == Kind::Addition || kind == Kind::Gist || kind == Kind::Overview)
        return true;
    // Compared as sets, so order and repeats do not matter: a, b, a equals b, a. The wording is
    // not looked at, so reworded text on the same sources still matches.
    if (!row.sources.isEmpty()) {
        return QSet<QString>(row.sources.begin(), row.sources.end())
            == QSet<QString>(correction.sources.begin(), correction.sources.end());
    }
    // Without sources on either side only the wording is left to compare, and that needs a path to
    // the text.
    if (!correction.sources.isEmpty() || !row.path)
        return false;
    const MeetingSummaryPresentation &p = document.summaryPresentation;
    QString own;
    if (const auto it = p.originalWords.constFind(row.field); it != p.originalWords.cend())
        own = *it;
    else if (const QString *t = row.path->text(document.notes))
        own = *t;
    // An empty original matches nothing; otherwise it would fit every row whose own text is empty.
    return !correction.originalText.isEmpty() && meetingjson::sameText(correction.originalText, own);
}

std::optional<MeetingSummaryRow> MeetingSummaryAnchoring::rowFor(const MeetingNotesDocument &document,
                                                                 const MeetingSummaryCorrection &correction,
                                                                 const std::vector<MeetingSummaryRow> &rows)
{
    // In the same generation the field is exact, so a row that is gone gives none instead of a
    // search for something similar.
    if (meetingjson::sameText(correction.generation, document.generation)) {
        for (const auto &r : rows) {
            if (r.field == correction.field)
                return r;
        }
        return std::nullopt;
    }
    if (!correction.uniqueInOriginal)
        return std::nullopt;
    std::optional<MeetingSummaryRow> found;
    for (const auto &r : rows) {
        if (!matches(r, correction, document))
            continue;
        // A second match makes the target ambiguous, and no row is better than the wrong one.
        if (found)
            return std::nullopt;
        found = r;
    }
    return found;
}

// Tries the evidence from strongest to weakest: a shared correction id, a detached correction made
// for this very field, then a match by traits.
std::optional<MeetingSummaryField> MeetingSummaryAnchoring::fieldMatching(const MeetingNotesDocument &target,
                                                                          const MeetingSummaryField &field,
                                                                          const MeetingNotesDocument &source)
{
    const MeetingSummaryPresentation &sp = source.summaryPresentation;
    const MeetingSummaryPresentation &tp = target.summaryPresentation;
    std::optional<QUuid> id;
    if (field.kind == Kind::Action) {
        if (const auto it = sp.actionOrigins.constFind(field.first); it != sp.actionOrigins.cend())
            id = it->id;
    } else if (field.kind == Kind::Correction) {
        id = field.correction;
    } else if (const auto it = sp.applied.constFind(field); it != sp.applied.cend()) {
        id = *it;
    }
    if (id) {
        // Detached corrections are asked before applied ones, so an id present in both leads to
        // the detached one.
        if (std::any_of(tp.detached.begin(), tp.detached.end(), [&](const auto &c) { return c.id == *id; }))
            return MeetingSummaryField::forCorrection(*id);
        for (auto it = tp.applied.cbegin(); it != tp.applied.cend(); ++it) {
            if (it.value() == *id)
                return it.key();
        }
        // A field of this kind is known by its correction alone, so once the id is not found there
        // is nothing else to search by.
        if (field.kind == Kind::Correction)
            return std::nullopt;
    }
    // Catches a piece whose correction the source does not show as applied but which the target
    // lists as detached, made for the same field in the source's generation.
    for (const auto &c : tp.detached) {
        if (meetingjson::sameText(c.generation, source.generation) && c.field == field)
            return MeetingSummaryField::forCorrection(c.id);
    }
    // The empty text does not matter, as only the recorded traits are used and the correction is
    // then discarded.
    const auto fresh = correction(source, field, QString());
    if (!fresh)
        return std::nullopt;
    const auto landed = rowFor(target, *fresh, MeetingSummaryRows::rows(target));
    if (!landed)
        return std::nullopt;
    return landed->field;
}

} // namespace qh
