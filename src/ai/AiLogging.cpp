/*
 * Defines the AI log category, which drops debug messages by default.
 */
#include "ai/AiLogging.h"

Q_LOGGING_CATEGORY(lcAi, "quillhaven.ai", QtInfoMsg)
