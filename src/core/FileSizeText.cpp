#include "core/FileSizeText.h"

#include <algorithm>
#include <cmath>

namespace qh {

QString fileSizeText(qint64 bytes, const QLocale &locale)
{
    bytes = std::max<qint64>(bytes, 0);
    // Qt's decimal format has the localized units; it is asked for the digits the unit allows
    // ("520.0 MB" from a plain 1-digit format read as if the size were measured to 100 kB).
    const int power = bytes < 1000 ? 0 : int(std::log10(double(bytes)) / 3);
    const int digits = power <= 1 ? 0 : power == 2 ? 1 : 2;
    QString text = locale.formattedDataSize(bytes, digits, QLocale::DataSizeSIFormat);
    if (digits == 0)
        return text;
    const QString point = locale.decimalPoint();
    const qsizetype unit = text.lastIndexOf(QLatin1Char(' '));
    const qsizetype fraction = text.lastIndexOf(point, unit);
    if (unit < 0 || fraction < 0)
        return text;
    qsizetype end = unit;
    const QString zero = locale.zeroDigit();
    while (end > fraction + point.size() && text.mid(end - zero.size(), zero.size()) == zero)
        end -= zero.size();
    if (end == fraction + point.size())
        end = fraction;
    return text.left(end) + text.mid(unit);
}

} // namespace qh
