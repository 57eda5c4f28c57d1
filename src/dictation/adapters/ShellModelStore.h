#pragma once

#include "shell/ShellServices.h"

#include <QPointer>

namespace qh {

class AiModelInstaller;
class LocalModelStore;

namespace dictation {

// The model store as the quit sequence sees it: the speech models' downloads, then the AI
// model's, pause with their resume data kept.
class ShellModelStore final : public ModelStoreService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShellModelStore)
public:
    // `aiModels` outlives this.
    ShellModelStore(LocalModelStore &store, AiModelInstaller &aiModels, QObject *parent = nullptr);

    void pauseDownloadsForTermination(Done done) override;

private:
    QPointer<LocalModelStore> m_store;
    AiModelInstaller *m_aiModels;
};

} // namespace dictation
} // namespace qh
