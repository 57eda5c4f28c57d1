/*
 * Carries mentions across a copy and paste of plain text by keeping their spans in memory beside
 * the clipboard. A copy writes the text first, then checks it against the clipboard and stores the
 * spans with the clipboard's change count. A paste gets them back only while the clipboard, count,
 * contacts file and text all still match. Spans are rebased to the copied text, and speaker
 * mentions also carry the contact they were bound to, for use in another meeting.
 */
#include "ui/meetings/people/MeetingMentionClipboard.h"

#include "insertion/paste/Pasteboard.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/notes/MeetingNotesRequestBody.h"

#include <QAction>
#include <QMenu>

namespace qh {

MeetingMentionClipboard &MeetingMentionClipboard::shared()
{
    static MeetingMentionClipboard clipboard;
    return clipboard;
}

std::optional<QString> MeetingMentionClipboard::plainText(const Pasteboard &pasteboard)
{
    if (pasteboard.itemCount() < 1)
        return std::nullopt;
    for (const QString &type : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")})
        if (const auto bytes = pasteboard.data(0, type))
            return QString::fromUtf8(*bytes);
    return std::nullopt;
}

bool MeetingMentionClipboard::copySelection(const QString &text, const std::vector<MeetingMentionSpan> &spans,
                                            MeetingTextRange range, const MeetingDocument *document, Pasteboard &pasteboard)
{
    // The write comes first because remember compares the clipboard's text with the selection and
    // takes its change count.
    if (!pasteboard.writeText(text.mid(range.location, range.length)))
        return false;
    if (document)
        remember(text, spans, range, *document, pasteboard);
    return true;
}

void MeetingMentionClipboard::remember(const QString &text, const std::vector<MeetingMentionSpan> &spans, MeetingTextRange range,
                                       const MeetingDocument &document, const Pasteboard &pasteboard)
{
    // The earlier copy goes before any check, so each early return below leaves nothing to
    // restore.
    m_copy.reset();
    if (spans.empty())
        return;
    if (range.location < 0 || range.length <= 0 || range.location + range.length > text.size())
        return;
    const QString selected = text.mid(range.location, range.length);
    if (plainText(pasteboard) != selected)
        return;
    Copy copy;
    const qsizetype selectionEnd = range.location + range.length;
    for (const MeetingMentionSpan &span : spans) {
        const auto covered = span.range(text);
        if (!covered || span.label.isEmpty())
            continue;
        // Only mentions wholly inside the selection are kept: with location 20 and length 10 the
        // end is 30, so a span at 26 of length 4 stays and one of length 5 is dropped.
        if (covered->location < range.location || covered->location + covered->length > selectionEnd)
            continue;
        if (span.target.kind == MeetingMentionTarget::Kind::Speaker && document.transcript()) {
            const MeetingEdits &edits = document.edits();
            // The binding is looked up by the resolved speaker but stored under the speaker as the
            // span names it, which is the key restore uses.
            const auto bound = edits.speakerContacts.constFind(resolvedSpeaker(edits, span.target.speaker));
            if (bound != edits.speakerContacts.constEnd())
                copy.linked.insert(span.target.speaker, *bound);
        }
        MeetingMentionSpan moved = span;
        // Relative to the selection: 26 in the text becomes 6 in the copy.
        moved.location -= range.location;
        copy.spans.push_back(moved);
    }
    if (copy.spans.empty())
        return;
    copy.board = &pasteboard;
    copy.change = pasteboard.keptChangeCount();
    copy.library = document.peopleStorePath();
    copy.meeting = document.id();
    copy.text = selected;
    m_copy = std::move(copy);
}

std::vector<MeetingMentionSpan> MeetingMentionClipboard::restore(const QString &pasted, const MeetingDocument &document,
                                                                 const Pasteboard &pasteboard) const
{
    if (!m_copy || m_copy->board != &pasteboard || m_copy->change != pasteboard.keptChangeCount())
        return {};
    if (m_copy->library != document.peopleStorePath() || m_copy->text != pasted)
        return {};
    auto known = [&](const QUuid &id) {
        return std::any_of(document.people().begin(), document.people().end(), [&](const MeetingPerson &p) { return p.id == id; });
    };
    std::vector<MeetingMentionSpan> out;
    for (MeetingMentionSpan span : m_copy->spans) {
        if (span.target.kind == MeetingMentionTarget::Kind::Contact) {
            if (!known(span.target.contact))
                continue;
        } else if (document.id() != m_copy->meeting) {
            // Outside the meeting it was copied from, a speaker mention becomes a mention of the
            // contact bound at copy time, and is left out when there was none or this document
            // lacks that contact.
            const auto bound = m_copy->linked.constFind(span.target.speaker);
            if (bound == m_copy->linked.constEnd() || !known(*bound))
                continue;
            span.target = MeetingMentionTarget::forContact(*bound);
        }
        span.isExplicit = true;
        out.push_back(span);
    }
    return out;
}

void rewireTextMenuEntry(QMenu &menu, QObject *receiver, const char *name, bool enabled, std::function<void()> act)
{
    for (QAction *action : menu.actions()) {
        if (action->objectName() != QLatin1String(name))
            continue;
        // Drops everything connected to the entry's triggered signal, the widget's own action
        // included; otherwise one click would run both.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, receiver, act);
    }
}

} // namespace qh
