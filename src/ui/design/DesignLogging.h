#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDesign)
// The font registration's own category, named as the design system names it.
Q_DECLARE_LOGGING_CATEGORY(lcFonts)
