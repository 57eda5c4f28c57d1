#pragma once

#include "dictation/controller/DictationPorts.h"

#include <functional>

namespace qh::dictation {

// Target capture where the session has no X server or no accessibility bus: no window or field
// can be read, so a dictation's target is the application the controller names, without a field.
class ApplicationOnlyTargets final : public TargetCapture {
public:
    std::optional<TargetApplication> frontmost() const override { return std::nullopt; }
    QCoro::Task<DictationTarget> capture(TargetApplication application, bool readsContext, FieldHandler onField) override;
    std::optional<DictationTarget> resolve(const std::optional<DictationTarget> &start,
                                           const std::optional<DictationTarget> &release) const override;
};

// Delivery without synthetic keys: the text is left on the clipboard for the user to paste, and
// reported as copied. `write` puts a text on the clipboard and says whether it could.
class ClipboardOnlyInserter final : public TextInserter {
public:
    using ClipboardWriter = std::function<bool(const QString &text)>;
    explicit ClipboardOnlyInserter(ClipboardWriter write) : m_write(std::move(write)) {}

    QCoro::Task<InsertionResult> insert(QString text, ContinuityHints hints, std::optional<DictationTarget> target,
                                        QUuid operationId, ProgressHandler progress) override;
    bool copyText(const QString &text) override { return m_write && m_write(text); }

private:
    ClipboardWriter m_write;
};

} // namespace qh::dictation
