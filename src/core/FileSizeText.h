#pragma once

#include <QLocale>
#include <QString>

namespace qh {

// A byte count as the desktop's file manager shows a file's size: decimal units, whole numbers
// for bytes and kilobytes, at most one decimal for megabytes and two from gigabytes on, without
// trailing zeros ("142 MB", "520 MB", "547.3 MB", "1.25 GB", "1.3 GB"). A negative count reads
// as 0 bytes.
QString fileSizeText(qint64 bytes, const QLocale &locale = QLocale());

} // namespace qh
