#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

namespace qh {

// Frames the application sends on the instant-dictation WebSocket. Every JSON frame is compact,
// with member names sorted, "/" unescaped and absent optionals left out; a frame that cannot be
// encoded goes out as "{}".

struct LiveAudioFormat {
    QString encoding = QStringLiteral("pcm_s16le");
    qint64 sampleRate = 16000;
    qint64 channels = 1;
    qint64 frameMs = 40;
    bool operator==(const LiveAudioFormat &) const = default;
};

struct LiveDestinationShape {
    QString kind; // "terminal", "code_editor", "email", "chat", "document", "ai_prompt", "other"
    bool continuesSentence = false;
    QStringList traits; // in the order "single_line", "multi_line", "search", "url"
    bool operator==(const LiveDestinationShape &) const = default;
};

struct LiveContextSnapshot {
    std::optional<QString> before;
    std::optional<QString> after;
    std::optional<QString> selection;
    std::optional<QStringList> screenTerms;
    bool operator==(const LiveContextSnapshot &) const = default;
    // No text and no (or no non-empty) screen terms.
    bool isEmpty() const;
    // Only the non-empty texts, for a target that shares its context.
    static LiveContextSnapshot fromTexts(const QString &before, const QString &after, const QString &selection);
};

struct LiveHeardAs {
    QString term;
    QString heard;
    bool operator==(const LiveHeardAs &) const = default;
};

struct LiveInitFrame {
    QString type = QStringLiteral("init");
    QString v = QStringLiteral("l1");
    QUuid operationID;
    QString safetyIdentifier;
    LiveAudioFormat audio;
    QString style = QStringLiteral("casual"); // "formal", "casual" or "very_casual"
    QStringList languageHints;
    QStringList vocabulary;
    std::optional<QList<LiveHeardAs>> heardAs;
    std::optional<LiveDestinationShape> destination;
    std::optional<LiveContextSnapshot> context;
    qint64 preRollMs = 0;
    bool operator==(const LiveInitFrame &) const = default;
};

struct LiveContextFrame {
    qint64 seq = 1;
    LiveContextSnapshot context; // written flat into the frame
    std::optional<LiveDestinationShape> destination;
};

struct LiveCommitFrame {
    qint64 audioMs = 0;
    static LiveCommitFrame fromSamples(qint64 totalSamples) { return {totalSamples * 1000 / 16000}; }
};

namespace LiveFrameEncoder {
QString encode(const LiveInitFrame &frame);
QString encode(const LiveContextFrame &frame);
QString encode(const LiveCommitFrame &frame);
QString encodeCancel();
} // namespace LiveFrameEncoder

// Reading the nested records back: the first three require every member.
std::optional<LiveAudioFormat> readLiveAudioFormat(const QByteArray &json);
std::optional<LiveDestinationShape> readLiveDestinationShape(const QByteArray &json);
std::optional<LiveHeardAs> readLiveHeardAs(const QByteArray &json);
std::optional<LiveContextSnapshot> readLiveContextSnapshot(const QByteArray &json);

// ---- What the service sends back --------------------------------------------------------------

struct LiveResult {
    struct Timings {
        std::optional<double> commitToAsrFinalMs;
        std::optional<double> asrFinalToFormattedMs;
        std::optional<double> commitToResultMs;
        std::optional<QString> commitPath;
        std::optional<qint64> formatterCalls;
        bool operator==(const Timings &) const = default;
    };
    struct Metadata {
        std::optional<QString> asrModel;
        std::optional<QString> formatterModel;
        std::optional<QString> promptPolicyVersion;
        std::optional<qint64> inputTokens;
        std::optional<qint64> cachedInputTokens;
        std::optional<qint64> outputTokens;
        bool operator==(const Metadata &) const = default;
    };
    QString status;
    QString text;
    QString raw;
    std::optional<QString> language;
    std::optional<QString> skipReason;
    qint64 audioMs = 0;
    std::optional<Timings> timings;
    std::optional<Metadata> metadata;
    bool operator==(const LiveResult &) const = default;

    bool isFormatted() const { return status == QLatin1String("formatted"); }
};

struct LiveServerError {
    QString code;
    std::optional<bool> retryable;
    std::optional<double> retryAfterMs;
    bool operator==(const LiveServerError &) const = default;
};

struct LiveServerFrame {
    struct Heartbeat {
        double audioReceivedMs = 0;
        bool commitAck = false;
        bool operator==(const Heartbeat &) const = default;
    };
    struct Ready {
        bool operator==(const Ready &) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown &) const = default;
    };
    std::variant<Heartbeat, LiveResult, LiveServerError, Ready, Unknown> value = Unknown{};
    bool operator==(const LiveServerFrame &) const = default;

    // Never fails: whatever cannot be read is Unknown.
    static LiveServerFrame decode(const QString &text);
};

} // namespace qh
