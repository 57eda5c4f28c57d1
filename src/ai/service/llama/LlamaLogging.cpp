#include "ai/service/llama/LlamaLogging.h"

Q_LOGGING_CATEGORY(lcAiServiceLlama, "quillhaven.ai.service.llama", QtInfoMsg)
// llama.cpp says some hundred lines per model load; warnings and errors are shown.
Q_LOGGING_CATEGORY(lcAiServiceEngine, "quillhaven.ai.service.engine", QtInfoMsg)
