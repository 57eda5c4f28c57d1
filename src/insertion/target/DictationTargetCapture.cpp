/*
 * Works out where dictated text will go by reading the focused field of the target application,
 * classifying it as a destination and, where the privacy gate allows, collecting the text around
 * the caret. `capture` runs as a coroutine: accessibility reads are queued on a one-thread pool
 * through `onAX`, and `withinLimit` gives up waiting when the step limit passes. The local flag
 * `overran` carries a missed limit forward, so that later accessibility steps are skipped. Screen
 * text is the last resort, used when the field gave no context.
 */
#include "insertion/target/DictationTargetCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>

#include <qcoro/qcorofuture.h>

#include <unistd.h>

namespace qh {

DictationTargetCapture::DictationTargetCapture(Services services)
    : m_services(std::move(services)), m_axQueue(std::make_unique<QThreadPool>())
{
    // One thread keeps the accessibility calls in the order they were queued, with no two running
    // together. The negative expiry keeps that thread alive between captures.
    m_axQueue->setMaxThreadCount(1);
    m_axQueue->setExpiryTimeout(-1);
}

DictationTargetCapture::~DictationTargetCapture()
{
    // Queued work holds the raw accessibility pointer, so it has to end before the services go.
    // This can block for as long as a step that overran is still running.
    m_axQueue->waitForDone();
}

// Queues `f` behind whatever the worker still has to do. The wait in that queue counts against the
// step limit, because the limit starts when the future is awaited.
template<typename F>
auto DictationTargetCapture::onAX(F f) -> QFuture<decltype(f())>
{
    return QtConcurrent::run(m_axQueue.get(), std::move(f));
}

namespace {

// Resumes its coroutine when the future finishes or when `limit` has passed on the clock,
// whichever comes first; the other is then ignored.
template<typename T>
class FinishedOrLimit {
public:
    FinishedOrLimit(QFuture<T> future, Clock &clock, Duration limit)
        : m_future(std::move(future)), m_clock(clock), m_limit(limit)
    {
    }

    // A limit of zero or less does not suspend at all: the caller gets the result if it is already
    // there, otherwise nothing.
    bool await_ready() const { return m_future.isFinished() || m_limit <= Duration::zero(); }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        // Shared by both callbacks, so that it outlives whichever of them comes second.
        struct Race {
            std::coroutine_handle<> waiter;
            bool settled = false;
            std::shared_ptr<void> timer;
        };
        auto race = std::make_shared<Race>();
        race->waiter = waiter;
        auto *watcher = new QFutureWatcher<T>();
        // Runs at most once to the end: the first caller sets `settled`, the second returns at
        // once. The watcher is deleted later because this may be running inside its own signal.
        // Resuming comes last, as the coroutine may then run on and destroy the awaiter.
        const auto settle = [race, watcher] {
            if (race->settled)
                return;
            race->settled = true;
            race->timer.reset(); // safe from inside the clock's own call
            watcher->deleteLater();
            race->waiter.resume();
        };
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, settle);
        // The timer is stored before the watcher receives its future, so a finish finds a timer to
        // cancel.
        race->timer = m_clock.callAfter(m_limit, watcher, settle);
        watcher->setFuture(m_future);
    }

    // Looks at the future itself, not at which callback won: a result that arrived just as the
    // limit passed is still used.
    std::optional<T> await_resume() const
    {
        if (!m_future.isFinished())
            return std::nullopt;
        return m_future.result();
    }

private:
    QFuture<T> m_future;
    Clock &m_clock;
    Duration m_limit;
};

QString linkTarget(const QString &path)
{
    // `readlink` writes no terminating zero, so the returned length sets the end of the text. A
    // failure gives -1 and thus an empty string.
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length > 0 ? QFile::decodeName(QByteArray(buffer, int(length))) : QString();
}

} // namespace

template<typename T>
QCoro::Task<std::optional<T>> DictationTargetCapture::withinLimit(QFuture<T> step)
{
    co_return co_await FinishedOrLimit<T>(std::move(step), *m_services.clock, m_services.stepLimit);
}

bool DictationTargetCapture::isElectronApplication(qint32 pid)
{
    static QHash<QString, bool> cache; // main thread only
    const QString process = QStringLiteral("/proc/%1").arg(pid);
    const QString exe = linkTarget(process + QStringLiteral("/exe"));
    // A process that has ended, or whose link may not be read, counts as not Electron. That answer
    // is not cached, so a later call looks again.
    if (exe.isEmpty())
        return false;
    // A sandboxed application (Flatpak) names its executable as its own mount namespace shows
    // it ("/app/extra/slack/slack"): its files are looked up through its root, and answers are
    // kept per namespace, where the same path may be another application's.
    const QString key = linkTarget(process + QStringLiteral("/ns/mnt")) + QLatin1Char('\n') + exe;
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    const QString root = process + QStringLiteral("/root");
    // For process 42 and the executable "/app/extra/slack/slack", this looks in
    // "/proc/42/root/app/extra/slack". Where the root cannot be reached, the plain path is used.
    const QString dir = (QFileInfo::exists(root + QStringLiteral("/")) ? root : QString()) + QFileInfo(exe).path();
    const bool electron = QFileInfo::exists(dir + QStringLiteral("/resources/app.asar"))
        || QFileInfo::exists(dir + QStringLiteral("/resources/electron.asar"));
    cache.insert(key, electron);
    return electron;
}

QCoro::Task<std::optional<InsertionContext>> DictationTargetCapture::screenContext(qint32 pid,
                                                                                   std::optional<QRect> fieldFrame,
                                                                                   DestinationKind kind)
{
    if (!m_services.readScreenText)
        co_return std::nullopt;
    // The last argument asks for the bottom band of the screen, which is wanted for terminals.
    auto read = m_services.readScreenText(pid, fieldFrame, kind == DestinationKind::Terminal);
    const std::optional<QString> text = co_await read;
    co_return InsertionContext::fromScreenText(text);
}

QCoro::Task<DictationTarget> DictationTargetCapture::capture(TargetApplication application, bool thorough,
                                                             FieldCallback onField)
{
    const qint32 pid = application.processIdentifier;
    const std::optional<QString> &appId = application.applicationId;
    // What the destination is read from: a terminal under an id of its own is still a terminal.
    const std::optional<QString> classifiedId = application.classifiedId();
    const bool electron = m_services.isElectron(pid);
    DictationTarget target;
    target.application = application;

    // These targets are classified from their application alone. The callback hears that no field
    // was read, and `contextGate` stays empty because the gate was not asked.
    if (!m_services.accessibilityTrusted() || application.isOwnApplication() || application.isSystemSurface()) {
        if (onField)
            onField(false, std::nullopt);
        target.destination = Destination::classify(classifiedId, electron,
                                                   FocusRead::unavailable(AXErrorCode::APIDisabled), std::nullopt);
        co_return target;
    }

    // The worker's lambdas take copies of these values, since a step that overran may still be
    // running after this coroutine has moved on or ended.
    AXProviding *ax = m_services.ax;
    const double timeout = m_services.timeout;
    // A step that overran leaves the capture's worker held: what it still needs is left unread,
    // as where the application does not answer.
    bool overran = false;
    const auto timedOut = [] { return FocusRead::unavailable(AXErrorCode::CannotComplete); };
    auto firstRead = withinLimit(onAX([ax, pid, timeout] { return ax->readFocus(pid, timeout); }));
    std::optional<FocusRead> firstAnswer = co_await firstRead;
    overran = !firstAnswer;
    FocusRead read = firstAnswer ? std::move(*firstAnswer) : timedOut();

    if (thorough && (!read.isFocused() || !read.field()->metrics) && m_services.policy().readsNearbyText) {
        const auto browser = browserEngine(appId);
        const AppEngine engine = browser ? *browser : (electron ? AppEngine::Electron : AppEngine::Native);
        // Waking is limited by engine: an Electron application must be in the known table and be
        // neither an editor nor a password manager, while a Chromium browser must just not be a
        // password manager. Other engines are left as they are.
        bool wake = false;
        if (engine == AppEngine::Electron)
            wake = appId && ApplicationTables::electronApps().contains(*appId)
                && !ApplicationTables::editorFamily().contains(*appId)
                && !ApplicationTables::isPasswordManager(appId, application.program);
        else if (engine == AppEngine::Chromium)
            wake = !ApplicationTables::isPasswordManager(appId, application.program);
        if (wake && !overran) {
            auto woke = withinLimit(
                onAX([ax, pid, engine, timeout] { return ax->enableManualAccessibility(pid, engine, timeout); }));
            const std::optional<bool> woken = co_await woke;
            overran = !woken;
            if (woken.value_or(false)) {
                // The accessibility tree is read again only after this pause, which gives the
                // application time to build it.
                co_await m_services.clock->sleep(m_services.wakeDelay);
                auto secondRead = withinLimit(onAX([ax, pid, timeout] { return ax->readFocus(pid, timeout); }));
                std::optional<FocusRead> secondAnswer = co_await secondRead;
                overran = !secondAnswer;
                if (secondAnswer) // else the first read stands, as when the wake did nothing
                    read = std::move(*secondAnswer);
            }
        }
    }

    // Called before the page address and the texts are read, so the caller learns of the field
    // without waiting for those steps.
    if (onField)
        onField(true, read.field() ? std::optional(*read.field()) : std::nullopt);
    const bool knownBrowser = browserEngine(appId).has_value();

    if (!read.isFocused()) {
        target.destination = Destination::classify(classifiedId, electron, read, std::nullopt);
        // A known browser without a focused field ends here, with no gate decision and no screen
        // text.
        if (knownBrowser)
            co_return target;
        const WritingContextPolicy policy = m_services.policy();
        const auto decision =
            ContextPrivacyGate::evaluate(policy, appId, std::nullopt, nullptr, m_services.secureInputEnabled(),
                                         application.program);
        const bool sharing = decision == ContextPrivacyGate::Decision::Allowed && policy.sharesNearbyTextWithAI;
        target.contextGate = decision;
        target.sharesContextWithAI = sharing;
        if (thorough && sharing && policy.readsScreenText) {
            auto screen = screenContext(pid, std::nullopt, target.destination.kind);
            target.context = co_await screen;
        }
        co_return target;
    }

    const FocusedField field = *read.field();
    std::optional<QUrl> pageURL;
    if (knownBrowser && !overran) {
        // Copied for the worker, like the values above.
        const AXElement element = field.element;
        auto urlRead = withinLimit(onAX([ax, element, timeout] { return ax->webPageURL(element, timeout); }));
        // The outer optional is empty when the step overran, the inner one when the element has no
        // page address. Both end up as no `pageURL`.
        const std::optional<std::optional<QUrl>> url = co_await urlRead;
        overran = !url;
        pageURL = url.value_or(std::nullopt);
    }
    target.field = field;
    target.destination = Destination::classify(classifiedId, electron, read, pageURL);
    const WritingContextPolicy policy = m_services.policy();
    const auto decision = ContextPrivacyGate::evaluate(policy, appId, pageURL, &field, m_services.secureInputEnabled(),
                                                       application.program);
    target.contextGate = decision;
    const bool allowed = decision == ContextPrivacyGate::Decision::Allowed;
    target.sharesContextWithAI = allowed && policy.sharesNearbyTextWithAI;
    // Without metrics there are no caret windows to ask for. The destination must already be
    // classified, because `assemble` takes its kind.
    if (allowed && field.metrics && !overran) {
        const auto windows = InsertionContext::readWindows(*field.metrics);
        auto textsRead = withinLimit(onAX([ax, field, windows, timeout] {
            return ax->string(field, windows.before, windows.selection, windows.after, timeout);
        }));
        const std::optional<CaretTexts> texts = co_await textsRead;
        if (texts)
            target.context =
                InsertionContext::assemble(*texts, *field.metrics, field.placeholder, target.destination.kind);
    }
    // This does not test `overran`: the screen reader is a separate service and does not wait for
    // the accessibility worker. Text already found near the caret is kept.
    if (thorough && allowed && target.sharesContextWithAI && policy.readsScreenText
        && (!target.context || target.context->isEmpty())) {
        auto screen = screenContext(pid, field.frame, target.destination.kind);
        if (auto fromScreen = co_await screen)
            target.context = fromScreen;
    }
    if (pageURL) {
        // The encoded form writes international names in ASCII, so that one host has one spelling.
        const QString host = pageURL->host(QUrl::FullyEncoded).toLower();
        if (!host.isEmpty())
            target.pageHost = host;
    }
    co_return target;
}

} // namespace qh
