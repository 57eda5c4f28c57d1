#pragma once

#include <QLoggingCategory>

// The shell's logging categories: "quillhaven.shell" for the library itself, and one sub-category
// for each of the components that log on their own.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcPreferences)
Q_DECLARE_LOGGING_CATEGORY(lcTour)
Q_DECLARE_LOGGING_CATEGORY(lcMainWindow)
Q_DECLARE_LOGGING_CATEGORY(lcLaunchAtLogin)
