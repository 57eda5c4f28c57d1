#pragma once

#include "core/Result.h"

#include <QString>

namespace qh {

// Keeps a file written by a newer version of the application before this build rewrites it in
// its own format, which would drop whatever the newer format added. The copy goes beside the
// file as "<base>.version-<N><ext>" ("-2", "-3" … when that name holds other bytes) and is never
// replaced; when a copy with the same bytes is already there, nothing is copied again. Returns
// the copy's path; code "version_copy_failed" when the file could not be read or copied.
Result<QString> keepNewerVersionCopy(const QString &path, qint64 version);

} // namespace qh
