#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qh {

// printf and strtod over one number in the C locale, whatever the process locale: "." as the
// separator and ties to even ("%.1f" of 0.25 is "0.2"), where QString::asprintf rounds ties away
// from zero. For texts that tools read back, such as trace fields. Any thread.
QString formatCLocale(const char *pattern, double value);
// The whole text as one number, or none.
std::optional<double> parseCLocale(const QByteArray &text);

} // namespace qh
