#pragma once

// The launch scan runs in the app shell's launch cleanup, so the policy lives there.
#include "app/shared/RecordingRecoveryPolicy.h"
