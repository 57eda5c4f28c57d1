#include "speech/SpeechLogging.h"

Q_LOGGING_CATEGORY(lcSpeech, "quillhaven.speech")
