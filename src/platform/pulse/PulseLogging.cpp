/*
 * Defines the logging category that the PulseAudio sources report under.
 */
#include "platform/pulse/PulseLogging.h"

Q_LOGGING_CATEGORY(lcPulse, "quillhaven.platform.pulse")
