/*
 * Defines the lcWidgetControl logging category, whose output can be filtered by name.
 */
#include "ui/widget/control/WidgetControlLogging.h"

Q_LOGGING_CATEGORY(lcWidgetControl, "quillhaven.ui.widget.control")
