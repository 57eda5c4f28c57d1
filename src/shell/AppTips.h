#pragma once

#include <QObject>

namespace qh {

// Tells the tip views that the rule parameter changed, so a tip that becomes due shows on a
// page already open. Main thread only.
class AppTipsChanges : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void hasFinishedTourChanged(bool hasFinishedTour);
};

// The application's tips state. Tips are our own small layer: only the configured flag and the
// one rule parameter live here; the tip views read hasFinishedTour() and follow changes().
class AppTips {
public:
    static void configure(bool hasFinishedTour);
    static bool isConfigured();
    static bool hasFinishedTour();
    // Written only once tips are configured.
    static void setHasFinishedTour(bool value);
    static AppTipsChanges &changes();
    static void resetForTesting();
};

} // namespace qh
