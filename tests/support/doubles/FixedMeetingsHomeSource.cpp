#include "doubles/FixedMeetingsHomeSource.h"

#include "moc_FixedMeetingsHomeSource.cpp"
