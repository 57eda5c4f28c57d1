#pragma once

// The type lives with the meetings kit, which the transcript and the notepad both build on.
#include "ui/meetings/kit/AIFeatureAvailability.h"
