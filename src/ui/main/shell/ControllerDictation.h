#pragma once

#include "ui/main/shell/DictationBridge.h"

#include <QPointer>

namespace qh {

class LocalTranscriptionController;
class PersonalDictionaryStore;

// The dictation controller as the main window's bridge sees it: its alert, and the readiness
// check, model prewarm and dictionary seeding once the window appears.
class ControllerDictation final : public MainWindowDictation {
    Q_OBJECT

public:
    ControllerDictation(LocalTranscriptionController &controller, PersonalDictionaryStore *dictionary);

    void windowAppeared() override;
    std::optional<Alert> activeAlert() const override;
    void clearActiveAlert() override;

private:
    QPointer<LocalTranscriptionController> m_controller;
    QPointer<PersonalDictionaryStore> m_dictionary;
};

} // namespace qh
