#pragma once

#include "dictation/controller/DictationPorts.h"

#include "insertion/paste/InsertionTypes.h"
#include "insertion/target/DictationTarget.h"

#include <QList>

#include <functional>
#include <optional>
#include <utility>

namespace qh {
class ClipboardLeaseManager;
class DictationTargetCapture;
class InsertionWorkspace;
class PasteEngine;
} // namespace qh

namespace qh::dictation {

// The port's target keeps only what the controller decides on; the paste engine needs the whole
// captured field (its accessibility element, metrics and traits) to check the focus again before
// pasting. The capture adapter remembers the last few targets it handed out so the inserter can
// find the whole one again.
class CapturedTargets {
public:
    DictationTarget remember(const qh::DictationTarget &full);
    // The captured target the port's one was made from; rebuilt from the port's fields (no field)
    // when it is no longer remembered or was changed since.
    qh::DictationTarget original(const DictationTarget &target) const;

private:
    static constexpr int kKept = 16;
    QList<std::pair<DictationTarget, qh::DictationTarget>> m_targets; // newest last
};

// The port's forms of the insertion area's values.
DictationTarget toPortTarget(const qh::DictationTarget &target);
TargetApplication toPortApplication(const qh::TargetApplication &application);
// The focused field as instant dictation's privacy verdict reads it: its subrole and labels.
std::optional<LiveFocusedField> toLiveField(const std::optional<FocusedField> &field);
qh::TargetApplication fromPortApplication(const TargetApplication &application);
InsertionResult toPortResult(const qh::InsertionResult &result);

// Focused-field capture over DictationTargetCapture and the window system's frontmost application.
class TargetCaptureAdapter final : public TargetCapture {
public:
    TargetCaptureAdapter(DictationTargetCapture &capture, InsertionWorkspace &workspace, CapturedTargets &targets);

    std::optional<TargetApplication> frontmost() const override;
    QCoro::Task<std::optional<TargetApplication>> lookUpFrontmost() override;
    QCoro::Task<DictationTarget> capture(TargetApplication application, bool readsContext, FieldHandler onField) override;
    std::optional<DictationTarget> resolve(const std::optional<DictationTarget> &start,
                                           const std::optional<DictationTarget> &release) const override;
    bool continuesSentence(const QString &before, DestinationKind kind) const override;
    QSet<QString> excludedApplicationIds() const override;

private:
    DictationTargetCapture &m_capture;
    InsertionWorkspace &m_workspace;
    CapturedTargets &m_targets;
};

// Delivery over the paste engine and its clipboard lease manager.
class PasteEngineInserter final : public TextInserter {
public:
    PasteEngineInserter(PasteEngine &engine, ClipboardLeaseManager &leases, const CapturedTargets &targets);

    QCoro::Task<InsertionResult> insert(QString text, ContinuityHints hints, std::optional<DictationTarget> target,
                                        QUuid operationId, ProgressHandler progress) override;
    bool copyText(const QString &text) override;
    bool holdsClipboard() const override;
    void finishActiveLease() override;
    QCoro::Task<QString> prepareBackup() override;

private:
    PasteEngine &m_engine;
    ClipboardLeaseManager &m_leases;
    const CapturedTargets &m_targets;
};

} // namespace qh::dictation
