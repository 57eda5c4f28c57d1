#pragma once

#include "speech/models/ModelDownloadCause.h"

#include <QString>

namespace qh {

// What a screen says about a model download that stopped, by what stopped it: what failed, and
// what the user can do about it. Any thread.
QString modelDownloadAdvice(ModelDownloadCause cause);

} // namespace qh
