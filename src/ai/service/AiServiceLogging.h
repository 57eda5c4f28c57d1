#pragma once

#include <QLoggingCategory>

// The service's own lines; its HTTP server's; the OpenAI-compatible back end's.
Q_DECLARE_LOGGING_CATEGORY(lcAiService)
Q_DECLARE_LOGGING_CATEGORY(lcAiServiceHttp)
Q_DECLARE_LOGGING_CATEGORY(lcAiServiceOpenAi)
