/*
 * Turns readings of who is speaking into time spans per contact, keeps them as JSON, and votes on
 * which contact a transcript voice is. While recording, readings grow the spans; later the spans
 * are intersected with system-track utterances, and a label gets a contact only if it passes tests
 * of seconds, lines and share. The winners go into the edits where both label and contact are
 * still free. Spans hold host-clock nanoseconds and utterances hold seconds, so the vote needs the
 * recording's origin to line them up.
 */
#include "meetings/speakers/MeetingSpeakerEvidence.h"
#include "core/StoredJson.h"

#include <QMap>

#include <algorithm>
#include <cmath>

namespace qh {

using meetingjson::Json;

void MeetingSpeakerCapture::record(const std::optional<QUuid> &contact, quint64 t)
{
    // An empty reading cuts the chain, so two readings around it never join into one span.
    if (!contact) {
        last.reset();
        return;
    }
    // `last->second < t` has to hold before the unsigned subtraction, which would wrap otherwise.
    // Readings of one contact at 10.0, 10.5 and 13.0 s give the span 10.0–10.5; the third comes
    // 2.5 s later and only becomes the new `last`.
    if (last && last->first == *contact && last->second < t && t - last->second <= 2'000'000'000ULL) {
        const quint64 lt = last->second;
        auto &spans = evidence.spans;
        // The last span grows only if it ends exactly at the previous reading; after a cut or a
        // change of contact a new one starts there.
        if (!spans.empty() && spans.back().contact == *contact && spans.back().end == lt)
            spans.back().end = t;
        else
            spans.push_back(MeetingSpeakerEvidence::Span{*contact, lt, t});
    }
    last = std::pair{*contact, t};
}

Result<MeetingSpeakerEvidence> MeetingSpeakerEvidence::fromJson(const Json &value)
{
    const Json *version = meetingjson::member(value, "version");
    const Json *spans = meetingjson::member(value, "spans");
    if (!version || !spans || !spans->is_array())
        return meetingjson::decodeError(QStringLiteral("evidence: version or spans"));
    // Any whole number decodes here; `contacts` gives no answer for a version other than 1.
    const auto v = meetingjson::exactInteger(*version);
    if (!v)
        return meetingjson::decodeError(QStringLiteral("evidence.version"));
    MeetingSpeakerEvidence evidence;
    evidence.version = *v;
    for (const Json &s : *spans) {
        const auto contact = json::uuid(s, "contact");
        const Json *start = meetingjson::member(s, "start");
        const Json *end = meetingjson::member(s, "end");
        // A whole number may be held as signed or unsigned, so both are taken; a negative or
        // fractional time fails the whole decode. The order of start and end is not checked here,
        // as `contacts` skips spans that do not run forward.
        auto unsignedValue = [](const Json *v) {
            return v && (v->is_number_unsigned() || (v->is_number_integer() && v->get<qint64>() >= 0));
        };
        if (!contact || !unsignedValue(start) || !unsignedValue(end))
            return meetingjson::decodeError(QStringLiteral("evidence.spans"));
        evidence.spans.push_back(Span{*contact, start->get<quint64>(), end->get<quint64>()});
    }
    return evidence;
}

Json MeetingSpeakerEvidence::toJson() const
{
    Json list = Json::array();
    for (const Span &s : spans) {
        Json o = Json::object();
        o["contact"] = json::fromUuid(s.contact);
        o["start"] = s.start;
        o["end"] = s.end;
        list.push_back(std::move(o));
    }
    Json o = Json::object();
    o["version"] = version;
    o["spans"] = std::move(list);
    return o;
}

std::vector<MeetingSpeakerEvidence::Span> MeetingSpeakerEvidence::sortedSpans() const
{
    std::vector<Span> sorted = spans;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
    return sorted;
}

QHash<QString, QUuid> MeetingSpeakerEvidence::contacts(const MeetingTranscript &transcript, quint64 originNanos,
                                                       const QSet<QUuid> &people) const
{
    QHash<QString, QUuid> result;
    if (version != 1 || originNanos == 0 || !transcript.speakersSeparated || transcript.mode == MeetingMode::InRoom)
        return result;
    const double origin = double(originNanos);
    // Both values become doubles before the subtraction, so a span that began before the origin
    // gives negative seconds instead of wrapping.
    auto seconds = [origin](quint64 t) { return (double(t) - origin) / 1e9; };

    std::vector<Span> counted;
    for (const Span &s : spans) {
        // Drops empty spans, spans over by the origin and contacts not in `people`. This comes
        // before the overlap test, so dropped spans cannot spoil it.
        if (s.start < s.end && s.end > originNanos && people.contains(s.contact))
            counted.push_back(s);
    }
    std::stable_sort(counted.begin(), counted.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
    for (size_t i = 1; i < counted.size(); ++i) {
        // After sorting, comparing neighbours is enough. 1–3 s and 3–5 s pass, while 1–3 s and
        // 2.9–5 s void the whole answer, even for one contact.
        if (counted[i].start < counted[i - 1].end)
            return result; // overlapping spans: the evidence cannot be trusted
    }

    QHash<QString, double> talk;
    std::vector<const MeetingTranscript::Utterance *> kept;
    for (const auto &u : transcript.utterances) {
        if (u.track != MeetingTrack::System || u.speaker == QLatin1String("S0"))
            continue;
        // Talk time includes utterances that overlap others, though only the rest may vote, so a
        // voice heard mostly over others has a harder time reaching the 60 % below.
        talk[u.speaker] += std::max(u.end - u.start, 0.0);
        if (!u.overlapsOther)
            kept.push_back(&u);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto *a, const auto *b) { return a->start < b->start; });

    // label -> contact -> vote; ordered maps keep the "first best" rule deterministic.
    QMap<QString, QList<std::pair<QUuid, Vote>>> votes;
    // The reference points into the label's list and holds only until the next append to it, so it
    // is used at once.
    auto voteFor = [&](const QString &label, const QUuid &contact) -> Vote & {
        auto &list = votes[label];
        for (auto &entry : list) {
            if (entry.first == contact)
                return entry.second;
        }
        list.append({contact, Vote{}});
        return list.back().second;
    };
    size_t k = 0;
    for (const auto *u : kept) {
        if (!std::isfinite(u->start) || !std::isfinite(u->end) || !(u->start < u->end))
            continue;
        // `k` never moves back: utterances come by start and the spans do not overlap, so a span
        // that ended before this utterance cannot matter to a later one.
        while (k < counted.size() && seconds(counted[k].end) <= u->start)
            ++k;
        // Overlap is summed per contact first, so an utterance gives a contact at most one line:
        // two spans of 0.3 s make 0.6 s and one line, where each alone would make none.
        QList<std::pair<QUuid, double>> totals;
        for (size_t j = k; j < counted.size() && seconds(counted[j].start) < u->end; ++j) {
            const double overlap = std::min(u->end, seconds(counted[j].end)) - std::max(u->start, seconds(counted[j].start));
            if (overlap <= 0)
                continue;
            bool found = false;
            for (auto &entry : totals) {
                if (entry.first == counted[j].contact) {
                    entry.second += overlap;
                    found = true;
                }
            }
            if (!found)
                totals.append({counted[j].contact, overlap});
        }
        for (const auto &[contact, total] : totals) {
            Vote &vote = voteFor(u->speaker, contact);
            vote.seconds += total;
            if (total >= 0.5)
                ++vote.lines;
        }
    }

    QHash<QUuid, double> contactTotals;
    for (const auto &list : std::as_const(votes)) {
        for (const auto &[contact, vote] : list)
            contactTotals[contact] += vote.seconds;
    }
    for (auto it = votes.cbegin(); it != votes.cend(); ++it) {
        const auto &list = it.value();
        const std::pair<QUuid, Vote> *best = nullptr;
        double sum = 0;
        for (const auto &entry : list) {
            sum += entry.second.seconds;
            // The strict comparison leaves a tie with the contact that was voted for first.
            if (!best || entry.second.seconds > best->second.seconds)
                best = &entry;
        }
        if (!best || best->second.seconds < 3 || best->second.lines < 2)
            continue;
        if (talk.contains(it.key()) && best->second.seconds < 0.6 * talk.value(it.key()))
            continue;
        // The share must hold both ways. If S1 has 9 s of A and 0.5 s of B, and A has 1 s more on
        // S2, then 9/9.5 and 9/10 both pass and S1 gets A. Since a contact needs 85 % of its own
        // time on one label, it cannot win two.
        if (best->second.seconds >= 0.85 * sum && best->second.seconds >= 0.85 * contactTotals.value(best->first))
            result.insert(it.key(), best->first);
    }
    return result;
}

void applyAutomaticContacts(MeetingEdits &edits, const QHash<QString, QUuid> &contacts)
{
    // A label that others were merged into counts as decided too, though it is only a value in
    // `merges`.
    const QList<QString> mergedInto = edits.merges.values();
    for (auto it = contacts.cbegin(); it != contacts.cend(); ++it) {
        const QString &label = it.key();
        if (edits.speakerContacts.contains(label) || edits.speakerNames.contains(label) || edits.merges.contains(label)
            || mergedInto.contains(label) || edits.selfSpeaker == label || edits.suppressedAutomaticSpeakers.contains(label))
            continue;
        // Looked up afresh each time, so links added earlier in this loop also keep a contact from
        // getting a second label.
        if (edits.speakerContacts.values().contains(it.value()))
            continue;
        edits.speakerContacts.insert(label, it.value());
        // The second entry marks the link as automatic; a link missing there, or differing from
        // it, is taken as the user's own when evidence is pruned.
        edits.automaticSpeakerContacts.insert(label, it.value());
        // Set only when a link is added, so edits without a new link still compare equal and need
        // no write.
        edits.version = 2;
    }
}

} // namespace qh
