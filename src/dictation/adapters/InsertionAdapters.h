#pragma once

#include "dictation/controller/DictationPorts.h"

#include "insertion/paste/InsertionTypes.h"
#include "insertion/target/DictationTarget.h"

#include <functional>
#include <optional>

namespace qh {
class ClipboardLeaseManager;
class DictationTargetCapture;
class InsertionWorkspace;
class PasteEngine;
} // namespace qh

namespace qh::dictation {

// Focused-field capture over DictationTargetCapture and the window system's frontmost application.
// The controller holds the captured target whole, so the paste engine checks the focus again
// against the very field that was captured. Secure keyboard entry is, on Linux, the keyboard focus
// on a password entry: `passwordFocused` tells it (none: never).
class TargetCaptureAdapter final : public TargetCapture {
public:
    TargetCaptureAdapter(DictationTargetCapture &capture, InsertionWorkspace &workspace,
                         std::function<bool()> passwordFocused = {});

    std::optional<TargetApplication> frontmost() const override;
    QCoro::Task<std::optional<TargetApplication>> lookUpFrontmost() override;
    QCoro::Task<DictationTarget> capture(TargetApplication application, bool readsContext, FieldHandler onField) override;
    std::optional<DictationTarget> resolve(const std::optional<DictationTarget> &start,
                                           const std::optional<DictationTarget> &release) const override;
    bool continuesSentence(const QString &before, DestinationKind kind) const override;
    QSet<QString> excludedApplicationIds() const override;
    bool secureInputEnabled() const override;

private:
    DictationTargetCapture &m_capture;
    InsertionWorkspace &m_workspace;
    std::function<bool()> m_passwordFocused;
};

// Delivery over the paste engine and its clipboard lease manager.
class PasteEngineInserter final : public TextInserter {
public:
    PasteEngineInserter(PasteEngine &engine, ClipboardLeaseManager &leases);

    QCoro::Task<InsertionResult> insert(QString text, ContinuityHints hints, std::optional<DictationTarget> target,
                                        QUuid operationId, ProgressHandler progress) override;
    bool copyText(const QString &text) override;
    bool holdsClipboard() const override;
    void finishActiveLease() override;
    QCoro::Task<QString> prepareBackup() override;

private:
    PasteEngine &m_engine;
    ClipboardLeaseManager &m_leases;
};

} // namespace qh::dictation
