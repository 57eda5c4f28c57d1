#pragma once

#include "ai/AiServerSettings.h"
#include "core/Result.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qh {

// Asks the user's OpenAI-compatible server what the AI pane shows: the models it serves, and
// whether a tiny request with the chosen model and key gets an answer. The key is used for the
// request only, never kept or logged. Over https it accepts what the application's own
// connections would, and a certificate it refuses is told to the trust. Main thread; the
// network work runs elsewhere.
class AiServerProbe {
public:
    struct Outcome {
        bool works = false;
        // What happened, in plain words: the answer, or why there was none.
        QString message;
        // Why not, in the service's words ("unreachable", "unauthorized", "timeout",
        // "untrusted-certificate", …); empty when it works.
        QString failure;
    };

    virtual ~AiServerProbe() = default;
    // "GET <base>/models"; the error's message says why there is no list.
    virtual QCoro::Task<Result<QStringList>> listModels(AiServerSettings::Server server, std::optional<QString> key) = 0;
    // The model list and one short answer of the chosen model.
    virtual QCoro::Task<Outcome> test(AiServerSettings::Server server, std::optional<QString> key) = 0;
};

} // namespace qh
