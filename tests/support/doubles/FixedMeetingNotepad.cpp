#include "doubles/FixedMeetingNotepad.h"

#include "moc_FixedMeetingNotepad.cpp"
