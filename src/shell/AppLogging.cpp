/*
 * Defines the shell's logging categories, whose dotted names let filter rules address them singly
 * or by prefix.
 */
#include "shell/AppLogging.h"

Q_LOGGING_CATEGORY(lcApp, "quillhaven.shell")
Q_LOGGING_CATEGORY(lcPreferences, "quillhaven.shell.preferences")
Q_LOGGING_CATEGORY(lcTour, "quillhaven.shell.tour")
Q_LOGGING_CATEGORY(lcMainWindow, "quillhaven.shell.mainwindow")
Q_LOGGING_CATEGORY(lcLaunchAtLogin, "quillhaven.shell.launchatlogin")
