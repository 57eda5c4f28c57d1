#pragma once

#include <QString>

#include <memory>

namespace qh {

// Keeps the system from idling while work runs (on Linux a logind "idle" inhibitor, built by
// the platform layer). The activity lasts as long as the returned token; a null token means
// none could be taken. Main thread.
class SystemActivity {
public:
    virtual ~SystemActivity() = default;
    virtual std::shared_ptr<void> begin(const QString &reason) = 0;
};

class NullSystemActivity final : public SystemActivity {
public:
    std::shared_ptr<void> begin(const QString &) override { return nullptr; }
};

} // namespace qh
