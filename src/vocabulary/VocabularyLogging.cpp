/*
 * Defines the logging category that messages sent through lcVocabulary carry.
 */
#include "vocabulary/VocabularyLogging.h"

Q_LOGGING_CATEGORY(lcVocabulary, "quillhaven.vocabulary")
