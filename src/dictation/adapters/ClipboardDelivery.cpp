/*
 * Carries a dictation through with its target reduced to an application and its delivery to a
 * clipboard copy. The coroutines here await nothing themselves, so their results are ready without
 * other work having to finish.
 */
#include "dictation/adapters/ClipboardDelivery.h"

namespace qh::dictation {

QCoro::Task<DictationTarget> ApplicationOnlyTargets::capture(TargetApplication application, bool readsContext,
                                                             FieldHandler onField)
{
    Q_UNUSED(readsContext);
    // Nothing can be read: the privacy verdict hears so at once.
    if (onField)
        onField(false, std::nullopt);
    DictationTarget target;
    target.application = std::move(application);
    co_return target;
}

std::optional<DictationTarget> ApplicationOnlyTargets::resolve(const std::optional<DictationTarget> &start,
                                                               const std::optional<DictationTarget> &release) const
{
    // The target at release wins over the one at start; with neither, the result is empty.
    return release ? release : start;
}

QCoro::Task<InsertionResult> ClipboardOnlyInserter::insert(QString text, ContinuityHints hints,
                                                           std::optional<DictationTarget> target, QUuid operationId,
                                                           ProgressHandler progress)
{
    Q_UNUSED(hints);
    Q_UNUSED(target);
    Q_UNUSED(operationId);
    Q_UNUSED(progress);
    const bool copied = copyText(text);
    // Both outcomes are built by copied(), so only the reason tells a caller whether the clipboard
    // took the text. An inserter without a writer reports PasteboardWriteFailed too.
    co_return InsertionResult::copied(copied ? InsertionResult::FallbackReason::PostEventUnavailable
                                             : InsertionResult::FallbackReason::PasteboardWriteFailed);
}

} // namespace qh::dictation
