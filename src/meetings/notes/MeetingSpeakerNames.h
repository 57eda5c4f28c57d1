#pragma once

#include "meetings/notes/MeetingSummaryProse.h"
#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingMentions.h"
#include "meetings/records/MeetingPerson.h"
#include "meetings/records/MeetingTranscript.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace qh {

// What every meeting view, copy and export calls a speaker, from the transcript, the user's
// edits, the contact directory and the user's first name. An immutable value; whoever holds one
// builds a new one when any of its inputs changes. Any thread.
class MeetingSpeakerNames {
public:
    struct Labels {
        QString you;
        std::function<QString(qint64)> person; // callable from any thread
        QString everyoneElse;
        // "You", "Person %n" and "Everyone else", translated.
        static Labels standard();
    };

    MeetingSpeakerNames(const std::optional<MeetingTranscript> &transcript, const MeetingEdits &edits,
                        const std::optional<QString> &userFirstName, Labels labels, const QList<MeetingPerson> &people);

    QString name(const QString &speaker) const;
    // The same, but the user's own voice goes by the user's first name.
    QString nameUsingFirstName(const QString &speaker) const;
    std::optional<QUuid> contactID(const QString &speaker) const;
    MeetingMentionRun mentionRun(const MeetingMentionTarget &target, const QString &label, bool isExplicit) const;
    // Summary text with every speaker placeholder ("{{S2}}") replaced by a name.
    QString displayText(const QString &text) const;

    const QStringList &ordered() const { return m_ordered; }
    const std::optional<QString> &selfID() const { return m_selfID; }
    const QHash<QString, qint64> &ordinals() const { return m_ordinals; }

private:
    std::optional<QString> typedOrLinkedName(const QString &resolved) const;

    QHash<QUuid, MeetingPerson> m_people;
    QStringList m_colorOrder;
    MeetingEdits m_edits;
    Labels m_labels;
    std::optional<QString> m_userFirstName;
    std::optional<QString> m_selfID;
    std::optional<bool> m_speakersSeparated;
    QHash<QString, qint64> m_ordinals;
    QStringList m_ordered;
};

// One of the twelve speaker colours for a text, the same for the same text every time.
int speakerColorIndex(const QString &text);

} // namespace qh
