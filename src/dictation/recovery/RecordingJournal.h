#pragma once

// The journal value is shared with the launch cleanup of the app shell, so it lives there.
#include "app/shared/RecordingJournal.h"
