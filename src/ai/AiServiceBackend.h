#pragma once

#include "core/Result.h"

#include <QJsonObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace qh {

class AiLocalModels;
class AiServerSettings;
class AiServerKeys;

// The "backend" the application's AI service is started with: the user's server (the key given
// for its origin read from the Secret Service first, and handed only to the service's input; a
// key given for another origin never) or the local model.
// Any of the three may be gone by the time a start asks; a missing settings object means the
// local model.
QCoro::Task<Result<QJsonObject>> aiServiceBackend(QPointer<AiLocalModels> models, QPointer<AiServerSettings> settings,
                                                  QPointer<AiServerKeys> keys);

} // namespace qh
