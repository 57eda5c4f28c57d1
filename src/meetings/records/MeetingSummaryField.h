#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingJson.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace qh {

// The address of one editable piece of an AI summary. Indices are positions in the notes'
// arrays; an `Addition` names a user-note line, a `Correction` a correction that stands alone.
// Stored as an object with exactly one member named after the case, payloads under "_0".."_2".
struct MeetingSummaryField {
    enum class Kind {
        Gist,
        Overview,
        TopicHeading,
        Bullet,
        Detail,
        Decision,
        Action,
        FactLabel,
        FactValue,
        Quote,
        Participant,
        Question,
        Risk,
        Addition,
        Correction,
    };

    Kind kind = Kind::Gist;
    qint64 first = 0;  // the index, or the section index
    qint64 second = 0; // the bullet index
    qint64 third = 0;  // the detail index
    QString line;      // Addition
    QUuid correction;  // Correction

    static MeetingSummaryField gist() { return make(Kind::Gist); }
    static MeetingSummaryField overview() { return make(Kind::Overview); }
    static MeetingSummaryField indexed(Kind kind, qint64 index) { return make(kind, index); }
    static MeetingSummaryField bullet(qint64 section, qint64 bullet) { return make(Kind::Bullet, section, bullet); }
    static MeetingSummaryField detail(qint64 section, qint64 bullet, qint64 detail)
    {
        return make(Kind::Detail, section, bullet, detail);
    }
    static MeetingSummaryField addition(const QString &line)
    {
        MeetingSummaryField f = make(Kind::Addition);
        f.line = line;
        return f;
    }
    static MeetingSummaryField forCorrection(const QUuid &id)
    {
        MeetingSummaryField f = make(Kind::Correction);
        f.correction = id;
        return f;
    }
    static MeetingSummaryField make(Kind kind, qint64 first = 0, qint64 second = 0, qint64 third = 0)
    {
        MeetingSummaryField f;
        f.kind = kind;
        f.first = first;
        f.second = second;
        f.third = third;
        return f;
    }

    // How many index payloads the kind carries (0 to 3).
    static int indexCount(Kind kind);

    static Result<MeetingSummaryField> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    bool operator==(const MeetingSummaryField &other) const;
};

QString summaryFieldKindName(MeetingSummaryField::Kind kind);
size_t qHash(const MeetingSummaryField &field, size_t seed = 0);

} // namespace qh
