#pragma once

namespace qh {

// The application's tips state. Tips are our own small layer: only the configured flag and the
// one rule parameter live here; the tip views read hasFinishedTour().
class AppTips {
public:
    static void configure(bool hasFinishedTour);
    static bool isConfigured();
    static bool hasFinishedTour();
    // Written only once tips are configured.
    static void setHasFinishedTour(bool value);
    static void resetForTesting();
};

} // namespace qh
