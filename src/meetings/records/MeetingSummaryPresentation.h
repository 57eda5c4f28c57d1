#pragma once

#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingSummaryField.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QUuid>

#include <vector>

namespace qh {

// What applying a meeting's summary corrections put where on one notes document. Lives only in
// memory beside the document it was made for; a document read from disk carries an empty one.
struct MeetingSummaryPresentation {
    QHash<MeetingSummaryField, QUuid> applied;
    QHash<MeetingSummaryField, QString> originalWords;
    QHash<MeetingSummaryField, std::vector<MeetingMentionSpan>> mentions;
    QSet<qint64> editedActions;
    QMap<qint64, MeetingSummaryCorrection> actionOrigins;
    std::vector<MeetingSummaryCorrection> detached;

    bool operator==(const MeetingSummaryPresentation &) const = default;
};

} // namespace qh
