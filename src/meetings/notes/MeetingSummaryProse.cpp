/*
 * Converts summary text between its stored form, where a speaker is a placeholder such as
 * "{{S2}}", and a list of literal and speaker parts. parts() reads the stored form and text()
 * writes it, adding the marker and backslash escapes only when literal text could otherwise be
 * misread. runs() turns the parts into styled pieces for display, and editedRaw() carries an edit
 * of the displayed text back into the stored form, keeping the placeholders whose names the edit
 * left alone.
 */
#include "meetings/notes/MeetingSummaryProse.h"

#include "meetings/notes/MeetingSpeakerNames.h"

namespace qh {

namespace {

// The length of a placeholder starting at `i`, or 0.
qsizetype placeholderAt(QStringView body, qsizetype i)
{
    // The size check lets the three characters be read without running past the end. At least one
    // digit is required: "{{S12}}" gives 7, "{{S}}" gives 0.
    if (i + 5 > body.size() || body[i] != u'{' || body[i + 1] != u'{' || body[i + 2] != u'S')
        return 0;
    qsizetype j = i + 3;
    while (j < body.size() && body[j] >= u'0' && body[j] <= u'9')
        ++j;
    if (j == i + 3 || j + 2 > body.size() || body[j] != u'}' || body[j + 1] != u'}')
        return 0;
    return j + 2 - i;
}

} // namespace

QList<MeetingSummaryProse::Part> MeetingSummaryProse::parts(const QString &text)
{
    const bool escaped = text.startsWith(marker);
    const QStringView body = escaped ? QStringView(text).mid(marker.size()) : QStringView(text);
    QList<Part> out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < body.size();) {
        // Escapes count only after the marker; elsewhere a backslash is ordinary text. This test
        // comes before the placeholder test, so "\{{S2}}" yields a literal brace and then "{S2}}",
        // not a speaker.
        if (escaped && body[i] == u'\\' && i + 1 < body.size() && (body[i + 1] == u'\\' || body[i + 1] == u'{')) {
            out.append(Part::literal(body.mid(from, i - from).toString()));
            out.append(Part::literal(QString(body[i + 1])));
            i += 2;
            from = i;
            continue;
        }
        if (const qsizetype length = placeholderAt(body, i)) {
            // This literal is empty when a placeholder opens the text or follows another directly,
            // so readers of the list must accept empty parts.
            out.append(Part::literal(body.mid(from, i - from).toString()));
            out.append(Part::speaker(body.mid(i, length).toString()));
            i += length;
            from = i;
            continue;
        }
        ++i;
    }
    out.append(Part::literal(body.mid(from).toString()));
    return out;
}

QString MeetingSummaryProse::text(const QList<Part> &parts)
{
    QString plain;
    bool needsEscape = false;
    for (const Part &part : parts) {
        plain += part.text;
        // A single brace at the end matters because the next part may start with one: "{" before
        // "{{S2}}" gives "{{{S2}}", which displayText() would pair from the first brace and show
        // unreplaced.
        if (!part.isSpeaker() && (part.text.contains(QLatin1String("{{")) || part.text.endsWith(u'{')))
            needsEscape = true;
    }
    if (!needsEscape && !plain.startsWith(marker))
        return plain;
    QString out = marker;
    for (const Part &part : parts) {
        if (part.isSpeaker()) {
            out += part.text;
            continue;
        }
        QString literal = part.text;
        // Backslashes are doubled first; the other way round, those added before braces would be
        // doubled too.
        literal.replace(u'\\', QLatin1String("\\\\"));
        literal.replace(u'{', QLatin1String("\\{"));
        out += literal;
    }
    return out;
}

bool MeetingSummaryProse::containsPlaceholder(const QString &text)
{
    // Moves on by one character, not two, so that "{{{S2}}" is found at its second brace.
    for (qsizetype i = text.indexOf(QLatin1String("{{")); i >= 0; i = text.indexOf(QLatin1String("{{"), i + 1)) {
        if (placeholderAt(text, i))
            return true;
    }
    return false;
}

std::vector<MeetingMentionRun> MeetingSummaryProse::runs(const QString &text, const MeetingSpeakerNames &names, bool verbatim)
{
    if (verbatim)
        return {MeetingMentionRun{text, std::nullopt, std::nullopt, false, false}};
    std::vector<MeetingMentionRun> out;
    for (const Part &part : parts(text)) {
        if (!part.isSpeaker()) {
            if (!part.text.isEmpty())
                out.push_back({part.text, std::nullopt, std::nullopt, false, false});
            continue;
        }
        const QString id = part.speakerID();
        out.push_back(names.mentionRun(MeetingMentionTarget::forSpeaker(id), names.nameUsingFirstName(id), false));
    }
    return out;
}

MeetingTextRange MeetingSummaryProse::replacedRange(const QString &before, const QString &after)
{
    // Characters compare by their UTF-16 units, which is the same as by their UTF-8 bytes.
    return MeetingMentions::changedRange(after, before);
}

bool MeetingSummaryProse::sameBytes(const QString &a, const QString &b)
{
    return a.toUtf8() == b.toUtf8();
}

QString MeetingSummaryProse::editedRaw(const QString &raw, const QString &oldDisplay, const QString &newDisplay,
                                       std::optional<MeetingTextRange> changedRange,
                                       const std::function<QString(const QString &)> &name)
{
    // Goes through text() so that braces the user typed, even "{{S2}}", are escaped and stay
    // literal.
    const auto plain = [&] { return text({Part::literal(newDisplay)}); };
    if (!raw.contains(QLatin1String("{{")) && !raw.startsWith(marker))
        return plain();
    // The range is in positions of the old display text. Only names after the change move, by
    // delta.
    const MeetingTextRange changed = changedRange.value_or(replacedRange(oldDisplay, newDisplay));
    const qsizetype delta = newDisplay.size() - oldDisplay.size();
    struct Kept {
        qsizetype position; // in the new display text
        qsizetype length;   // of the name there
        QString placeholder;
    };
    std::vector<Kept> kept;
    QString rendered;
    for (const Part &part : parts(raw)) {
        if (!part.isSpeaker()) {
            rendered += part.text;
            continue;
        }
        // The callback receives the whole placeholder, braces included, not the bare identifier.
        const QString shown = name(part.text);
        const qsizetype p = rendered.size();
        const qsizetype length = shown.size();
        rendered += shown;
        // A name is kept if it lies wholly before or after the change, so typing right beside it
        // keeps it; one the change touches becomes plain text. With "Ann met Bob" edited to "Ann
        // greeted Bob", the change is at 4 with length 3 and delta is 4: Ann stays at 0 and Bob
        // moves from 8 to 12.
        if (changed.location >= p + length)
            kept.push_back({p, length, part.text});
        else if (p >= changed.location + changed.length)
            kept.push_back({p + delta, length, part.text});
    }
    // If the names now render differently from the old display, the positions collected above do
    // not fit the new text, so every placeholder is given up and the text stored as typed.
    if (!meetingjson::sameText(rendered, oldDisplay))
        return plain();
    QList<Part> out;
    qsizetype from = 0;
    for (const Kept &k : kept) {
        out.append(Part::literal(newDisplay.mid(from, k.position - from)));
        out.append(Part::speaker(k.placeholder));
        from = k.position + k.length;
    }
    out.append(Part::literal(newDisplay.mid(from)));
    return text(out);
}

} // namespace qh
