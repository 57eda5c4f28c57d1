#pragma once

#include <QString>

namespace qh {

// What the X server offers for input: XTest (posting keys) and XInput 2 (raw key events).
struct X11Extensions {
    bool displayOpened = false;
    bool xtest = false;
    bool xinput2 = false;
};

// Opens the display (empty: $DISPLAY), queries both extensions and closes it again. A missing
// display answers all false. A cheap round trip; any thread.
X11Extensions probeX11Extensions(const QString &displayName = {});

} // namespace qh
