#pragma once

#include "dictation/controller/DictationPorts.h"

namespace qh::platform {

class LogindClient;

// Keeps the machine from idling into sleep while a dictation finishes: a logind "idle" block
// lock (a sleep the user asks for is not refused), asked for without waiting and released with
// the handle. Without logind the handle is empty and nothing is held.
class LogindActivityInhibitor final : public dictation::ActivityInhibitor {
public:
    explicit LogindActivityInhibitor(LogindClient &logind) : m_logind(logind) {}
    std::shared_ptr<void> begin(const QString &reason) override;

private:
    LogindClient &m_logind;
};

} // namespace qh::platform
