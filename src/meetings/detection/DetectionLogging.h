#pragma once

#include <QLoggingCategory>

// The detector, the holders monitor and the call observation.
Q_DECLARE_LOGGING_CATEGORY(lcMeetingDetection)
