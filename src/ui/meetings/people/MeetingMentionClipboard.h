#pragma once

#include "meetings/records/MeetingMentions.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QObject;

namespace qh {

class MeetingDocument;
class Pasteboard;

// Remembers, inside the process, the last copied meeting text with its mentions, so that a paste
// of that same text restores them although the clipboard carries plain text only. A copy is
// recognised by the clipboard it went to and that clipboard's change count (anything written
// since, by any application, makes it stale; a clipboard manager taking the copy over with the
// same text right after it does not), and it serves only meetings with the same contacts file.
// Main thread; one shared instance.
class MeetingMentionClipboard {
public:
    struct Copy {
        const Pasteboard *board = nullptr;
        qint64 change = 0;
        QString library; // the contacts file
        QUuid meeting;
        QString text;
        std::vector<MeetingMentionSpan> spans; // relative to `text`
        QHash<QString, QUuid> linked;          // speaker as the mention stores it → bound contact
    };

    static MeetingMentionClipboard &shared();

    // After the selected text was written to `pasteboard` as its plain text.
    void remember(const QString &text, const std::vector<MeetingMentionSpan> &spans, MeetingTextRange range,
                  const MeetingDocument &document, const Pasteboard &pasteboard);
    // Writes `range` of `text` to `pasteboard` as plain text and, with a `document`, remembers its
    // mentions for a paste back. False when the clipboard refused it, so a cut keeps its words.
    bool copySelection(const QString &text, const std::vector<MeetingMentionSpan> &spans, MeetingTextRange range,
                       const MeetingDocument *document, Pasteboard &pasteboard);
    // The mentions to insert with `pasted` (relative to its start); empty unless it is the copy.
    std::vector<MeetingMentionSpan> restore(const QString &pasted, const MeetingDocument &document, const Pasteboard &pasteboard) const;

    const std::optional<Copy> &copy() const { return m_copy; }
    void forget() { m_copy.reset(); }

    // The clipboard's plain text as our text views write it.
    static std::optional<QString> plainText(const Pasteboard &pasteboard);

private:
    std::optional<Copy> m_copy;
};

// Puts the standard text menu's entry `name` ("edit-copy", …) on what our text views' keys do:
// `act`, run with `receiver`, enabled as `enabled`, instead of the widget's own action.
void rewireTextMenuEntry(QMenu &menu, QObject *receiver, const char *name, bool enabled, std::function<void()> act);

} // namespace qh
