/*
 * Declares the adapter that lets the speech model pane act through the dictation controller,
 * without the pane knowing the controller.
 */
#pragma once

#include "ui/main/settings/SpeechModelPane.h"

#include <QPointer>

namespace qh {

class LocalTranscriptionController;

// The Speech Model pane's actions, run by the dictation controller.
class ControllerModelActions final : public SpeechModelActions {
    Q_OBJECT

public:
    explicit ControllerModelActions(LocalTranscriptionController &controller);

    bool isDictationBusy() const override;
    void download(const LocalModelItem &model) override;
    void deleteModel(const LocalModelItem &model) override;
    void moveModelsFolder(const QString &folder) override;
    void showError(const LocalModelStoreError &error) override;
    void selectionChanged() override;

private:
    // Not owned. The constructor takes a reference, so this starts out set and turns null only
    // when the controller is destroyed.
    QPointer<LocalTranscriptionController> m_controller;
};

} // namespace qh
