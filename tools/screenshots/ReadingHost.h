#pragma once

#include "ui/screens/ScreenCatalogue.h"

#include <vector>

namespace qh {

// Shows screens one after another on the desktop's display, each in a frame window of its size
// titled with its name, for another process to read their windows through AT-SPI: what a screen
// reader hears of them. The screens are built live (the gallery's sheets hold their real
// controls, not pictures of them) and settled on their last frame, as the pictures are.
//
// Over standard output, one line each: "shown NAME" once a screen is up and settled, "failed
// NAME: WHY" for a state it could not reach, "done" after the last. A line on standard input
// moves on to the next screen; the end of input ends the run. Every window a screen showed is
// hidden before the next one, so no screen's popups are read with another's.
//
// Returns the process's exit status: 0, or 1 when a screen never showed.
int hostScreensForReading(const std::vector<const Screen *> &screens);

} // namespace qh
