/*
 * Turns a speaker identifier such as "S2" into the name and colour shown for it. The constructor
 * settles what depends on the whole transcript: which voice is the user's, the order in which
 * people first spoke and the number each other voice gets. The lookups are const and read that
 * state after passing the identifier through resolvedSpeaker(), so the edits decide which speaker
 * it stands for. Both naming methods try typedOrLinkedName() first and differ only in what they
 * call the user; mentionRun() and displayText() build on nameUsingFirstName().
 */
#include "meetings/notes/MeetingSpeakerNames.h"

#include "meetings/notes/MeetingNotesRequestBody.h"

#include <QCoreApplication>

#include <algorithm>

namespace qh {

namespace {

// Strips spaces and tabs only, so line breaks at the ends stay. Text made of nothing else comes
// back empty, which the callers treat as no name.
QString trimmedHorizontally(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t'))
        ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t'))
        --e;
    return text.mid(b, e - b);
}

} // namespace

MeetingSpeakerNames::Labels MeetingSpeakerNames::Labels::standard()
{
    return {QCoreApplication::translate("MeetingSpeakerNames", "You"),
            [](qint64 n) { return QCoreApplication::translate("MeetingSpeakerNames", "Person %1").arg(n); },
            QCoreApplication::translate("MeetingSpeakerNames", "Everyone else")};
}

MeetingSpeakerNames::MeetingSpeakerNames(const std::optional<MeetingTranscript> &transcript, const MeetingEdits &edits,
                                         const std::optional<QString> &userFirstName, Labels labels,
                                         const QList<MeetingPerson> &people)
    : m_edits(edits), m_labels(std::move(labels))
{
    // The first of several people with the same id wins.
    for (const MeetingPerson &person : people)
        if (!m_people.contains(person.id))
            m_people.insert(person.id, person);
    // Colours follow a speaker's place in the transcript's own list, not the order of speaking
    // kept in m_ordered.
    if (transcript)
        for (const auto &speaker : transcript->speakers)
            m_colorOrder << speaker.id;
    if (userFirstName) {
        const QString trimmed = trimmedHorizontally(*userFirstName);
        if (!trimmed.isEmpty())
            m_userFirstName = trimmed;
    }
    if (transcript)
        m_speakersSeparated = transcript->speakersSeparated;

    // The speaker chosen in the edits wins over the transcript's isSelf mark. A transcript with
    // neither leaves m_selfID empty, so no voice is taken for the user's; S0 is assumed only
    // without a transcript.
    if (edits.selfSpeaker) {
        m_selfID = resolvedSpeaker(edits, *edits.selfSpeaker);
    } else if (transcript) {
        for (const auto &speaker : transcript->speakers)
            if (speaker.isSelf) {
                m_selfID = resolvedSpeaker(edits, speaker.id);
                break;
            }
    } else {
        m_selfID = QStringLiteral("S0");
    }

    if (transcript) {
        auto utterances = transcript->utterances;
        // Sorts a copy by start time. Stability matters: utterances with equal starts keep the
        // transcript's order, so the numbers below come out the same on every build.
        std::stable_sort(utterances.begin(), utterances.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
        for (const auto &u : utterances) {
            // A speaker set for this one utterance replaces the transcript's before resolving, so
            // a voice whose utterances were all reassigned gets no place in the order.
            const QString speaker = resolvedSpeaker(edits, edits.utteranceSpeakers.value(u.id, u.speaker));
            if (!m_ordered.contains(speaker))
                m_ordered << speaker;
        }
    }
    if (m_selfID && m_ordered.removeOne(*m_selfID))
        m_ordered.prepend(*m_selfID);
    // The user's voice takes no number. If S2, S0 and S1 spoke in that order and S0 is the user,
    // m_ordered becomes S0, S2, S1 and the ordinals are S2 = 1 and S1 = 2.
    qint64 next = 1;
    for (const QString &speaker : std::as_const(m_ordered))
        if (speaker != m_selfID)
            m_ordinals.insert(speaker, next++);
}

// Expects an identifier that is already resolved. A linked contact beats a typed name, but a link
// to someone not in m_people falls through to the typed name, and a blank typed name counts as
// none.
std::optional<QString> MeetingSpeakerNames::typedOrLinkedName(const QString &r) const
{
    if (const auto contact = m_edits.speakerContacts.constFind(r); contact != m_edits.speakerContacts.cend())
        if (const auto person = m_people.constFind(*contact); person != m_people.cend())
            return person->name;
    if (const auto typed = m_edits.speakerNames.constFind(r); typed != m_edits.speakerNames.cend()) {
        const QString trimmed = trimmedHorizontally(*typed);
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

QString MeetingSpeakerNames::name(const QString &speaker) const
{
    const QString r = resolvedSpeaker(m_edits, speaker);
    if (auto named = typedOrLinkedName(r))
        return *named;
    if (r == m_selfID)
        return m_labels.you;
    // True only when the optional holds false. An empty one means the separation is unknown and is
    // handled by the next branch.
    if (m_speakersSeparated == false)
        return m_labels.everyoneElse;
    // With separation unknown, the number is read from the identifier itself: "S3" gives person 3.
    // "S0", a negative number or one too large for qint64 goes on to the ordinals.
    if (!m_speakersSeparated && r.startsWith(u'S')) {
        // A sign and digits only: Qt's number reading also passes over white space around them.
        const QStringView rest = QStringView(r).mid(1);
        const QStringView digits = rest.startsWith(u'+') || rest.startsWith(u'-') ? rest.mid(1) : rest;
        const bool plain = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        bool ok = false;
        const qint64 n = plain ? rest.toLongLong(&ok) : 0;
        if (ok && n > 0)
            return m_labels.person(n);
    }
    // A speaker who has no ordinal gets the number after the last one: with two numbered voices,
    // person 3.
    const auto ordinal = m_ordinals.constFind(r);
    return m_labels.person(ordinal != m_ordinals.cend() ? *ordinal : m_ordinals.size() + 1);
}

QString MeetingSpeakerNames::nameUsingFirstName(const QString &speaker) const
{
    const QString r = resolvedSpeaker(m_edits, speaker);
    if (auto named = typedOrLinkedName(r))
        return *named;
    if (r == m_selfID)
        return m_userFirstName.value_or(m_labels.you);
    return name(r);
}

std::optional<QUuid> MeetingSpeakerNames::contactID(const QString &speaker) const
{
    const auto it = m_edits.speakerContacts.constFind(resolvedSpeaker(m_edits, speaker));
    return it == m_edits.speakerContacts.cend() ? std::nullopt : std::optional<QUuid>(*it);
}

MeetingMentionRun MeetingSpeakerNames::mentionRun(const MeetingMentionTarget &target, const QString &label, bool isExplicit) const
{
    MeetingMentionRun run;
    run.target = target;
    run.isExplicit = isExplicit;
    if (target.kind == MeetingMentionTarget::Kind::Speaker) {
        run.text = nameUsingFirstName(target.speaker);
        // indexOf() gives -1 for a speaker the transcript does not list; the clamp turns that into
        // the first colour.
        run.colorIndex = std::max<qint64>(0, m_colorOrder.indexOf(resolvedSpeaker(m_edits, target.speaker)));
        run.isLinked = contactID(target.speaker).has_value();
        return run;
    }
    const auto person = m_people.constFind(target.contact);
    run.text = person != m_people.cend() ? person->name : label;
    run.isLinked = person != m_people.cend();
    for (const QString &speaker : m_ordered) {
        const QString r = resolvedSpeaker(m_edits, speaker);
        // value() returns a null QUuid for a speaker without a link, so contains() is needed to
        // keep a null target from matching that speaker.
        if (m_edits.speakerContacts.value(r) == target.contact && m_edits.speakerContacts.contains(r)) {
            run.colorIndex = std::max<qint64>(0, m_colorOrder.indexOf(r));
            return run;
        }
    }
    // A contact who has no voice in this meeting gets a colour from the id's text. The hash
    // depends on case and braces, so another spelling of the id could change the colour.
    run.colorIndex = speakerColorIndex(target.contact.toString(QUuid::WithoutBraces).toUpper());
    return run;
}

QString MeetingSpeakerNames::displayText(const QString &text) const
{
    QString out;
    if (text.startsWith(MeetingSummaryProse::marker)) {
        for (const auto &part : MeetingSummaryProse::parts(text))
            out += part.isSpeaker() ? nameUsingFirstName(part.speakerID()) : part.text;
        return out;
    }
    // Plain text pairs each "{{" with the first "}}" after it, as the reply's speaker labels were
    // rewritten (remapSpeakerTokens): a label inside a stray pair was never mapped to this
    // meeting's speakers, so it is shown as written rather than as whoever has that identifier.
    const auto isSpeakerID = [](QStringView inner) {
        return inner.size() > 1 && inner.front() == u'S'
            && std::all_of(inner.begin() + 1, inner.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    qsizetype at = 0;
    for (;;) {
        // In "{{x {{S2}}" the pair runs from the first braces to the end, its inside is "x {{S2",
        // and the whole is copied unchanged. MeetingSummaryProse::parts() would find a speaker
        // there.
        const qsizetype open = text.indexOf(QLatin1String("{{"), at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0)
            break;
        const QStringView inner = QStringView(text).mid(open + 2, close - open - 2);
        out += QStringView(text).mid(at, open - at);
        if (isSpeakerID(inner))
            out += nameUsingFirstName(inner.toString());
        else
            out += QStringView(text).mid(open, close + 2 - open);
        at = close + 2;
    }
    return out + QStringView(text).mid(at);
}

int speakerColorIndex(const QString &text)
{
    // Taking the remainder at each step keeps h below 12, so the product cannot overflow. The cast
    // to quint8 keeps bytes above 127 from counting as negative where char is signed. "S1" goes 83
    // % 12 = 11, then (11 * 31 + 49) % 12 = 6; empty text gives 0.
    int h = 0;
    for (const char byte : text.toUtf8())
        h = (h * 31 + int(quint8(byte))) % 12;
    return h;
}

} // namespace qh
