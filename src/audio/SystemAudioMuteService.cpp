#include "audio/SystemAudioMuteService.h"

#include "audio/AudioLogging.h"
#include "core/AppDefaults.h"
#include "core/AtomicFile.h"
#include "core/Logging.h"
#include "core/SerialExecutor.h"
#include "core/StoredJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <mutex>

namespace qh {

namespace {

constexpr float kSilentVolume = 0.001f;

// A kept journal could not be undone (or written): its own failure, logged like a device error.
struct JournalFailure {
    QString message;
};

} // namespace

struct SystemAudioMuteService::Private {
    // Where the output control's return notices (on its own thread) find the service while it lives.
    struct Relay {
        std::mutex mutex;
        Private *owner = nullptr;
    };
    std::shared_ptr<Relay> relay = std::make_shared<Relay>();
    std::shared_ptr<void> returns;
    std::shared_ptr<SystemOutputMuting> muter;
    std::function<bool()> isMuteEnabled;
    QString journalPath;
    int64_t processID = 0;
    std::optional<MuteSession> session;
    std::set<AudibleReason> audibleReasons;
    int64_t audibleSequence = 0;
    SerialExecutor executor{QStringLiteral(".systemAudioMute")};

    bool journalExists() const { return !journalPath.isEmpty() && QFileInfo::exists(journalPath); }

    void removeJournal() const
    {
        if (!journalPath.isEmpty())
            QFile::remove(journalPath);
    }

    // Records the change before the device is touched. Without the device's UID (or without a
    // place for the journal) nothing could undo a crash's leftover, so the mute does not happen.
    std::optional<QString> writeJournal(bool volume, uint32_t deviceID, const OutputVolumes &previous, QString &deviceUID)
    {
        if (journalPath.isEmpty())
            return QStringLiteral("No place to record the output change.");
        const std::optional<QString> uid = muter->deviceUID(deviceID);
        if (!uid || uid->isEmpty())
            return QStringLiteral("The output device’s identifier could not be read.");
        deviceUID = *uid;
        json::Json journal = json::Json::object();
        journal["deviceUID"] = uid->toStdString();
        journal["change"] = volume ? "volume" : "mute";
        if (volume) {
            json::Json volumes = json::Json::object();
            for (const auto &[element, value] : previous)
                volumes[std::to_string(element)] = double(value);
            journal["previousVolumes"] = volumes;
        }
        if (const Status written = json::writeFile(journalPath, journal); !written)
            return written.error().message.isEmpty() ? written.error().detail : written.error().message;
        return std::nullopt;
    }

    // Puts back the volumes that are still at (or near) zero; elements the user turned up, or
    // that are gone, are left alone.
    Result<void, OutputMuteError> restoreVolumes(uint32_t deviceID, const OutputVolumes &previous)
    {
        const OutputVolumes current = muter->outputVolumes(deviceID);
        OutputVolumes toWrite;
        for (const auto &[element, value] : previous) {
            auto it = current.find(element);
            if (it != current.end() && it->second <= kSilentVolume)
                toWrite[element] = value;
        }
        if (toWrite.empty())
            return {};
        return muter->setOutputVolumes(toWrite, deviceID);
    }

    enum class UndoOutcome { NothingToUndo, Undone, Failed, Unreadable, ServerAway };

    // A leftover journal that waits for the sound server to answer.
    bool leftoverAwaitsServer = false;

    // Undoes the change a journal on disk records. The journal is removed only once the device
    // is back (or gone); a failed undo keeps it for the next attempt.
    UndoOutcome undoJournal(bool logOutcome)
    {
        leftoverAwaitsServer = false;
        if (journalPath.isEmpty())
            return UndoOutcome::NothingToUndo;
        auto read = json::readFile(journalPath);
        if (!read) {
            if (read.error().code == QStringLiteral("file_missing"))
                return UndoOutcome::NothingToUndo;
            return UndoOutcome::Unreadable;
        }
        const json::Json &journal = *read;
        const auto uid = json::string(journal, "deviceUID");
        const auto change = json::string(journal, "change");
        if (!journal.is_object() || !uid || !change || (*change != QStringLiteral("mute") && *change != QStringLiteral("volume")))
            return UndoOutcome::Unreadable;

        const std::optional<uint32_t> device = muter->device(*uid);
        if (!device) {
            // Not found while the sound server does not answer (the app started before it at
            // login, or it is restarting) says nothing about the device: the journal waits.
            if (!muter->isReachable()) {
                leftoverAwaitsServer = true;
                return UndoOutcome::ServerAway;
            }
            removeJournal();
            return UndoOutcome::Undone;
        }
        std::optional<OutputMuteError> error;
        if (*change == QStringLiteral("mute")) {
            auto muted = muter->isMuted(*device);
            if (!muted)
                error = muted.error();
            else if (*muted) {
                if (auto unmuted = muter->setMuted(false, *device); !unmuted)
                    error = unmuted.error();
            }
        } else {
            OutputVolumes previous;
            if (journal.contains("previousVolumes") && journal["previousVolumes"].is_object()) {
                for (const auto &[key, value] : journal["previousVolumes"].items()) {
                    bool ok = false;
                    const uint element = QString::fromStdString(key).toUInt(&ok, 10);
                    if (ok && value.is_number())
                        previous[element] = value.get<float>();
                }
            }
            if (auto restored = restoreVolumes(*device, previous); !restored)
                error = restored.error();
        }
        if (error) {
            if (logOutcome)
                qCCritical(lcAudio).noquote() << LogEvent("leftover_output_change_not_undone").add("error", error->description());
            return UndoOutcome::Failed;
        }
        if (logOutcome)
            qCInfo(lcAudio).noquote() << LogEvent("leftover_output_change_undone");
        removeJournal();
        return UndoOutcome::Undone;
    }

    void restore()
    {
        if (!session)
            return;
        const MuteSession current = *session;
        std::optional<OutputMuteError> error;
        // By its UID: after a restart of the sound server the old number names another device
        // or none. A device not there (yet) is a failed restore, retried like any other.
        std::optional<uint32_t> device = current.deviceID;
        if (!current.deviceUID.isEmpty() && (current.isVolume || current.didMute))
            device = muter->device(current.deviceUID);
        if (!device) {
            error = OutputMuteError::unavailable(current.isVolume ? QStringLiteral("volume") : QStringLiteral("mute"), current.deviceID);
        } else if (current.isVolume) {
            if (auto restored = restoreVolumes(*device, current.previous); !restored)
                error = restored.error();
        } else if (current.didMute) {
            if (auto unmuted = muter->setMuted(current.wasMuted, *device); !unmuted)
                error = unmuted.error();
        }
        if (!error) {
            session.reset();
            removeJournal();
            qCInfo(lcAudio).noquote() << LogEvent("output_restored_after_dictation").add("device", current.deviceID);
            return;
        }
        const int64_t failures = current.restoreFailureCount + 1;
        if (failures < 2) {
            session->restoreFailureCount = failures;
            qCCritical(lcAudio).noquote() << LogEvent("output_restore_failed").add("error", error->description());
            return;
        }
        // Released so later dictations are not blocked; the journal stays and is undone before
        // any new change (or at the next start).
        session.reset();
        qCCritical(lcAudio).noquote() << LogEvent("output_restore_abandoned").add("attempts", qlonglong(failures)).add("error", error->description());
    }

    void mute()
    {
        if (!isMuteEnabled || !isMuteEnabled())
            return;
        if (!audibleReasons.empty()) {
            qCInfo(lcAudio).noquote() << LogEvent("output_mute_skipped").add("reason", "call_or_meeting");
            return;
        }
        if (session) {
            restore();
            if (session)
                return;
        }
        // A journal of an earlier, still unrestored change must be acted on before a new change
        // could replace it; while it cannot be undone, nothing new is muted. One that cannot be
        // read says nothing to undo: it is put aside (kept, never overwritten) so that it does
        // not stop every later dictation from muting.
        if (journalExists()) {
            const UndoOutcome outcome = undoJournal(true);
            if (outcome == UndoOutcome::Unreadable) {
                const bool aside = moveUnreadableFileAside(journalPath);
                qCWarning(lcAudio).noquote() << LogEvent("unreadable_output_journal").add("set_aside", aside);
                if (!aside && journalExists())
                    return;
            } else if (outcome == UndoOutcome::Failed || outcome == UndoOutcome::ServerAway) {
                qCWarning(lcAudio).noquote() << LogEvent("output_mute_skipped").add("reason", "earlier_change_not_undone");
                return;
            }
        }

        bool journalWritten = false;
        auto failWith = [&](const QString &message) {
            session.reset();
            if (journalWritten)
                removeJournal();
            qCCritical(lcAudio).noquote() << LogEvent("output_mute_failed").add("error", message);
        };

        auto device = muter->defaultOutputDevice();
        if (!device)
            return failWith(device.error().description());
        if (!*device) {
            qCInfo(lcAudio).noquote() << LogEvent("output_mute_skipped").add("reason", "no_default_output");
            return;
        }
        const uint32_t deviceID = **device;
        if (!muter->isOutputActive(deviceID, processID).value_or(true)) {
            qCInfo(lcAudio).noquote() << LogEvent("output_mute_skipped").add("reason", "nothing_playing");
            return;
        }
        auto settable = muter->isMuteSettable(deviceID);
        if (!settable)
            return failWith(settable.error().description());
        if (*settable) {
            auto muted = muter->isMuted(deviceID);
            if (!muted)
                return failWith(muted.error().description());
            if (*muted) {
                session = MuteSession{deviceID, false, true, false, {}, 0, {}};
                return;
            }
            QString uid;
            if (auto error = writeJournal(false, deviceID, {}, uid))
                return failWith(*error);
            journalWritten = true;
            if (auto set = muter->setMuted(true, deviceID); !set)
                return failWith(set.error().description());
            qCInfo(lcAudio).noquote() << LogEvent("output_muted_for_dictation").add("device", deviceID);
            session = MuteSession{deviceID, false, false, true, {}, 0, uid};
            return;
        }
        const OutputVolumes volumes = muter->outputVolumes(deviceID);
        if (std::none_of(volumes.begin(), volumes.end(), [](const auto &v) { return v.second > kSilentVolume; })) {
            qCInfo(lcAudio).noquote() << LogEvent("output_mute_skipped").add("reason", "no_mute_or_volume_control");
            return;
        }
        QString uid;
        if (auto error = writeJournal(true, deviceID, volumes, uid))
            return failWith(*error);
        journalWritten = true;
        OutputVolumes zero;
        for (const auto &[element, value] : volumes)
            zero[element] = 0.0f;
        if (auto set = muter->setOutputVolumes(zero, deviceID); !set)
            return failWith(set.error().description());
        qCInfo(lcAudio).noquote() << LogEvent("output_turned_down_for_dictation").add("device", deviceID);
        session = MuteSession{deviceID, true, false, false, volumes, 0, uid};
    }

    // A restore that failed because the device was out of reach (the sound server restarting,
    // the device unplugged) is tried again once it is back, not only at the next dictation:
    // meanwhile the output would stay muted. A device still missing costs no attempt.
    void outputReturned()
    {
        // No session is in force while a leftover waits: any journal on disk is the leftover.
        if (leftoverAwaitsServer && !session) {
            (void)undoJournal(true);
            return;
        }
        if (!session || session->restoreFailureCount == 0 || !(session->isVolume || session->didMute))
            return;
        if (!session->deviceUID.isEmpty() && !muter->device(session->deviceUID))
            return;
        qCInfo(lcAudio).noquote() << LogEvent("output_back_restoring");
        restore();
    }

    QCoro::Task<void> runOnExecutor(std::function<void()> job)
    {
        QFuture<void> future = executor.submit(std::move(job));
        co_await future;
    }
};

SystemAudioMuteService::SystemAudioMuteService(std::shared_ptr<SystemOutputMuting> outputMuter,
                                               std::function<bool()> isMuteEnabled, QString journalPath)
    : d(std::make_unique<Private>())
{
    d->muter = std::move(outputMuter);
    d->isMuteEnabled = std::move(isMuteEnabled);
    d->journalPath = std::move(journalPath);
    d->processID = QCoreApplication::applicationPid();
    d->relay->owner = d.get();
    if (d->muter) {
        d->returns = d->muter->watchReturns([relay = d->relay] {
            std::lock_guard lock(relay->mutex);
            if (Private *p = relay->owner)
                p->executor.post([p] { p->outputReturned(); });
        });
    }
}

SystemAudioMuteService::~SystemAudioMuteService()
{
    {
        std::lock_guard lock(d->relay->mutex);
        d->relay->owner = nullptr;
    }
    d->returns.reset();
    d->executor.shutdown();
}

QCoro::Task<void> SystemAudioMuteService::muteForDictation()
{
    Private *p = d.get();
    return p->runOnExecutor([p] { p->mute(); });
}

QCoro::Task<void> SystemAudioMuteService::restoreAfterDictation()
{
    Private *p = d.get();
    return p->runOnExecutor([p] { p->restore(); });
}

QCoro::Task<void> SystemAudioMuteService::setAudibleReasons(std::set<AudibleReason> reasons, int64_t sequence)
{
    Private *p = d.get();
    return p->runOnExecutor([p, reasons = std::move(reasons), sequence] {
        if (sequence <= p->audibleSequence)
            return;
        p->audibleSequence = sequence;
        const bool started = std::any_of(reasons.begin(), reasons.end(), [p](AudibleReason r) { return !p->audibleReasons.count(r); });
        p->audibleReasons = reasons;
        if (started)
            p->restore();
    });
}

QCoro::Task<void> SystemAudioMuteService::undoLeftoverChange()
{
    Private *p = d.get();
    return p->runOnExecutor([p] {
        if (p->undoJournal(true) == Private::UndoOutcome::ServerAway)
            qCInfo(lcAudio).noquote() << LogEvent("leftover_output_change_awaits_sound_server");
    });
}

std::function<bool()> SystemAudioMuteService::storedSettingCheck(AppDefaults &defaults, QString domain)
{
    // AppDefaults reads are safe from any thread, so the service's thread reads it directly.
    return [&defaults, domain = std::move(domain)] { return defaults.storedBool(kMuteSettingKey, domain).value_or(false); };
}

QString SystemAudioMuteService::journalPath(const QString &applicationSupport)
{
    return QDir(applicationSupport).filePath(QStringLiteral("AudioMute.json"));
}

std::optional<SystemAudioMuteService::MuteSession> SystemAudioMuteService::session() const
{
    Private *p = d.get();
    std::optional<MuteSession> out;
    p->executor.submit([p, &out] { out = p->session; }).waitForFinished();
    return out;
}

std::set<SystemAudioMuteService::AudibleReason> SystemAudioMuteService::audibleReasons() const
{
    Private *p = d.get();
    std::set<AudibleReason> out;
    p->executor.submit([p, &out] { out = p->audibleReasons; }).waitForFinished();
    return out;
}

} // namespace qh
