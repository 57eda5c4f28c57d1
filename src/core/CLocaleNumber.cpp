#include "core/CLocaleNumber.h"

#include <cstdio>
#include <cstdlib>

#include <locale.h>

namespace qh {

namespace {

locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

QString formatCLocale(const char *pattern, double value)
{
    char buffer[64];
    const locale_t previous = uselocale(cLocale());
    std::snprintf(buffer, sizeof buffer, pattern, value);
    uselocale(previous);
    return QString::fromLatin1(buffer);
}

std::optional<double> parseCLocale(const QByteArray &text)
{
    char *end = nullptr;
    const double value = strtod_l(text.constData(), &end, cLocale());
    if (text.isEmpty() || end != text.constData() + text.size())
        return std::nullopt;
    return value;
}

} // namespace qh
