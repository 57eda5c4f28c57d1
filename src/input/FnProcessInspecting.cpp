#include "input/FnProcessInspecting.h"

namespace qh {

QString FnProcessIdentity::thisApplicationId()
{
    return QStringLiteral("org.quillhaven.Quillhaven");
}

QString FnProcessIdentity::thisExecutableName()
{
    return QStringLiteral("quillhaven");
}

std::optional<bool> FnProcessIdentity::belongsToThisApplication() const
{
    if (applicationId)
        return *applicationId == thisApplicationId();
    if (executablePath) {
        const QString last = executablePath->section(QLatin1Char('/'), -1);
        if (last == thisExecutableName())
            return std::nullopt;
        return false;
    }
    return std::nullopt;
}

} // namespace qh
