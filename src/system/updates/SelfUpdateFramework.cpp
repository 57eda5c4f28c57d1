/*
 * Runs update cycles for a copy started from the version folders: one timer or a user request
 * leads into a coroutine that fetches the feed, downloads, verifies and unpacks. The result is
 * parked as a staged version, which is installed either by the handler given to the delegate or
 * when the application quits. Each cycle that ends while the object lives closes the session,
 * reports to the delegate and sets the next timer.
 */
#include "system/updates/SelfUpdateFramework.h"

#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

namespace qh::updates {

namespace {
// Failures share one domain and code, so only the description tells them apart.
UpdateError failure(const QString &description)
{
    return {QStringLiteral("org.quillhaven.updates.self"), 1, description};
}
} // namespace

SelfUpdateFramework::SelfUpdateFramework(Config config, Clock &clock, QObject *parent)
    : UpdateFramework(parent)
    , m_config(std::move(config))
    , m_clock(clock)
    , m_network(new QNetworkAccessManager(this))
{
}

SelfUpdateFramework::~SelfUpdateFramework() = default;

bool SelfUpdateFramework::isSelfUpdatingCopy() const
{
    // Canonical paths resolve symbolic links, so a start through a link still matches, and they
    // are empty for a missing path. The added slash keeps a sibling such as "versions-old" from
    // passing as "versions".
    const QString exe = QFileInfo(m_config.executablePath).canonicalFilePath();
    const QString versions = QFileInfo(m_config.layout.versions()).canonicalFilePath();
    return !exe.isEmpty() && !versions.isEmpty() && exe.startsWith(versions + QLatin1Char('/'))
        && !m_config.keys.isEmpty() && m_config.feedUrl.isValid();
}

bool SelfUpdateFramework::canCheckForUpdates() const
{
    return isSelfUpdatingCopy() && !m_session;
}

void SelfUpdateFramework::setAutomaticallyChecksForUpdates(bool on)
{
    if (m_config.automaticallyChecks == on)
        return;
    m_config.automaticallyChecks = on;
    Q_EMIT automaticallyChecksForUpdatesChanged(on);
    scheduleNextCheck();
}

void SelfUpdateFramework::setAutomaticallyDownloadsUpdates(bool on)
{
    if (m_config.automaticallyDownloads == on)
        return;
    // No rescheduling is needed: a running cycle reads this flag only once the feed has been
    // parsed.
    m_config.automaticallyDownloads = on;
    Q_EMIT automaticallyDownloadsUpdatesChanged(on);
}

void SelfUpdateFramework::start()
{
    scheduleNextCheck();
}

void SelfUpdateFramework::scheduleNextCheck()
{
    m_nextCheck.reset();
    if (!isSelfUpdatingCopy() || !m_config.automaticallyChecks) {
        if (delegate())
            delegate()->willNotScheduleUpdateCheck();
        return;
    }
    Duration delay = m_config.checkInterval;
    if (m_config.lastCheck) {
        // With a 24 h interval, a check 20 h ago leaves 4 h to wait; one 30 h ago gives minus 6 h,
        // which is raised to zero so the check is due at once.
        const qint64 since = m_config.lastCheck->msecsTo(m_clock.wallNow());
        delay = std::max(Duration{}, m_config.checkInterval - std::chrono::milliseconds(since));
    }
    if (delegate())
        delegate()->willScheduleUpdateCheck(std::chrono::duration<double>(delay).count());
    m_nextCheck = m_clock.callAfter(delay, this, [this] { runCycle(UpdateCheckKind::background); });
}

void SelfUpdateFramework::checkForUpdates()
{
    if (canCheckForUpdates())
        runCycle(UpdateCheckKind::userInitiated);
}

void SelfUpdateFramework::setSession(bool on)
{
    if (m_session == on)
        return;
    m_session = on;
    Q_EMIT sessionInProgressChanged(on);
    // Whether a check is allowed depends on the session flag, so both signals go out together.
    Q_EMIT canCheckForUpdatesChanged(canCheckForUpdates());
}

QCoro::Task<void> SelfUpdateFramework::runCycle(UpdateCheckKind kind)
{
    // The object can be destroyed while the coroutine is suspended, so members may be touched
    // after an await only once this pointer has been tested.
    QPointer<SelfUpdateFramework> self(this);
    setSession(true);
    // The session ends before the delegate hears of it, so a delegate that asks can already see a
    // new check allowed. The next check is timed last, from the updated check date.
    const auto finish = [self, kind](std::optional<UpdateError> error) {
        if (!self)
            return;
        self->setSession(false);
        if (self->delegate())
            self->delegate()->didFinishUpdateCycle(kind, error);
        self->scheduleNextCheck();
    };
    QNetworkRequest feedRequest(m_config.feedUrl);
    feedRequest.setTransferTimeout(30000);
    std::unique_ptr<QNetworkReply> feed(co_await m_network->get(feedRequest));
    if (!self)
        co_return;
    // Recorded before the reply is examined, so a failed fetch also counts as a check and the next
    // one waits the full interval.
    m_config.lastCheck = m_clock.wallNow();
    Q_EMIT lastUpdateCheckDateChanged();
    Q_EMIT lastCheckRecorded(*m_config.lastCheck);
    if (feed->error() != QNetworkReply::NoError) {
        finish(failure(feed->errorString()));
        co_return;
    }
    auto parsed = parseUpdateFeed(feed->readAll(), m_config.runningVersion, m_config.allowLoopbackHttp);
    if (!parsed) {
        // Having nothing newer gets its own domain and code, which lets the delegate tell it from
        // a real failure.
        if (parsed.error() == UpdateRejection::notNewer)
            finish(UpdateError{UpdateError::ownDomain, UpdateError::noUpdateFound, rejectionText(parsed.error())});
        else
            finish(failure(rejectionText(parsed.error())));
        co_return;
    }
    const UpdateCandidate candidate = parsed.value();
    const UpdateItem item{candidate.version};
    if (delegate())
        delegate()->didFindValidUpdate(item);
    // With automatic downloads off, a background check stops after announcing the update; a check
    // the user asked for goes on to download.
    if (kind == UpdateCheckKind::background && !m_config.automaticallyDownloads) {
        finish(std::nullopt);
        co_return;
    }
    QDir().mkpath(m_config.layout.root + QStringLiteral("/downloads"));
    const QString archive = m_config.layout.root + QStringLiteral("/downloads/") + candidate.url.fileName();
    if (const auto error = co_await download(candidate, archive)) {
        if (self && self->delegate())
            self->delegate()->failedToDownloadUpdate(item, *error);
        finish(*error);
        co_return;
    }
    if (!self)
        co_return;
    if (delegate())
        delegate()->didDownloadUpdate(item);
    // Verification comes before unpacking, so a rejected archive is deleted without its contents
    // reaching the staging folder.
    if (const auto rejected = verifyUpdateArchive(archive, candidate, m_config.keys)) {
        QFile::remove(archive);
        finish(failure(rejectionText(*rejected)));
        co_return;
    }
    if (delegate())
        delegate()->willExtractUpdate(item);
    const QString staging = m_config.layout.root + QStringLiteral("/staging-") + candidate.version;
    // Clears what an earlier cycle for the same version may have left, so old files don't mix with
    // the new ones.
    QDir(staging).removeRecursively();
    const auto unpacked = unpackUpdateArchive(archive, staging);
    // Deleted whether or not unpacking worked, since installing needs only the staging folder.
    QFile::remove(archive);
    if (unpacked) {
        finish(failure(rejectionText(*unpacked)));
        co_return;
    }
    if (delegate())
        delegate()->didExtractUpdate(item);
    m_staged = Staged{candidate, staging};
    if (delegate()) {
        // The handler may run long after this coroutine has ended, so it holds its own copies and
        // a guarded pointer.
        delegate()->willInstallUpdateOnQuit(item, [self, candidate, staging] {
            if (self)
                self->install(candidate, staging, true);
        });
    }
    finish(std::nullopt);
}

// Parameters are taken by value so that the coroutine keeps its own copies while it is suspended.
QCoro::Task<std::optional<UpdateError>> SelfUpdateFramework::download(UpdateCandidate candidate, QString target)
{
    QHash<QByteArray, QByteArray> headers;
    if (delegate())
        delegate()->willDownloadUpdate({candidate.version}, headers);
    QNetworkRequest request(candidate.url);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    // This limits the time without any data arriving, not the whole download, so a slow but steady
    // transfer can finish.
    request.setTransferTimeout(60000);
    std::unique_ptr<QNetworkReply> reply(co_await m_network->get(request));
    if (reply->error() != QNetworkReply::NoError)
        co_return failure(reply->errorString());
    QFile file(target);
    // Writes are buffered, so the flush brings out an error such as a full disk before success is
    // reported.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(reply->readAll()) < 0 || !file.flush())
        co_return failure(QStringLiteral("The update could not be saved."));
    co_return std::nullopt;
}

// The script resolves its own path through links, so it finds `current` beside the real file even
// when started by a link. It passes all arguments on and replaces the shell with the application.
Result<void, QString> SelfUpdateFramework::writeLauncher() const
{
    // The launcher always starts whatever `current` names, so a relaunch picks the new copy.
    const QByteArray script = "#!/bin/sh\nexec \"$(dirname \"$(readlink -f \"$0\")\")/current/bin/quillhaven\" \"$@\"\n";
    const QString path = launcherPath();
    if (!writeFileAtomically(script, path).ok())
        return QStringLiteral("The launcher could not be written.");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
    return {};
}

void SelfUpdateFramework::installPendingAtQuit()
{
    // Moves the staged update into a local first: install() clears m_staged at once, which would
    // destroy the objects its reference parameters point to. A second call finds nothing to do.
    if (const std::optional<Staged> staged = std::exchange(m_staged, std::nullopt))
        install(staged->candidate, staged->staging, false);
}

bool SelfUpdateFramework::install(const UpdateCandidate &candidate, const QString &staging, bool relaunch)
{
    // Cleared up front, so an update installed through the delegate's handler isn't installed
    // again at quit.
    m_staged.reset();
    const UpdateItem item{candidate.version};
    if (delegate())
        delegate()->willInstallUpdate(item);
    auto installed = installStagedVersion(m_config.layout, staging, candidate.version);
    if (installed) {
        if (auto launcher = writeLauncher(); !launcher)
            installed = launcher.error();
    }
    if (!installed) {
        // The cycle ends here: the delegate drops the pending install rather than retrying it.
        if (delegate())
            delegate()->didAbortWithError(failure(installed.error()));
        return false;
    }
    // Reached only after both the install and the launcher succeeded; the quit path passes false
    // and starts nothing.
    if (relaunch && m_config.relaunch)
        m_config.relaunch(launcherPath());
    return true;
}

} // namespace qh::updates

#include "moc_SelfUpdateFramework.cpp"
