#include "ai/service/AiServiceLogging.h"

Q_LOGGING_CATEGORY(lcAiService, "quillhaven.ai.service", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAiServiceHttp, "quillhaven.ai.service.http", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAiServiceOpenAi, "quillhaven.ai.service.openai", QtInfoMsg)
