#include "insertion/paste/PasteEngine.h"

#include "insertion/context/InsertionContext.h"
#include "insertion/context/SecretScrubber.h"
#include "insertion/context/TextUnits.h"
#include "insertion/paste/ListMarkup.h"
#include "insertion/paste/PasteChunker.h"

#include "core/Logging.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

Q_LOGGING_CATEGORY(lcInsertion, "quillhaven.insertion")
Q_LOGGING_CATEGORY(lcCorrectionLearning, "quillhaven.insertion.correctionlearning")

namespace qh {

namespace {
using Reason = InsertionResult::FallbackReason;
using Route = InsertionResult::Route;

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

bool isSystemSurfaceOrOwn(const TargetApplication &app)
{
    return app.isOwnApplication() || app.isSystemSurface();
}

// Process 0 is no process: a Wayland compositor names the windows of applications off the
// accessibility bus without theirs, and two of them are told apart by their names alone.
bool sameApplication(const TargetApplication &a, const TargetApplication &b)
{
    return (a.processIdentifier > 0 && a.processIdentifier == b.processIdentifier)
        || (a.applicationId && b.applicationId && *a.applicationId == *b.applicationId);
}

QString menuPasteDescription(const MenuPasteResult &r)
{
    switch (r.kind) {
    case MenuPasteResult::Kind::Failed: return QStringLiteral("failed(%1)").arg(axErrorName(r.error));
    case MenuPasteResult::Kind::Pressed: return QStringLiteral("pressed");
    case MenuPasteResult::Kind::Uncertain: return QStringLiteral("uncertain");
    case MenuPasteResult::Kind::NotFound: return QStringLiteral("notFound");
    }
    return QString();
}
} // namespace

PasteEngine::PasteEngine(PasteEngineEnvironment environment, QObject *parent)
    : QObject(parent), m_env(std::move(environment))
{
    m_axQueue.setMaxThreadCount(1);
    m_axQueue.setExpiryTimeout(-1);
}

PasteEngine::~PasteEngine()
{
    m_axQueue.waitForDone();
}

template<typename F>
auto PasteEngine::onAX(F f) -> QFuture<decltype(f())>
{
    return QtConcurrent::run(&m_axQueue, std::move(f));
}

void PasteEngine::trace(const std::optional<QUuid> &operationID, const QString &phase, const QString &detail) const
{
    if (operationID && m_env.trace)
        m_env.trace(*operationID, phase, detail);
}

InsertionResult PasteEngine::fallbackToClipboard(const QString &text, Reason reason, bool secure,
                                                 const std::optional<QUuid> &operationID)
{
    const QString code = InsertionResult::reasonCode(reason);
    if (secure) {
        trace(operationID, QStringLiteral("insertion_clipboard"), QStringLiteral("reason=%1 secure_not_copied").arg(code));
        return InsertionResult::copied(Reason::SecureFieldNotPasted);
    }
    const bool wrote = m_env.clipboard->copyText(text);
    trace(operationID, QStringLiteral("insertion_clipboard"), QStringLiteral("reason=%1 wrote=%2").arg(code, boolText(wrote)));
    return InsertionResult::copied(wrote ? reason : Reason::PasteboardWriteFailed);
}

bool PasteEngine::ensurePostEventAccess(InsertionAttempt &attempt)
{
    if (m_env.permissions->postEventTrusted())
        return true;
    attempt.postEventRequested = true;
    m_env.permissions->requestPostEventAccess();
    return m_env.permissions->postEventTrusted();
}

QCoro::Task<InsertionResult> PasteEngine::insert(QString text, ContinuityHints hints,
                                                 std::optional<DictationTarget> target,
                                                 std::optional<QUuid> operationID, ProgressCallback onProgress,
                                                 InsertionAttempt &attempt)
{
    auto delivering = deliver(std::move(text), std::move(hints), std::move(target), operationID, std::move(onProgress), attempt);
    InsertionResult result = co_await std::move(delivering);
    // The chord is known once the target is: before that, nothing was pasted and Ctrl+V is the
    // desktop's own key.
    result.pasteChord = attempt.chord.value_or(PasteChord::ControlV);
    co_return result;
}

QCoro::Task<InsertionResult> PasteEngine::deliver(QString text, ContinuityHints hints,
                                                  std::optional<DictationTarget> target,
                                                  std::optional<QUuid> operationID, ProgressCallback onProgress,
                                                  InsertionAttempt &attempt)
{
    const QString phaseTarget = QStringLiteral("insertion_target");
    const bool capturedSecure = target && target->isSecureField();

    if (m_env.scratchpadBlocksSyntheticInput())
        co_return fallbackToClipboard(text, Reason::AppFrontmost, capturedSecure || m_env.isSecureEventInputEnabled(),
                                      operationID);
    if (m_env.ownPanelHasKeyboard()) {
        trace(operationID, phaseTarget, QStringLiteral("own_panel_has_keyboard"));
        auto route = ownPanelRoute(text, capturedSecure, operationID, onProgress, attempt);
        co_return co_await route;
    }

    // Never waiting on the caller's thread, and where the bus is asked, the target first: an
    // application that does not answer delays no paste that goes elsewhere.
    auto lookup = target ? m_env.workspace->frontmostApplicationFor(target->application)
                         : m_env.workspace->lookUpFrontmostApplication();
    std::optional<TargetApplication> frontmost = co_await lookup;
    if (!frontmost)
        co_return fallbackToClipboard(text, Reason::NoFrontmostApp, capturedSecure, operationID);

    if (target && isSystemSurfaceOrOwn(*frontmost) && !isSystemSurfaceOrOwn(target->application)) {
        auto activation = m_env.workspace->activate(target->application.processIdentifier,
                                                    m_env.timing.activationTimeout);
        const bool ok = co_await activation;
        attempt.reactivatedTarget = ok;
        auto again = m_env.workspace->frontmostApplicationFor(target->application);
        if (auto front = co_await again)
            frontmost = front;
        trace(operationID, phaseTarget, QStringLiteral("reactivate success=") + boolText(ok));
    }
    attempt.frontmostApplication = frontmost;

    if (target && !sameApplication(*frontmost, target->application)) {
        trace(operationID, phaseTarget,
              QStringLiteral("target_changed captured=(%1) current=(%2)")
                  .arg(target->application.logDescription(), frontmost->logDescription()));
        co_return fallbackToClipboard(text, Reason::TargetChanged, capturedSecure, operationID);
    }
    if (isSystemSurfaceOrOwn(*frontmost))
        co_return fallbackToClipboard(text, Reason::AppFrontmost, capturedSecure, operationID);

    // Focus re-validation.
    std::optional<FocusedField> current;
    if (m_env.permissions->accessibilityTrusted()) {
        AXProviding *ax = m_env.ax;
        const qint32 pid = frontmost->processIdentifier;
        const double timeout = m_env.timing.revalidationTimeout;
        auto readFuture = onAX([ax, pid, timeout] { return ax->readFocus(pid, timeout); });
        FocusRead read = co_await readFuture;
        // A busy toolkit can miss the short time-out once (GTK answering late on a loaded
        // desktop); without the field's state before the paste, its arrival cannot be confirmed.
        if (!read.isFocused() && read.error() == AXErrorCode::CannotComplete) {
            trace(operationID, phaseTarget, QStringLiteral("focus_read_retry"));
            auto again = onAX([ax, pid, timeout] { return ax->readFocus(pid, timeout); });
            read = co_await again;
        }
        if (read.isFocused() && !read.field()->metrics) {
            const AXElement element = read.field()->element;
            auto metricsFuture = onAX([ax, element, timeout] { return ax->readMetrics(element, timeout); });
            if (const std::optional<TextMetrics> metrics = co_await metricsFuture) {
                FocusedField field = *read.field();
                field.metrics = metrics;
                read = FocusRead::focused(field);
                trace(operationID, phaseTarget, QStringLiteral("baseline_reread"));
            }
        }
        if (!read.isFocused()) {
            attempt.focusReadError = read.error();
            trace(operationID, phaseTarget,
                  QStringLiteral("focus_unavailable error=%1 (%2) app_level_paste=true")
                      .arg(axErrorName(read.error()))
                      .arg(read.error()));
        } else {
            if (target && target->field) {
                const auto match = FocusIdentity::compare(*target->field, *read.field());
                attempt.focusMatch = match;
                trace(operationID, phaseTarget,
                      QStringLiteral("focus=%1 %2").arg(FocusIdentity::matchCode(match), read.field()->logDescription()));
                if (match == FocusIdentity::Match::Changed)
                    co_return fallbackToClipboard(text, Reason::StrongFocusChanged, capturedSecure, operationID);
            }
            current = *read.field();
        }
    } else {
        trace(operationID, phaseTarget, QStringLiteral("ax_untrusted app_level_paste=true"));
    }

    const bool secure = capturedSecure || (current && current->subrole == AXRole::SecureTextField);

    // Continuity.
    QString toPaste = text;
    std::optional<Seam> seam;
    if (!secure) {
        auto seamRead = readSeam(current, target);
        seam = co_await seamRead;
        const auto outcome = ContinuityRules::apply(text, target ? target->destination.kind : DestinationKind::Other,
                                                    target ? target->destination.traits : FieldTraits{}, seam, hints);
        toPaste = outcome.text;
        attempt.continuityRules = outcome.codes;
        trace(operationID, QStringLiteral("insertion_continuity"),
              QStringLiteral("seam=%1 rules=%2")
                  .arg(boolText(seam.has_value()),
                       outcome.codes.isEmpty() ? QStringLiteral("none") : outcome.codes.join(u',')));
    }

    if (!ensurePostEventAccess(attempt))
        co_return fallbackToClipboard(toPaste, Reason::PostEventUnavailable, secure, operationID);
    const auto key = m_env.keystrokes->resolvePasteKey();
    if (!key)
        co_return fallbackToClipboard(toPaste, Reason::PasteKeyUnavailable, secure, operationID);
    attempt.pasteKey = key;

    const ModifierWait wait = co_await m_env.keystrokes->waitForModifierRelease();
    attempt.modifierWait = wait;
    trace(operationID, QStringLiteral("insertion_modifier_wait"),
          QStringLiteral("waitedMs=%1 timedOut=%2")
              .arg(std::chrono::duration_cast<std::chrono::milliseconds>(wait.waited).count())
              .arg(boolText(wait.timedOut)));
    if (m_env.scratchpadBlocksSyntheticInput())
        co_return fallbackToClipboard(toPaste, Reason::AppFrontmost, secure || m_env.isSecureEventInputEnabled(),
                                      operationID);

    // Rich text for rich destinations.
    std::optional<QString> html;
    if (target && !secure) {
        const Destination &d = target->destination;
        const bool richKind = d.kind == DestinationKind::Email || d.kind == DestinationKind::Chat
            || d.kind == DestinationKind::Document;
        const bool plainField = !d.traits.has(FieldTraits::SingleLine) && !d.traits.has(FieldTraits::Search)
            && !d.traits.has(FieldTraits::Url);
        const bool richApp = d.engine != AppEngine::Native
            || (frontmost->applicationId && ListMarkup::richTextApplications().contains(*frontmost->applicationId));
        if (richKind && plainField && richApp)
            html = ListMarkup::html(toPaste);
    }
    attempt.richText = html.has_value();

    // By its id, or by its program where the id is one the user gave it (foot -a name).
    const std::optional<QString> classifiedId = frontmost->classifiedId();
    const bool terminal = (classifiedId && ApplicationTables::terminals().contains(*classifiedId))
        || PasteChords::isKnownTerminal(classifiedId)
        || (target && target->destination.kind == DestinationKind::Terminal);
    // Terminals read Ctrl+V as "insert the next character literally": each gets the chord it
    // pastes with, and xterm's Shift+Insert reads the PRIMARY selection.
    const PasteChord chord = PasteChords::forApplication(classifiedId, terminal);
    const bool alsoSelection = PasteChords::readsPrimarySelection(chord);
    attempt.chord = chord;
    // Shift+Insert without our text on PRIMARY would paste whatever the user selected last.
    if (alsoSelection && !m_env.clipboard->pasteboard().supportsSelection()) {
        co_return fallbackToClipboard(toPaste, Reason::SelectionUnavailable, secure, operationID);
    }
    if (terminal && !html && !secure
        && (PasteChunker::lineBreakCount(toPaste) > PasteChunker::BreaksPerPiece
            || toPaste.size() > PasteChunker::PieceLimit)) {
        ChunkRun run{PasteChunker::chunks(toPaste), toPaste, frontmost->processIdentifier, frontmost->applicationId,
                     current, target, seam, key->keyCode, chord, operationID};
        auto chunked = insertInChunks(std::move(run), onProgress, attempt);
        co_return co_await chunked;
    }

    auto lease = m_env.clipboard->lend(toPaste, html, secure, alsoSelection);
    if (!lease) {
        trace(operationID, QStringLiteral("insertion_clipboard"), QStringLiteral("write_failed"));
        co_return InsertionResult::copied(Reason::PasteboardWriteFailed);
    }
    attempt.backup = lease->backup().summary();
    trace(operationID, QStringLiteral("insertion_clipboard"),
          QStringLiteral("promise backup=%1 concealed=%2 rich_text=%3")
              .arg(lease->backup().summary(), boolText(secure), boolText(html.has_value())));

    lease->setPostedAt(m_env.clock->now());
    const bool posted = co_await m_env.keystrokes->postPaste(key->keyCode, chord);
    attempt.commandVPosted = posted;
    if (!posted) {
        lease->settle(ClipboardLease::Settlement::NotConsumed);
        trace(operationID, QStringLiteral("insertion_cmd_v"), QStringLiteral("posted=false"));
        co_return InsertionResult::copied(secure ? Reason::SecureFieldNotPasted : Reason::CommandVPostFailed);
    }
    QString postedDetail = QStringLiteral("posted=true keyCode=%1").arg(key->keyCode);
    if (chord != PasteChord::ControlV)
        postedDetail += QStringLiteral(" chord=") + PasteChords::code(chord);
    trace(operationID, QStringLiteral("insertion_cmd_v"), postedDetail);
    if (onProgress)
        onProgress({InsertionProgress::Kind::PasteCommandPosted, Route::CommandV, std::nullopt});

    std::optional<TextMetrics> landed;
    auto firstCheck = verifyDelivery(current, terminal, lease, &landed);
    DeliveryVerification verification = co_await firstCheck;
    attempt.verification = verification;
    attempt.readsBeforePost = lease->readCountBeforePost();
    attempt.readsAfterPost = int(lease->readsAfterPost().size());
    trace(operationID, QStringLiteral("insertion_verify"),
          QStringLiteral("result=%1 readsBefore=%2 readsAfter=%3")
              .arg(deliveryVerificationCode(verification))
              .arg(*attempt.readsBeforePost)
              .arg(*attempt.readsAfterPost));
    Route route = Route::CommandV;

    if (verification == DeliveryVerification::NotConsumed && !m_env.scratchpadBlocksSyntheticInput()
        && !(frontmost->applicationId && ApplicationTables::remoteDesktops().contains(*frontmost->applicationId))) {
        AXProviding *ax = m_env.ax;
        const qint32 pid = frontmost->processIdentifier;
        const double timeout = m_env.timing.menuPressTimeout;
        auto menuFuture = onAX([ax, pid, timeout] { return ax->pressMenuPaste(pid, timeout); });
        const MenuPasteResult menu = co_await menuFuture;
        attempt.menuPaste = menu;
        trace(operationID, QStringLiteral("insertion_menu_paste"), QStringLiteral("result=") + menuPasteDescription(menu));
        if (menu.kind == MenuPasteResult::Kind::Pressed || menu.kind == MenuPasteResult::Kind::Uncertain) {
            auto menuCheck = verifyDelivery(current, terminal, lease, &landed);
            verification = co_await menuCheck;
            attempt.verification = verification;
            trace(operationID, QStringLiteral("insertion_verify"),
                  QStringLiteral("after_menu result=") + deliveryVerificationCode(verification));
            route = Route::MenuPaste;
        }
    }

    watchDecision(verification, terminal, secure, target, current, toPaste, html.has_value(), *frontmost, landed, seam,
                  onProgress);

    switch (verification) {
    case DeliveryVerification::Inserted:
        lease->settle(ClipboardLease::Settlement::Delivered);
        co_return InsertionResult::confirmed(route);
    case DeliveryVerification::Likely:
    case DeliveryVerification::Unknown:
        lease->settle(ClipboardLease::Settlement::Delivered);
        co_return InsertionResult::posted(route);
    case DeliveryVerification::NotConsumed:
        break;
    }
    lease->settle(ClipboardLease::Settlement::NotConsumed);
    if (secure)
        co_return InsertionResult::copied(Reason::SecureFieldNotPasted);
    const bool secureInput = m_env.isSecureEventInputEnabled();
    trace(operationID, QStringLiteral("insertion_verify"), QStringLiteral("secure_event_input=") + boolText(secureInput));
    co_return InsertionResult::copied(secureInput ? Reason::SecureInputActive : Reason::PasteNotConsumed);
}

QCoro::Task<InsertionResult> PasteEngine::ownPanelRoute(QString text, bool capturedSecure,
                                                        std::optional<QUuid> operationID, ProgressCallback onProgress,
                                                        InsertionAttempt &attempt)
{
    const QString phase = QStringLiteral("insertion_clipboard");
    if (capturedSecure) {
        trace(operationID, phase, QStringLiteral("reason=app_frontmost secure_not_copied"));
        co_return InsertionResult::copied(Reason::SecureFieldNotPasted);
    }
    auto copyFor = [&](Reason reason, const QString &code) {
        const bool wrote = m_env.clipboard->copyText(text);
        trace(operationID, phase, QStringLiteral("reason=%1 wrote=%2").arg(code, boolText(wrote)));
        return InsertionResult::copied(wrote ? reason : Reason::PasteboardWriteFailed);
    };
    if (!ensurePostEventAccess(attempt))
        co_return copyFor(Reason::PostEventUnavailable, QStringLiteral("post_event_unavailable"));
    const auto key = m_env.keystrokes->resolvePasteKey();
    if (!key)
        co_return copyFor(Reason::PasteKeyUnavailable, QStringLiteral("paste_key_unavailable"));
    attempt.pasteKey = key;
    attempt.modifierWait = co_await m_env.keystrokes->waitForModifierRelease();
    if (m_env.scratchpadBlocksSyntheticInput()) {
        if (m_env.isSecureEventInputEnabled()) {
            trace(operationID, phase, QStringLiteral("reason=app_frontmost secure_not_copied"));
            co_return InsertionResult::copied(Reason::SecureFieldNotPasted);
        }
        co_return copyFor(Reason::AppFrontmost, QStringLiteral("app_frontmost"));
    }
    auto lease = m_env.clipboard->lend(text, std::nullopt, false);
    if (!lease)
        co_return InsertionResult::copied(Reason::PasteboardWriteFailed);
    attempt.backup = lease->backup().summary();
    lease->setPostedAt(m_env.clock->now());
    const bool posted = co_await m_env.keystrokes->postPaste(key->keyCode, PasteChord::ControlV);
    attempt.commandVPosted = posted;
    if (!posted) {
        lease->settle(ClipboardLease::Settlement::NotConsumed);
        co_return InsertionResult::copied(Reason::CommandVPostFailed);
    }
    if (onProgress)
        onProgress({InsertionProgress::Kind::PasteCommandPosted, Route::CommandV, std::nullopt});
    std::optional<TextMetrics> landed;
    auto check = verifyDelivery(std::nullopt, true, lease, &landed);
    const auto verification = co_await check;
    attempt.verification = verification;
    attempt.readsAfterPost = int(lease->readsAfterPost().size());
    trace(operationID, QStringLiteral("insertion_verify"),
          QStringLiteral("own_panel result=") + deliveryVerificationCode(verification));
    lease->settle(ClipboardLease::Settlement::Delivered);
    co_return InsertionResult::posted(Route::CommandV);
}

QCoro::Task<std::optional<Seam>> PasteEngine::readSeam(std::optional<FocusedField> field,
                                                       std::optional<DictationTarget> target)
{
    if (!target || target->contextGate != ContextPrivacyGate::Decision::Allowed || !field || !field->metrics)
        co_return std::nullopt;
    const TextMetrics m = *field->metrics;
    const qint64 count = std::max<qint64>(m.characterCount, 0);
    const qint64 start = std::clamp<qint64>(m.selectionLocation, 0, count);
    const qint64 end = std::min(start + std::max<qint64>(m.selectionLength, 0), count);
    const TextRange before{std::max<qint64>(start - 65, 0), start - std::max<qint64>(start - 65, 0)};
    const TextRange after{end, std::min(end + 65, count) - end};
    AXProviding *ax = m_env.ax;
    const double timeout = m_env.timing.revalidationTimeout;
    const FocusedField f = *field;
    auto textsFuture = onAX([ax, f, before, after, timeout] {
        return ax->string(f, before, std::nullopt, after, timeout);
    });
    const CaretTexts texts = co_await textsFuture;
    if (!texts.before || !texts.after)
        co_return std::nullopt;
    if (field->placeholder && !field->placeholder->isEmpty() && start <= 65 && end + after.length >= count
        && *texts.before + *texts.after == *field->placeholder)
        co_return Seam{QString(), QString(), true};
    QString b = *texts.before;
    QString a = *texts.after;
    if (!b.isEmpty() && (b.at(0).isLowSurrogate() || b.at(0) == QChar::ReplacementCharacter))
        b.remove(0, 1);
    if (!a.isEmpty() && (a.back().isHighSurrogate() || a.back() == QChar::ReplacementCharacter))
        a.chop(1);
    co_return Seam{TextUnits::suffix(b, 64), TextUnits::prefix(a, 64), start <= 65};
}

QCoro::Task<DeliveryVerification> PasteEngine::verifyDelivery(std::optional<FocusedField> field, bool terminal,
                                                              std::shared_ptr<ClipboardLease> lease,
                                                              std::optional<TextMetrics> *landed)
{
    Clock &clock = *m_env.clock;
    const Duration deadline = clock.now() + m_env.timing.verificationWindow;
    const bool baselineUsable = !terminal && field && field->metrics;
    AXProviding *ax = m_env.ax;
    const double readTimeout = m_env.timing.verificationReadTimeout;
    while (true) {
        if (baselineUsable) {
            const AXElement element = field->element;
            auto nowFuture = onAX([ax, element, readTimeout] { return ax->readMetrics(element, readTimeout); });
            const std::optional<TextMetrics> now = co_await nowFuture;
            const TextMetrics &base = *field->metrics;
            if (now && now->characterCount >= 0 && now->selectionLocation >= 0 && now->selectionLength >= 0) {
                if (now->characterCount != base.characterCount
                    || now->selectionLocation != base.selectionLocation
                    || now->selectionLength != base.selectionLength) {
                    *landed = *now;
                    co_return DeliveryVerification::Inserted;
                }
            }
        } else {
            const auto reads = lease->readsAfterPost();
            if (!reads.empty() && clock.now() >= reads.front() + m_env.timing.receiptSettle)
                co_return DeliveryVerification::Likely;
        }
        if (clock.now() < deadline) {
            co_await clock.sleep(m_env.timing.verificationPollInterval);
            continue;
        }
        if (!lease->readsAfterPost().empty())
            co_return DeliveryVerification::Likely;
        // A transcript that no client ever read cannot have landed, whatever the target
        // (a terminal that took the keys as a control character, an application that ignored
        // them): it stays on the clipboard for the user.
        if (lease->promise()->reads().empty())
            co_return DeliveryVerification::NotConsumed;
        co_return DeliveryVerification::Unknown;
    }
}

std::optional<QString> PasteEngine::unwatchedReason(DeliveryVerification verification, bool terminal, bool secure,
                                                    const std::optional<DictationTarget> &target,
                                                    const std::optional<FocusedField> &field, const QString &pasted,
                                                    bool richText, const std::optional<QString> &frontmostId)
{
    if (!(verification == DeliveryVerification::Inserted || (verification == DeliveryVerification::Likely && terminal)))
        return QStringLiteral("not_landed:") + deliveryVerificationCode(verification);
    if (secure)
        return QStringLiteral("secure_field");
    if (!target)
        return QStringLiteral("reading_not_allowed:no_target");
    if (target->contextGate != ContextPrivacyGate::Decision::Allowed)
        return QStringLiteral("reading_not_allowed:")
            + (target->contextGate ? ContextPrivacyGate::decisionCode(*target->contextGate) : QStringLiteral("no_target"));
    if (!field || !field->metrics)
        return QStringLiteral("no_field_metrics");
    if (!isTextRole(field->role))
        return QStringLiteral("not_a_text_role:") + field->role.value_or(QStringLiteral("none"));
    if (target->destination.traits.has(FieldTraits::Search) || target->destination.traits.has(FieldTraits::Url))
        return QStringLiteral("search_or_address_field");
    if (frontmostId && ApplicationTables::remoteDesktops().contains(*frontmostId))
        return QStringLiteral("remote_desktop");
    if (pasted.size() > 2000)
        return QStringLiteral("too_long");
    if (richText)
        return QStringLiteral("rich_text");
    return std::nullopt;
}

void PasteEngine::watchDecision(DeliveryVerification verification, bool terminal, bool secure,
                                const std::optional<DictationTarget> &target, const std::optional<FocusedField> &field,
                                const QString &pasted, bool richText, const TargetApplication &frontmost,
                                const std::optional<TextMetrics> &landed, const std::optional<Seam> &seam,
                                const ProgressCallback &onProgress)
{
    if (const auto reason = unwatchedReason(verification, terminal, secure, target, field, pasted, richText,
                                            frontmost.applicationId)) {
        qCInfo(lcCorrectionLearning).noquote() << "Paste not watched for corrections:" << *reason;
        return;
    }
    // The receipt travels on to correction learning, which may keep it: secrets around the caret
    // are scrubbed like every other text read from another application.
    std::optional<Seam> kept = seam;
    if (kept) {
        kept->before = SecretScrubber::scrub(kept->before);
        kept->after = SecretScrubber::scrub(kept->after);
    }
    if (onProgress)
        onProgress({InsertionProgress::Kind::PasteLanded, Route::CommandV,
                    PasteReceipt{frontmost, *field, target->destination, pasted, *field->metrics, landed, kept}});
}

QCoro::Task<bool> PasteEngine::waitForRead(std::shared_ptr<ClipboardLease> lease)
{
    Clock &clock = *m_env.clock;
    const Duration deadline = clock.now() + m_env.timing.chunkReadTimeout;
    while (true) {
        if (!lease->readsAfterPost().empty())
            co_return true;
        if (clock.now() >= deadline)
            co_return false;
        co_await clock.sleep(m_env.timing.verificationPollInterval);
    }
}

InsertionResult PasteEngine::stopChunks(const ChunkRun &run, int sent, const QString &reason)
{
    const QString phase = QStringLiteral("insertion_chunks");
    trace(run.operationID, phase, QStringLiteral("stopped=%1 piece=%2").arg(reason).arg(sent));
    if (reason == QLatin1String("write_failed") && sent == 0) {
        if (auto lease = m_env.clipboard->activeLease())
            m_env.clipboard->restoreNow(*lease);
        return InsertionResult::copied(Reason::PasteboardWriteFailed);
    }
    // The pieces not delivered (the one that stopped included) take the clipboard, ending the
    // loan without giving the user's clipboard back: restoring it first would only hand a
    // clipboard manager the old entry again, followed at once by the rest. A terminal that
    // pastes PRIMARY (xterm's Shift+Insert, the keys the card names) finds the rest there too.
    QString remaining;
    for (qsizetype i = sent; i < run.pieces.size(); ++i)
        remaining += run.pieces.at(i);
    const bool wrote = m_env.clipboard->copyText(remaining, PasteChords::readsPrimarySelection(run.chord));
    trace(run.operationID, QStringLiteral("insertion_clipboard"),
          QStringLiteral("reason=partial_paste pasted_pieces=%1 wrote=%2").arg(sent).arg(boolText(wrote)));
    InsertionResult result = InsertionResult::copied(!wrote       ? Reason::PasteboardWriteFailed
                                                     : sent > 0 ? Reason::PartialPaste
                                                                : Reason::PasteNotConsumed);
    result.undeliveredText = remaining;
    result.undeliveredCopied = wrote;
    result.partlyDelivered = sent > 0;
    return result;
}

QCoro::Task<InsertionResult> PasteEngine::insertInChunks(ChunkRun run, ProgressCallback onProgress,
                                                         InsertionAttempt &attempt)
{
    const QString phase = QStringLiteral("insertion_chunks");
    attempt.chunkCount = int(run.pieces.size());
    trace(run.operationID, phase, QStringLiteral("pieces=%1").arg(run.pieces.size()));
    int sent = 0;
    int reads = 0;
    std::shared_ptr<ClipboardLease> lease;
    for (; sent < run.pieces.size(); ++sent) {
        if (sent > 0) {
            co_await m_env.clock->sleep(m_env.timing.chunkGap);
            auto lookup = m_env.workspace->frontmostApplicationFor(TargetApplication{run.pid, run.applicationId});
            const auto front = co_await lookup;
            const bool sameApp = front
                && (front->processIdentifier == run.pid
                    || (front->applicationId && run.applicationId && *front->applicationId == *run.applicationId));
            if (m_env.scratchpadBlocksSyntheticInput() || !sameApp)
                co_return stopChunks(run, sent, QStringLiteral("target_changed"));
        }
        // Past the first piece a failed write leaves the clipboard to the rest (stopChunks).
        lease = m_env.clipboard->lend(
            run.pieces.at(sent), std::nullopt, false, PasteChords::readsPrimarySelection(run.chord),
            sent == 0 ? ClipboardLeaseManager::FailedLend::GiveBack : ClipboardLeaseManager::FailedLend::LeaveToCaller);
        if (!lease)
            co_return stopChunks(run, sent, QStringLiteral("write_failed"));
        if (sent == 0)
            attempt.backup = lease->backup().summary();
        lease->setPostedAt(m_env.clock->now());
        if (!co_await m_env.keystrokes->postPaste(run.keyCode, run.chord)) {
            attempt.commandVPosted = sent > 0;
            co_return stopChunks(run, sent, QStringLiteral("post_failed"));
        }
        if (sent == 0) {
            attempt.commandVPosted = true;
            if (onProgress)
                onProgress({InsertionProgress::Kind::PasteCommandPosted, Route::CommandV, std::nullopt});
        }
        auto readCheck = waitForRead(lease);
        if (!co_await readCheck)
            co_return stopChunks(run, sent, QStringLiteral("not_read"));
        reads += int(lease->readsAfterPost().size());
    }
    if (lease)
        lease->settle(ClipboardLease::Settlement::Delivered);
    attempt.verification = DeliveryVerification::Likely;
    attempt.readsAfterPost = reads;
    trace(run.operationID, phase, QStringLiteral("complete pieces=%1 reads=%2").arg(run.pieces.size()).arg(reads));
    const TargetApplication front{run.pid, run.applicationId};
    watchDecision(DeliveryVerification::Inserted, false, false, run.target, run.field, run.text, false, front,
                  std::nullopt, run.seam, onProgress);
    co_return InsertionResult::posted(Route::CommandV);
}

QCoro::Task<std::optional<QString>> PasteEngine::messageStopReason(const DictationTarget &target, Duration deadline)
{
    if (m_env.clock->now() >= deadline)
        co_return QStringLiteral("timeout");
    if (m_env.ownPanelHasKeyboard())
        co_return QStringLiteral("target_changed");
    auto lookup = m_env.workspace->frontmostApplicationFor(target.application);
    const auto front = co_await lookup;
    if (!front)
        co_return QStringLiteral("target_changed");
    if (front->processIdentifier != target.application.processIdentifier) {
        const auto &a = front->applicationId;
        const auto &b = target.application.applicationId;
        if (!a || !b || *a != *b)
            co_return QStringLiteral("target_changed");
    }
    if (m_env.isSecureEventInputEnabled())
        co_return QStringLiteral("secure");
    if (target.destination.kind == DestinationKind::Terminal)
        co_return QStringLiteral("target_changed");
    if (m_env.permissions->accessibilityTrusted()) {
        AXProviding *ax = m_env.ax;
        const qint32 pid = front->processIdentifier;
        const double timeout = m_env.timing.revalidationTimeout;
        auto readFuture = onAX([ax, pid, timeout] { return ax->readFocus(pid, timeout); });
        const FocusRead read = co_await readFuture;
        if (const FocusedField *f = read.field()) {
            if (f->subrole == AXRole::SecureTextField)
                co_return QStringLiteral("secure");
            if (target.field && FocusIdentity::compare(*target.field, *f) == FocusIdentity::Match::Changed)
                co_return QStringLiteral("focus_changed");
        }
    }
    co_return std::nullopt;
}

QCoro::Task<PasteEngine::MessagesResult> PasteEngine::sendMessages(QStringList messages, DictationTarget target,
                                                                   std::optional<QUuid> operationID)
{
    const QString phase = QStringLiteral("stacked_messages");
    Clock &clock = *m_env.clock;
    const Duration deadline = clock.now() + std::chrono::seconds(10);
    const int total = int(messages.size());
    trace(operationID, phase, QStringLiteral("start total=%1").arg(total));

    auto stop = [&](int index, const QString &code, bool pastedUnsent) {
        // The messages not sent (the one that stopped included) take the clipboard, one a line,
        // ending the loan without giving the user's clipboard back. With nothing left unsent the
        // user's clipboard, never lent, stays as it is.
        const QStringList unsent = messages.mid(index);
        const bool copied = !unsent.isEmpty() && m_env.clipboard->copyText(unsent.join(QLatin1Char('\n')));
        trace(operationID, phase,
              QStringLiteral("stopped=%1 sent=%2 total=%3 copied=%4 pasted_unsent=%5")
                  .arg(code)
                  .arg(index)
                  .arg(total)
                  .arg(boolText(copied), boolText(pastedUnsent)));
        return MessagesResult{index, total, code, copied};
    };

    // A panel that has just given up the keyboard (the Message Preview) can leave no window
    // active until the window manager moves the focus on: the target is asked for then too.
    auto lookup = m_env.workspace->frontmostApplicationFor(target.application);
    const auto front = co_await lookup;
    if (!front || !sameApplication(*front, target.application)) {
        auto activation = m_env.workspace->activate(target.application.processIdentifier,
                                                    m_env.timing.activationTimeout);
        const bool ok = co_await activation;
        trace(operationID, phase, QStringLiteral("reactivate success=") + boolText(ok));
    }
    const auto key = m_env.keystrokes->resolvePasteKey();
    if (!key)
        co_return stop(0, QStringLiteral("no_paste_key"), false);
    if (messages.isEmpty()) {
        trace(operationID, phase, QStringLiteral("complete sent=0"));
        co_return MessagesResult{0, 0, std::nullopt};
    }
    for (int i = 0; i < total; ++i) {
        auto stopCheck = messageStopReason(target, deadline);
        if (const auto code = co_await stopCheck)
            co_return stop(i, *code, false);
        co_await m_env.keystrokes->waitForModifierRelease();
        if (m_env.ownPanelHasKeyboard())
            co_return stop(i, QStringLiteral("target_changed"), false);
        // A failed write leaves the clipboard to the unsent messages (stop).
        auto lease = m_env.clipboard->lend(messages.at(i), std::nullopt, false, false,
                                           ClipboardLeaseManager::FailedLend::LeaveToCaller);
        if (!lease)
            co_return stop(i, QStringLiteral("write_failed"), false);
        lease->setPostedAt(clock.now());
        if (!co_await m_env.keystrokes->postPaste(key->keyCode, PasteChord::ControlV))
            co_return stop(i, QStringLiteral("post_failed"), false);
        auto readCheck = waitForRead(lease);
        if (!co_await readCheck)
            co_return stop(i, QStringLiteral("not_read"), false);
        co_await clock.sleep(std::chrono::milliseconds(100));
        co_await m_env.keystrokes->waitForModifierRelease();
        if (m_env.ownPanelHasKeyboard())
            co_return stop(i, QStringLiteral("target_changed"), true);
        if (!co_await m_env.keystrokes->postReturn())
            co_return stop(i, QStringLiteral("return_failed"), true);
        if (i + 1 < total) {
            co_await clock.sleep(std::chrono::milliseconds(250));
        } else {
            lease->settle(ClipboardLease::Settlement::Delivered);
        }
    }
    trace(operationID, phase, QStringLiteral("complete sent=%1").arg(total));
    co_return MessagesResult{total, total, std::nullopt};
}

} // namespace qh

#include "moc_PasteEngine.cpp"
