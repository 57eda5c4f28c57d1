/*
 * Translates between the controller's ports and the insertion area. One adapter captures the field
 * that is to receive the text and answers questions about it; the other delivers text to such a
 * target and manages the loan of the clipboard. Both hold plain references, so the capture,
 * workspace, engine and lease manager must outlive them and the coroutines still suspended in
 * them.
 */
#include "dictation/adapters/InsertionAdapters.h"

#include "insertion/context/ContinuityRules.h"
#include "insertion/paste/ClipboardLease.h"
#include "insertion/paste/PasteEngine.h"
#include "insertion/target/DictationTargetCapture.h"

namespace qh::dictation {

namespace {

// The focused field as instant dictation's privacy verdict reads it: its subrole and labels.
std::optional<LiveFocusedField> toLiveField(const std::optional<FocusedField> &field)
{
    // No field stays no field, so the handler can tell it from a field whose labels are all empty.
    if (!field)
        return std::nullopt;
    return LiveFocusedField{field->subrole, field->identifier, field->domIdentifier, field->placeholder,
                            field->fieldDescription};
}

} // namespace

// ---- TargetCaptureAdapter -----------------------------------------------------------------------

TargetCaptureAdapter::TargetCaptureAdapter(DictationTargetCapture &capture, InsertionWorkspace &workspace,
                                           std::function<bool()> passwordFocused)
    : m_capture(capture), m_workspace(workspace), m_passwordFocused(std::move(passwordFocused))
{
}

std::optional<TargetApplication> TargetCaptureAdapter::frontmost() const
{
    return m_workspace.frontmostApplicationAtOnce();
}

QCoro::Task<std::optional<TargetApplication>> TargetCaptureAdapter::lookUpFrontmost()
{
    auto looking = m_workspace.lookUpFrontmostApplication();
    const std::optional<TargetApplication> app = co_await std::move(looking);
    co_return app;
}

QCoro::Task<DictationTarget> TargetCaptureAdapter::capture(TargetApplication application, bool readsContext,
                                                            FieldHandler onField)
{
    // Stays empty when no handler was given. Wrapping an empty handler would hide that from the
    // capture, and calling it would throw std::bad_function_call.
    DictationTargetCapture::FieldCallback onRead;
    if (onField)
        onRead = [onField](bool read, const std::optional<FocusedField> &field) { onField(read, toLiveField(field)); };
    auto capturing = m_capture.capture(std::move(application), readsContext, std::move(onRead));
    const DictationTarget target = co_await std::move(capturing);
    co_return target;
}

std::optional<DictationTarget> TargetCaptureAdapter::resolve(const std::optional<DictationTarget> &start,
                                                             const std::optional<DictationTarget> &release) const
{
    return DictationTarget::settle(start, release);
}

bool TargetCaptureAdapter::continuesSentence(const QString &before, DestinationKind kind) const
{
    return ContinuityRules::continuesSentence(before, kind);
}

QSet<QString> TargetCaptureAdapter::excludedApplicationIds() const
{
    // Asked of the capture's policy at each call; the adapter keeps no copy of the list.
    return m_capture.policy().excludedApplicationIds;
}

bool TargetCaptureAdapter::secureInputEnabled() const
{
    return m_passwordFocused && m_passwordFocused();
}

// ---- PasteEngineInserter ------------------------------------------------------------------------

PasteEngineInserter::PasteEngineInserter(PasteEngine &engine, ClipboardLeaseManager &leases)
    : m_engine(engine), m_leases(leases)
{
}

QCoro::Task<InsertionResult> PasteEngineInserter::insert(QString text, ContinuityHints hints,
                                                         std::optional<DictationTarget> target, QUuid operationId,
                                                         ProgressHandler progress)
{
    InsertionAttempt attempt;
    if (target) {
        // Read before the engine call, which moves target away. Without a target both fields keep
        // their defaults.
        attempt.targetApplication = target->application;
        attempt.targetCategory = target->fieldCategory();
    }
    // A delivery that stopped part-way left its rest on the clipboard; the rest also travels in
    // the result, and the controller copies it only when the engine could not.
    auto inserting =
        m_engine.insert(std::move(text), std::move(hints), std::move(target), operationId, std::move(progress), attempt);
    // The lines after this use m_engine again, so the adapter and the engine must still exist when
    // the delivery completes.
    const InsertionResult result = co_await std::move(inserting);
    if (const auto &trace = m_engine.environment().trace) {
        // The reason is traced only for text that ended on the clipboard. A result of another kind
        // is written with reason=none even if it carries a reason.
        const bool copied = result.kind == InsertionResult::Kind::CopiedToClipboard;
        trace(operationId, QStringLiteral("insertion_result"),
              QStringLiteral("route=%1 outcome=%2 reason=%3")
                  .arg(InsertionResult::routeCode(result.route), InsertionResult::kindCode(result.kind),
                       copied && result.reason ? InsertionResult::reasonCode(*result.reason) : QStringLiteral("none")));
    }
    // The attempt is completed only now, so the record receives target and outcome together,
    // before the controller gets the result.
    attempt.result = result;
    if (const auto &record = m_engine.environment().record)
        record(attempt);
    co_return result;
}

bool PasteEngineInserter::copyText(const QString &text)
{
    return m_leases.copyText(text);
}

bool PasteEngineInserter::holdsClipboard() const
{
    return m_leases.hasPendingRestore();
}

void PasteEngineInserter::finishActiveLease()
{
    // Only the quit asks: a delivery still under way lends the clipboard no more.
    m_leases.close();
}

// Answers with a status text, not with the clipboard's content: deferred while a lease still holds
// a transcript, skipped when the manager captured nothing, otherwise the backup's own summary. In
// the deferred case no new backup is asked for.
QCoro::Task<QString> PasteEngineInserter::prepareBackup()
{
    // An earlier transcript still on the clipboard is no loss: that lease gives the user's back.
    if (m_leases.holdsPendingTranscript())
        co_return QStringLiteral("deferred_to_active_lease");
    const auto backup = co_await m_leases.prepareBackup();
    if (!backup)
        co_return QStringLiteral("skipped reason=not_captured");
    co_return backup->summary();
}

} // namespace qh::dictation
