/*
 * Defines the controller's logging category, whose debug messages stay off unless logging rules
 * enable them.
 */
#include "dictation/controller/ControllerLogging.h"

Q_LOGGING_CATEGORY(lcDictationController, "quillhaven.dictation.controller", QtInfoMsg)
