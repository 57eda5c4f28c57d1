#pragma once

#include <QLoggingCategory>

// The llama.cpp back end's own lines, and llama.cpp's and ggml's.
Q_DECLARE_LOGGING_CATEGORY(lcAiServiceLlama)
Q_DECLARE_LOGGING_CATEGORY(lcAiServiceEngine)
