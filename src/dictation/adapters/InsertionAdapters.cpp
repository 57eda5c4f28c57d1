#include "dictation/adapters/InsertionAdapters.h"

#include "insertion/context/ContinuityRules.h"
#include "insertion/paste/ClipboardLease.h"
#include "insertion/paste/PasteEngine.h"
#include "insertion/target/DictationTargetCapture.h"

#include <QVariant>

namespace qh::dictation {

namespace {

DestinationKind toPortKind(qh::DestinationKind kind)
{
    switch (kind) {
    case qh::DestinationKind::Terminal: return DestinationKind::Terminal;
    case qh::DestinationKind::CodeEditor: return DestinationKind::CodeEditor;
    case qh::DestinationKind::Email: return DestinationKind::Email;
    case qh::DestinationKind::Chat: return DestinationKind::Chat;
    case qh::DestinationKind::Document: return DestinationKind::Document;
    case qh::DestinationKind::AIPrompt: return DestinationKind::AiPrompt;
    case qh::DestinationKind::Other: break;
    }
    return DestinationKind::Other;
}

qh::DestinationKind fromPortKind(DestinationKind kind)
{
    switch (kind) {
    case DestinationKind::Terminal: return qh::DestinationKind::Terminal;
    case DestinationKind::CodeEditor: return qh::DestinationKind::CodeEditor;
    case DestinationKind::Email: return qh::DestinationKind::Email;
    case DestinationKind::Chat: return qh::DestinationKind::Chat;
    case DestinationKind::Document: return qh::DestinationKind::Document;
    case DestinationKind::AiPrompt: return qh::DestinationKind::AIPrompt;
    case DestinationKind::Other: break;
    }
    return qh::DestinationKind::Other;
}

ContextGate toPortGate(const std::optional<ContextPrivacyGate::Decision> &decision)
{
    using D = ContextPrivacyGate::Decision;
    if (!decision)
        return ContextGate::Allowed; // nothing was read, so nothing is shared
    switch (*decision) {
    case D::Allowed: return ContextGate::Allowed;
    case D::TurnedOff: return ContextGate::TurnedOff;
    case D::ExcludedApp: return ContextGate::ExcludedApp;
    case D::SignInPage: return ContextGate::SignInPage;
    case D::SecureField: return ContextGate::SecureField;
    case D::SecureInput: return ContextGate::SecureInput;
    case D::PasswordLike: return ContextGate::PasswordLike;
    }
    return ContextGate::Allowed;
}

const std::pair<FieldTraits::Flag, const char *> kTraitNames[] = {
    {FieldTraits::SingleLine, "single_line"},
    {FieldTraits::MultiLine, "multi_line"},
    {FieldTraits::Search, "search"},
    {FieldTraits::Url, "url"},
};

QStringList toPortTraits(FieldTraits traits)
{
    QStringList names;
    for (const auto &[flag, name] : kTraitNames) {
        if (traits.has(flag))
            names << QString::fromLatin1(name);
    }
    return names;
}

FieldTraits fromPortTraits(const QStringList &names)
{
    FieldTraits traits;
    for (const auto &[flag, name] : kTraitNames) {
        if (names.contains(QString::fromLatin1(name)))
            traits.rawValue |= flag;
    }
    return traits;
}

InsertionResult::Route toPortRoute(qh::InsertionResult::Route route)
{
    switch (route) {
    case qh::InsertionResult::Route::CommandV: return InsertionResult::Route::CommandV;
    case qh::InsertionResult::Route::MenuPaste: return InsertionResult::Route::MenuPaste;
    case qh::InsertionResult::Route::Clipboard: break;
    }
    return InsertionResult::Route::Clipboard;
}

InsertionResult::FallbackReason toPortReason(qh::InsertionResult::FallbackReason reason)
{
    using R = qh::InsertionResult::FallbackReason;
    using P = InsertionResult::FallbackReason;
    switch (reason) {
    case R::PostEventUnavailable: return P::PostEventUnavailable;
    case R::NoFrontmostApp: return P::NoFrontmostApp;
    case R::AppFrontmost: return P::AppFrontmost;
    case R::TargetChanged: return P::TargetChanged;
    case R::StrongFocusChanged: return P::StrongFocusChanged;
    case R::PasteboardWriteFailed: return P::PasteboardWriteFailed;
    case R::CommandVPostFailed: return P::CommandVPostFailed;
    case R::PasteKeyUnavailable: return P::PasteKeyUnavailable;
    case R::PasteNotConsumed: return P::PasteNotConsumed;
    case R::SecureInputActive: return P::SecureInputActive;
    case R::SecureFieldNotPasted: return P::SecureFieldNotPasted;
    case R::PartialPaste: return P::PartialPaste;
    case R::SelectionUnavailable: return P::SelectionUnavailable;
    }
    return P::PasteboardWriteFailed;
}

InsertionProgress toPortProgress(const qh::InsertionProgress &progress)
{
    InsertionProgress p;
    p.kind = progress.kind == qh::InsertionProgress::Kind::PasteLanded ? InsertionProgress::Kind::PasteLanded
                                                                       : InsertionProgress::Kind::PasteCommandPosted;
    p.route = toPortRoute(progress.route);
    if (progress.receipt)
        p.receipt = QVariant::fromValue(*progress.receipt);
    return p;
}

} // namespace

std::optional<LiveFocusedField> toLiveField(const std::optional<FocusedField> &field)
{
    if (!field)
        return std::nullopt;
    return LiveFocusedField{field->subrole, field->identifier, field->domIdentifier, field->placeholder,
                            field->fieldDescription};
}

TargetApplication toPortApplication(const qh::TargetApplication &application)
{
    return {application.processIdentifier, application.applicationId, application.isOwnApplication(),
            application.program};
}

qh::TargetApplication fromPortApplication(const TargetApplication &application)
{
    return {qint32(application.processId), application.appId, application.program};
}

DictationTarget toPortTarget(const qh::DictationTarget &target)
{
    DictationTarget t;
    t.application = toPortApplication(target.application);
    t.hasField = target.field.has_value();
    t.isSecureTextField = target.isSecureField();
    t.hasTextMetrics = target.field && target.field->metrics;
    t.kind = toPortKind(target.destination.kind);
    t.traits = toPortTraits(target.destination.traits);
    if (target.context) {
        InsertionContext c;
        c.before = target.context->before;
        c.after = target.context->after;
        c.selection = target.context->selection;
        c.startsField = target.context->startsField;
        c.fromScreen = target.context->source == qh::InsertionContext::Source::Screen;
        t.context = c;
    }
    t.contextGate = toPortGate(target.contextGate);
    t.sharesContextWithAI = target.sharesContextWithAI;
    t.pageHost = target.pageHost;
    t.traceDescription = target.traceFields();
    return t;
}

InsertionResult toPortResult(const qh::InsertionResult &result)
{
    InsertionResult r;
    switch (result.kind) {
    case qh::InsertionResult::Kind::ConfirmedInsertion: r.outcome = InsertionResult::Outcome::ConfirmedInsertion; break;
    case qh::InsertionResult::Kind::PasteCommandPosted: r.outcome = InsertionResult::Outcome::PasteCommandPosted; break;
    case qh::InsertionResult::Kind::CopiedToClipboard: r.outcome = InsertionResult::Outcome::CopiedToClipboard; break;
    }
    r.route = toPortRoute(result.route);
    if (result.reason)
        r.reason = toPortReason(*result.reason);
    r.undeliveredText = result.undeliveredText;
    return r;
}

// ---- CapturedTargets ----------------------------------------------------------------------------

DictationTarget CapturedTargets::remember(const qh::DictationTarget &full)
{
    DictationTarget target = toPortTarget(full);
    m_targets.append({target, full});
    while (m_targets.size() > kKept)
        m_targets.removeFirst();
    return target;
}

qh::DictationTarget CapturedTargets::original(const DictationTarget &target) const
{
    for (auto it = m_targets.crbegin(); it != m_targets.crend(); ++it) {
        if (it->first == target)
            return it->second;
    }
    qh::DictationTarget full;
    full.application = fromPortApplication(target.application);
    full.destination.kind = fromPortKind(target.kind);
    full.destination.traits = fromPortTraits(target.traits);
    full.sharesContextWithAI = target.sharesContextWithAI;
    full.pageHost = target.pageHost;
    return full;
}

// ---- TargetCaptureAdapter -----------------------------------------------------------------------

TargetCaptureAdapter::TargetCaptureAdapter(DictationTargetCapture &capture, InsertionWorkspace &workspace,
                                           CapturedTargets &targets)
    : m_capture(capture), m_workspace(workspace), m_targets(targets)
{
}

std::optional<TargetApplication> TargetCaptureAdapter::frontmost() const
{
    if (const auto app = m_workspace.frontmostApplicationAtOnce())
        return toPortApplication(*app);
    return std::nullopt;
}

QCoro::Task<std::optional<TargetApplication>> TargetCaptureAdapter::lookUpFrontmost()
{
    auto looking = m_workspace.lookUpFrontmostApplication();
    const std::optional<qh::TargetApplication> app = co_await std::move(looking);
    if (!app)
        co_return std::nullopt;
    co_return toPortApplication(*app);
}

QCoro::Task<DictationTarget> TargetCaptureAdapter::capture(TargetApplication application, bool readsContext,
                                                            FieldHandler onField)
{
    DictationTargetCapture::FieldCallback onRead;
    if (onField)
        onRead = [onField](bool read, const std::optional<FocusedField> &field) { onField(read, toLiveField(field)); };
    const qh::DictationTarget full = co_await m_capture.capture(fromPortApplication(application), readsContext, std::move(onRead));
    co_return m_targets.remember(full);
}

std::optional<DictationTarget> TargetCaptureAdapter::resolve(const std::optional<DictationTarget> &start,
                                                             const std::optional<DictationTarget> &release) const
{
    std::optional<qh::DictationTarget> fullStart;
    std::optional<qh::DictationTarget> fullRelease;
    if (start)
        fullStart = m_targets.original(*start);
    if (release)
        fullRelease = m_targets.original(*release);
    const auto settled = qh::DictationTarget::settle(fullStart, fullRelease);
    if (!settled)
        return std::nullopt;
    // The settled target is one of the two, or the release with the start's screen text.
    if (start && *settled == *fullStart)
        return start;
    if (release && *settled == *fullRelease)
        return release;
    return m_targets.remember(*settled);
}

bool TargetCaptureAdapter::continuesSentence(const QString &before, DestinationKind kind) const
{
    return ContinuityRules::continuesSentence(before, fromPortKind(kind));
}

QSet<QString> TargetCaptureAdapter::excludedApplicationIds() const
{
    return m_capture.policy().excludedApplicationIds;
}

// ---- PasteEngineInserter ------------------------------------------------------------------------

PasteEngineInserter::PasteEngineInserter(PasteEngine &engine, ClipboardLeaseManager &leases, const CapturedTargets &targets)
    : m_engine(engine), m_leases(leases), m_targets(targets)
{
}

QCoro::Task<InsertionResult> PasteEngineInserter::insert(QString text, ContinuityHints hints,
                                                         std::optional<DictationTarget> target, QUuid operationId,
                                                         ProgressHandler progress)
{
    std::optional<qh::DictationTarget> full;
    if (target)
        full = m_targets.original(*target);
    qh::ContinuityHints engineHints;
    engineHints.languageCode = hints.languageCode;
    engineHints.aiUsedNearbyText = hints.aiUsedNearbyText;
    engineHints.protectedWords = hints.protectedWords;
    PasteEngine::ProgressCallback onProgress;
    if (progress)
        onProgress = [progress](const qh::InsertionProgress &p) { progress(toPortProgress(p)); };
    qh::InsertionAttempt attempt;
    // A delivery that stopped part-way gave the user's clipboard back; its rest travels in the
    // result and the controller decides what the user gets.
    const qh::InsertionResult result =
        co_await m_engine.insert(std::move(text), engineHints, std::move(full), operationId, std::move(onProgress), attempt);
    InsertionResult delivered = toPortResult(result);
    if (attempt.chord == PasteChord::ControlShiftV)
        delivered.pasteKeys = InsertionResult::PasteKeys::ControlShiftV;
    else if (attempt.chord == PasteChord::ShiftInsert)
        delivered.pasteKeys = InsertionResult::PasteKeys::ShiftInsert;
    co_return delivered;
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
    if (const auto lease = m_leases.activeLease())
        m_leases.finish(*lease);
}

QCoro::Task<QString> PasteEngineInserter::prepareBackup()
{
    const auto backup = co_await m_leases.prepareBackup();
    if (!backup)
        co_return QStringLiteral("skipped reason=not_captured");
    co_return backup->summary();
}

} // namespace qh::dictation
