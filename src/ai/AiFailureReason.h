#pragma once

#include <QString>

namespace qh {

// Why a request to the AI service failed, in words the user can act on, for the failure codes
// every client shares: those AiServiceCall and the target give (the certificate refused, the
// service not reached or not started, no answer), those the service answers with (its key
// refused, busy, too slow, an answer it could not use, a model too small) and those of a
// service a team runs. Every page that shows such a failure says it with these words; a
// feature's own codes (a chat not saved, a meeting too long to send) it words itself first.
//
// `aiUnavailable` is the availability answer's reason (AiAvailability::reason()), empty while
// the AI can be used. Where the failure is the AI not being reachable or usable at all, that
// reason says more than the code (which key, which server's certificate) and is
// given instead. Empty for a code none of the clients gives (and for "cancelled").
QString aiFailureReason(const QString &code, const QString &aiUnavailable = {});

} // namespace qh
