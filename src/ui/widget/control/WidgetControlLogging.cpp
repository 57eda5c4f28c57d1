#include "ui/widget/control/WidgetControlLogging.h"

Q_LOGGING_CATEGORY(lcWidgetControl, "FloatingWidgetManager")
