#pragma once

#include "shell/ShellServices.h"

#include <QPointer>

namespace qh {

class LocalTranscriptionController;

namespace dictation {

// The dictation controller as the shell sees it (the quit sequence and the dictation activity):
// every published value in the shell's types.
class ShellDictationPublisher final : public DictationControllerService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShellDictationPublisher)
public:
    explicit ShellDictationPublisher(LocalTranscriptionController &controller, QObject *parent = nullptr);

    qh::DictationPhase phase() const override;
    qh::DeliveryState deliveryState() const override;
    std::optional<qh::RecordingNotice> recordingNotice() const override;
    std::optional<qh::RecordingNotice> processingNotice() const override;
    std::optional<qh::NoticeTimeline> feedbackTimeline() const override;
    // Waits for the controller's shutdown; done at once once the controller is gone.
    void prepareForTermination(Done done) override;

private:
    QPointer<LocalTranscriptionController> m_controller;
};

} // namespace dictation
} // namespace qh
