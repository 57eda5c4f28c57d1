/*
 * Defines the category onboarding code logs under, filterable by its name.
 */
#include "ui/onboarding/OnboardingLogging.h"

Q_LOGGING_CATEGORY(lcOnboarding, "quillhaven.ui.onboarding")
