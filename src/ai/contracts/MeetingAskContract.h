#pragma once

#include "ai/contracts/AiServiceFailure.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

// The "meetings/v1/ask" contract: a question over meeting transcripts and the events of its
// streamed answer ("delta", "cite", "result", "error"). The application's question client and
// the service both read and write these.
namespace qh {

inline constexpr char kMeetingAskPath[] = "meetings/v1/ask";

// The body of one question, under request-local labels: meetings "m1"…, lines "u1"…, speakers
// "S0"…"S31" (S0 the user). Dates are "yyyy-MM-dd" in the user's time zone.
struct MeetingAskWireRequest {
    struct Utterance {
        QString id;
        QString speaker;
        double start = 0; // seconds, to hundredths
        QString text;
        bool operator==(const Utterance &) const = default;
    };
    struct Source {
        QString ref;
        QString localDate;
        std::optional<QString> title;
        std::vector<Utterance> utterances;
        bool operator==(const Source &) const = default;
    };
    struct Speaker {
        QString id;
        bool isUser = false;
        bool operator==(const Speaker &) const = default;
    };
    struct Turn {
        QString question;
        QString answer;
        std::optional<QString> skillInstructions;
        bool operator==(const Turn &) const = default;
    };

    QString requestVersion = QStringLiteral("a1");
    QString operationID; // lower-case UUID
    QString safetyIdentifier;
    QString scope = QStringLiteral("library"); // "meeting" or "library"
    QString today;
    QString question;
    std::optional<QString> skillInstructions;
    QStringList languageHints;
    std::vector<Source> sources;
    std::vector<Speaker> speakers;
    std::vector<Turn> history;

    // Compact, keys sorted, "/" as is.
    Result<QByteArray> toJson() const;
    static Result<MeetingAskWireRequest> fromJson(const QByteArray &body);
    bool operator==(const MeetingAskWireRequest &) const = default;
};

// One event of a streamed answer.
struct MeetingAskEvent {
    struct Text {
        qint64 block = 0;
        QString text;
        bool operator==(const Text &) const = default;
    };
    struct Citation {
        qint64 block = 0;
        QStringList lines; // request line ids ("u3")
        bool operator==(const Citation &) const = default;
    };
    struct Finished {
        bool incomplete = false;
        bool operator==(const Finished &) const = default;
    };
    std::variant<Text, Citation, Finished> value;
    bool operator==(const MeetingAskEvent &) const = default;

    // An event of the stream: an answer event or the failure that ends it (a malformed "error"
    // is "invalid_response"); none for events to pass over (other names, malformed deltas and
    // citations).
    static std::optional<std::variant<MeetingAskEvent, AiServiceFailure>> decode(const QString &name, const QByteArray &data);
    // The name and data line the service writes for this event.
    std::pair<QString, QByteArray> encode() const;
};

} // namespace qh
