#include "ui/widget/control/WidgetMeetingPorts.h"

#include "moc_WidgetMeetingPorts.cpp"
