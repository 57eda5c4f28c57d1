#include "dictation/live/LiveOutcome.h"

namespace qh {

QString LiveFailure::code() const
{
    switch (kind) {
    case Kind::UpgradeRefused: return QStringLiteral("upgrade_") + QString::number(status);
    case Kind::Server: return QStringLiteral("server_") + serverCode;
    case Kind::Privacy: return QStringLiteral("privacy");
    case Kind::NotReady: return QStringLiteral("not_ready");
    case Kind::Degraded: return QStringLiteral("degraded");
    case Kind::Closed: return QStringLiteral("closed");
    case Kind::Silent: return QStringLiteral("silent");
    case Kind::Timeout: return QStringLiteral("timeout");
    case Kind::TooMuchPreRoll: return QStringLiteral("pre_roll");
    case Kind::Lagging: return QStringLiteral("lag");
    case Kind::PrivateTarget: return QStringLiteral("private_release_target");
    }
    return {};
}

bool LiveFailure::operator==(const LiveFailure &other) const
{
    if (kind != other.kind)
        return false;
    if (kind == Kind::UpgradeRefused)
        return status == other.status;
    if (kind == Kind::Server)
        return serverCode == other.serverCode;
    return true;
}

QString LiveOutcome::text() const
{
    switch (kind) {
    case Kind::Result: return result.isFormatted() ? QStringLiteral("formatted") : QStringLiteral("raw");
    case Kind::Failed: return failure.code();
    case Kind::Cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

bool LiveOutcome::operator==(const LiveOutcome &other) const
{
    if (kind != other.kind)
        return false;
    if (kind == Kind::Result)
        return result == other.result;
    if (kind == Kind::Failed)
        return failure == other.failure;
    return true;
}

} // namespace qh
