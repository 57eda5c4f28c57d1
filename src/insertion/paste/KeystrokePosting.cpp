#include "insertion/paste/KeystrokePosting.h"

namespace qh {

QCoro::Task<ModifierWait> waitForModifierRelease(Clock &clock, std::function<quint32()> currentModifiers,
                                                 Duration pollInterval, Duration maximumWait)
{
    const Duration start = clock.now();
    while (true) {
        const bool held = (currentModifiers() & HeldModifierMask) != 0;
        const Duration waited = clock.now() - start;
        if (!held)
            co_return ModifierWait{waited, false};
        if (waited >= maximumWait)
            co_return ModifierWait{waited, true};
        co_await clock.sleep(std::min(pollInterval, maximumWait - waited));
    }
}

} // namespace qh
