#pragma once

#include "core/Result.h"

#include <QJsonObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace qh {

class AiCertificateTrust;
class AiLocalModels;
class AiServerSettings;
class AiServerKeys;

// The "backend" the application's AI service is started with: the user's server (the key given
// for its origin read from the Secret Service first, and handed only to the service's input; a
// key given for another origin never; the service's connections to it accept what the
// application's would: the authorities of the CA file and SSL_CERT_FILE, and the certificates
// the user trusted for that origin) or the local model.
// Any of them may be gone by the time a start asks; a missing settings object means the local
// model, a missing trust this computer's authorities alone.
QCoro::Task<Result<QJsonObject>> aiServiceBackend(QPointer<AiLocalModels> models, QPointer<AiServerSettings> settings,
                                                  QPointer<AiServerKeys> keys, QPointer<AiCertificateTrust> certificates);

} // namespace qh
