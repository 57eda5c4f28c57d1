#pragma once

#include "shell/ShellServices.h"

#include <QPointer>

namespace qh {

class ScratchpadFeature;

// The feature as the shell's scratchpad service: delete all notes, and the quit sequence's
// unsaved work, flushed before the application ends.
class ScratchpadShellService final : public ScratchpadService {
public:
    ScratchpadShellService(ScratchpadFeature *feature, QObject *parent);
    void deleteAllNotes() override;
    bool deleteAllFailed() const override;
    bool hasUnsavedWork() const override;
    void saveForTermination(Done done) override;
    void revealUnsavedWork() override;

private:
    QPointer<ScratchpadFeature> m_feature;
};

} // namespace qh
