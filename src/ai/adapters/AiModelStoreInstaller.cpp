#include "ai/adapters/AiModelStoreInstaller.h"

#include "core/FileSizeText.h"
#include "speech/models/ModelDownloadAdvice.h"

#include <QCoreApplication>
#include <QLocale>

namespace qh {

AiModelStoreInstaller::AiModelStoreInstaller(QString root, ModelDownloading &downloader, MeetingModelStore::Capacity capacity,
                                             Clock *clock)
    : m_store(std::move(root), std::nullopt, &downloader, std::move(capacity), clock)
{
}

QCoro::Task<Status> AiModelStoreInstaller::install(AiCatalogueModel model, QString folder, Progress progress)
{
    MeetingModelManifest::Pack pack;
    pack.name = model.name;
    pack.repo = model.repo;
    pack.revision = model.revision;
    pack.size = model.bytes;
    pack.files = {MeetingModelManifest::File{model.file, model.bytes, model.sha256, model.url()}};
    auto installing = m_store.installPack(std::move(pack), std::move(folder), [progress](MeetingModelProgress p) {
        if (progress)
            progress(p.done, p.total);
    });
    const auto outcome = co_await std::move(installing);
    if (!outcome.ok())
        co_return errorFor(outcome.error());
    co_return Status();
}

QCoro::Task<void> AiModelStoreInstaller::pause()
{
    auto pausing = m_store.pause();
    co_await std::move(pausing);
}

QCoro::Task<void> AiModelStoreInstaller::cancel(AiCatalogueModel model)
{
    auto cancelling = m_store.cancelPack(model.name);
    co_await std::move(cancelling);
}

std::optional<qint64> AiModelStoreInstaller::pausedBytes(const AiCatalogueModel &model) const
{
    return m_store.pausedBytes(model.name, model.file);
}

Error AiModelStoreInstaller::errorFor(const MeetingInstallError &error)
{
    const auto text = [](const char *message) { return QCoreApplication::translate("AiModelStoreInstaller", message); };
    using Kind = MeetingInstallError::Kind;
    switch (error.kind) {
    case Kind::Paused: return Error{QStringLiteral("model_paused"), QString(), {}};
    case Kind::Cancelled: return Error{QStringLiteral("cancelled"), QString(), {}};
    case Kind::NotEnoughSpace:
        return Error{QStringLiteral("model_space"),
                     text("There is not enough free space for this model: it needs %1.")
                         .arg(fileSizeText(error.bytesNeeded)),
                     {}};
    case Kind::HashMismatch:
        return Error{QStringLiteral("model_hash"),
                     text("The downloaded model does not match its published checksum, so it was removed. Try again."), {}};
    case Kind::SizeMismatch:
        return Error{QStringLiteral("model_size"),
                     text("The download ended before the whole model arrived, so it was removed. Try again."), {}};
    case Kind::FileSystem:
        return Error{QStringLiteral("model_copy"), text("The model could not be saved: %1").arg(error.path), {}};
    case Kind::DownloadFailed:
        if (error.cause != ModelDownloadCause::Unknown)
            return Error{QStringLiteral("model_download"), modelDownloadAdvice(error.cause), {}};
        break;
    case Kind::NotInManifest: break;
    }
    return Error{QStringLiteral("model_download"), text("The model could not be downloaded. Check the connection and try again."), {}};
}

} // namespace qh
