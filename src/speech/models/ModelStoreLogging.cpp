/*
 * Defines the logging category that the speech model code reports under.
 */
#include "speech/models/ModelStoreLogging.h"

Q_LOGGING_CATEGORY(lcModelStore, "quillhaven.speech.models")
