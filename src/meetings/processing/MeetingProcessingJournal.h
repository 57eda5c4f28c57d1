#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingJson.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

namespace qh {

// "journal.json": how far processing of one meeting has got, how often each stage was started
// (crashes included, since the count is written before the stage runs) and why it last failed.
struct MeetingProcessingJournal {
    // In running order; the order is also the comparison order.
    enum class Stage { Transcribing, Assembling, CompressingAudio, Done };
    static inline const QString fileName = QStringLiteral("journal.json");

    qint64 version = 1;
    Stage stage = Stage::Transcribing;
    QMap<QString, qint64> attempts; // by the stage's raw value
    QDateTime updatedAt;
    std::optional<QString> lastErrorCode;

    qint64 attemptsOf(Stage s) const { return attempts.value(rawValue(s), 0); }

    static QString rawValue(Stage stage);
    static std::optional<Stage> stageFromRawValue(const QString &raw);

    meetingjson::Json toJson() const;
    static Result<MeetingProcessingJournal> fromJson(const meetingjson::Json &value);
    bool operator==(const MeetingProcessingJournal &) const = default;
};

} // namespace qh
