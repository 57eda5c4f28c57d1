/*
 * Holds the tips state in two file-level flags shared by the static methods. configure() must come
 * first, since setHasFinishedTour() drops values until then.
 */
#include "shell/AppTips.h"

namespace qh {

namespace {
bool s_tipsConfigured = false;
bool s_hasFinishedTour = false;
} // namespace

void AppTips::configure(bool hasFinishedTour)
{
    // The first call wins; later ones change nothing.
    if (s_tipsConfigured)
        return;
    // Tips need nothing from the system here, so configuration cannot fail.
    s_tipsConfigured = true;
    s_hasFinishedTour = hasFinishedTour;
}

bool AppTips::isConfigured()
{
    return s_tipsConfigured;
}

bool AppTips::hasFinishedTour()
{
    return s_hasFinishedTour;
}

void AppTips::setHasFinishedTour(bool value)
{
    if (!s_tipsConfigured || s_hasFinishedTour == value)
        return;
    s_hasFinishedTour = value;
    Q_EMIT changes().hasFinishedTourChanged(value);
}

AppTipsChanges &AppTips::changes()
{
    static AppTipsChanges instance;
    return instance;
}

// Emits no signal and leaves connections to changes() in place.
void AppTips::resetForTesting()
{
    s_tipsConfigured = false;
    s_hasFinishedTour = false;
}

} // namespace qh

#include "moc_AppTips.cpp"
