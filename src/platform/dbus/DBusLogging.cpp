/*
 * Defines the logging category that the D-Bus code here shares.
 */
#include "platform/dbus/DBusLogging.h"

Q_LOGGING_CATEGORY(lcPlatformDBus, "quillhaven.platform.dbus")
