#include "shell/AppUpdates.h"

#include "moc_AppUpdates.cpp"
