#include "shell/AppLogging.h"

Q_LOGGING_CATEGORY(lcApp, "quillhaven.app")
Q_LOGGING_CATEGORY(lcPreferences, "quillhaven.app.preferences")
Q_LOGGING_CATEGORY(lcTour, "quillhaven.app.tour")
Q_LOGGING_CATEGORY(lcMainWindow, "quillhaven.app.mainwindow")
