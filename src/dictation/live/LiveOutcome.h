#pragma once

#include "dictation/live/LiveFrames.h"

#include <QString>

#include <optional>

namespace qh {

struct LiveFailure {
    enum class Kind {
        UpgradeRefused, Server, Privacy, NotReady, Degraded, Closed, Silent, Timeout, TooMuchPreRoll, Lagging,
        PrivateTarget,
    };
    Kind kind = Kind::Closed;
    qint64 status = 0;  // UpgradeRefused
    QString serverCode; // Server

    static LiveFailure of(Kind kind) { return {kind, 0, {}}; }
    static LiveFailure upgradeRefused(qint64 status) { return {Kind::UpgradeRefused, status, {}}; }
    static LiveFailure server(const QString &code) { return {Kind::Server, 0, code}; }

    // "upgrade_503", "server_rate_limited", "privacy", "not_ready", "degraded", "closed", "silent",
    // "timeout", "pre_roll", "lag", "private_release_target".
    QString code() const;
    bool operator==(const LiveFailure &other) const;
};

struct LiveOutcome {
    enum class Kind { Result, Failed, Cancelled };
    Kind kind = Kind::Cancelled;
    LiveResult result;
    LiveFailure failure;

    static LiveOutcome ofResult(const LiveResult &result) { return {Kind::Result, result, {}}; }
    static LiveOutcome ofFailure(const LiveFailure &failure) { return {Kind::Failed, {}, failure}; }
    static LiveOutcome cancelled() { return {}; }

    // "formatted", "raw", the failure's code or "cancelled".
    QString text() const;
    bool operator==(const LiveOutcome &other) const;
};

struct LiveHealth {
    bool committed = false;
    double lagMilliseconds = 0;
    std::optional<LiveFailure> failure;
    bool operator==(const LiveHealth &) const = default;
};

struct LiveSessionMetrics {
    std::optional<double> connectMilliseconds;
    std::optional<double> privacyMilliseconds;
    qint64 preRollMilliseconds = 0;
    qint64 sentAudioMilliseconds = 0;
    qint64 sentMessages = 0;
    double maxLagMilliseconds = 0;
    std::optional<double> commitToResultMilliseconds;
    bool degraded = false;
    bool operator==(const LiveSessionMetrics &) const = default;
};

} // namespace qh
