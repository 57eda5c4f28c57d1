#pragma once

#include "core/Result.h"

#include <QJsonObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace qh {

class AiLocalModels;
class AiServerSettings;
class SecretTokenProvider;

// The "backend" the application's AI service is started with: the user's server (its key read
// from the Secret Service first, and handed only to the service's input) or the local model.
// Any of the three may be gone by the time a start asks; a missing settings object means the
// local model.
QCoro::Task<Result<QJsonObject>> aiServiceBackend(QPointer<AiLocalModels> models, QPointer<AiServerSettings> settings,
                                                  QPointer<SecretTokenProvider> keys);

} // namespace qh
