#pragma once

#include <QLoggingCategory>

// The shell's logging categories. The library's own category is "quillhaven.app"; the others
// keep the names the shell's components log under.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcPreferences)
Q_DECLARE_LOGGING_CATEGORY(lcTour)
Q_DECLARE_LOGGING_CATEGORY(lcMainWindow)
