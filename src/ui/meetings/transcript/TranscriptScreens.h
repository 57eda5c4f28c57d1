#pragma once

namespace qh {

class ScreenCatalogue;

// The Transcript tab's screens (find, filter, removed and edited lines, the rename form and
// the original-text popover) and the processing card's states, from fixed data.
void registerTranscriptScreens(ScreenCatalogue &catalogue);

} // namespace qh
