#include "ui/design/DesignLogging.h"

Q_LOGGING_CATEGORY(lcDesign, "quillhaven.ui.design")
Q_LOGGING_CATEGORY(lcFonts, "quillhaven.ui.design.fonts")
