#pragma once

#include "ai/AiLocalModels.h"
#include "speech/models/MeetingModelStore.h"

namespace qh {

// Fetches the AI models through the model store the meeting models use: the same transfer,
// resume data, retries, free-space check and size and SHA-256 checks. Main thread.
class AiModelStoreInstaller final : public AiModelInstaller {
public:
    // `root` holds the staged downloads; `downloader` outlives this.
    AiModelStoreInstaller(QString root, ModelDownloading &downloader, MeetingModelStore::Capacity capacity = {},
                          Clock *clock = nullptr);

    QCoro::Task<Status> install(AiCatalogueModel model, QString folder, Progress progress) override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> cancel(AiCatalogueModel model) override;
    std::optional<qint64> pausedBytes(const AiCatalogueModel &model) const override;
    // The machine woke: a running transfer goes on at once from its bytes (MeetingModelStore).
    void retryAfterWake() { m_store.retryAfterWake(); }

    // The folder the models are staged in and kept in.
    const QString &root() const { return m_store.root(); }

    // The message a failed install shows in the AI pane.
    static Error errorFor(const MeetingInstallError &error);

private:
    MeetingModelStore m_store;
};

} // namespace qh
