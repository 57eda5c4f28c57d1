#pragma once

namespace qh {

class ScreenCatalogue;

// The onboarding steps, the guided tour's cards, the announcement sheets and the popups.
void registerOnboardingScreens(ScreenCatalogue &catalogue);

} // namespace qh
