#pragma once

namespace qh {

class ScreenCatalogue;

// The questions page: empty, a conversation with coverage, a failed answer and the "/" menu.
void registerQuestionsScreens(ScreenCatalogue &catalogue);

} // namespace qh
