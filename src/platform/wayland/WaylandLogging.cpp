/*
 * Defines the log category shared by the Wayland classes here.
 */
#include "platform/wayland/WaylandLogging.h"

Q_LOGGING_CATEGORY(lcWayland, "quillhaven.platform.wayland")
