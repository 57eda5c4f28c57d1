#pragma once

#include "core/SerialExecutor.h"
#include "dictation/adapters/VocabularyAdapters.h"
#include "dictation/controller/DictationPorts.h"
#include "insertion/accessibility/AXProviding.h"
#include "insertion/context/WritingContextPreferences.h"
#include "insertion/paste/InsertionTypes.h"
#include "vocabulary/learning/CorrectionLearningCoordinator.h"
#include "vocabulary/learning/FocusedFieldReader.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>


namespace qh {

class PersonalDictionaryStore;
class SpellChecker;

namespace dictation {

// The focused field of another application as correction learning reads it, over the
// accessibility client. The reads block for up to their time-out, so they run one at a time on
// a worker thread of their own and come back to the main thread. Elements get keys that stay the
// same for the same element while it is being read, so that the watcher can tell whether the
// focus moved; the last few elements are remembered for the text reads. Main thread.
class AXFocusedFieldReader final : public FocusedFieldReader {
public:
    static constexpr int rememberedElements = 16;

    explicit AXFocusedFieldReader(AXProviding &ax);
    ~AXFocusedFieldReader() override;
    Q_DISABLE_COPY_MOVE(AXFocusedFieldReader)

    QCoro::Task<std::optional<WatchedField>> readFocus(qint64 pid, float timeoutSeconds) override;
    QCoro::Task<std::optional<WatchedField>> focusedField(qint64 pid, float timeoutSeconds) override;
    QCoro::Task<std::optional<QString>> string(WatchedField field, qint64 location, qint64 length, float timeoutSeconds) override;

    // The field in the watcher's terms; its element is remembered under its key.
    WatchedField watched(const FocusedField &field);

private:
    struct Elements;
    static WatchedField toWatched(Elements &elements, const FocusedField &field);
    QCoro::Task<std::optional<WatchedField>> read(qint64 pid, float timeoutSeconds, bool full);

    AXProviding &m_ax;
    // Shared with reads under way, which finish after the reader is gone when the event loop
    // outlives it.
    std::shared_ptr<Elements> m_elements;
    SerialExecutor m_queue; // accessibility reads, one at a time
};

// The correction-learning coordinator behind the controller's port. The paste receipt is the
// insertion area's PasteReceipt; the corrections the run's term
// correction applied come from the run notes, so that a correction the user reverts is refused
// for that term instead of being learned. Main thread.
class CorrectionLearningAdapter final : public CorrectionLearning {
public:
    struct Environment {
        AXProviding *ax = nullptr;
        // The frontmost application, none when unknown.
        std::function<std::optional<qh::TargetApplication>()> frontmost;
        // The writing-context policy as it is now.
        std::function<WritingContextPolicy()> policy;
        // Keys go to a password entry (ours or another application's, as the accessibility bus's
        // focus events tell); none: never.
        std::function<bool()> passwordFocused;
        Clock *clock = nullptr; // monotonic; the system clock when absent
        Clock *bootClock = nullptr; // the watch's window; `clock`, else the system's boot clock, when absent
        DictationRunNotes *notes = nullptr;
        PipelineTrace *trace = nullptr;
        CorrectionWatchTiming timing = CorrectionWatchTiming::standard();
    };

    CorrectionLearningAdapter(PersonalDictionaryStore &store, const SpellChecker &spelling, Environment environment);
    ~CorrectionLearningAdapter() override;
    Q_DISABLE_COPY_MOVE(CorrectionLearningAdapter)

    void watch(const PasteReceipt &receipt, const CorrectionContext &context, const QUuid &operationId) override;
    void cancelWatch() override;
    bool undo(const QUuid &eventId) override;

    CorrectionLearningCoordinator &coordinator() { return *m_coordinator; }

    // Whether the text of an application may be read: reading nearby text is on and the
    // application is neither excluded by the user nor a password manager. A missing id counts
    // as the empty one.
    static bool readingAllowed(const WritingContextPolicy &policy, const std::optional<QString> &applicationId,
                               const std::optional<QString> &program = std::nullopt);
    static WatchedPaste watchedPaste(const PasteReceipt &receipt, AXFocusedFieldReader &reader);

private:
    QPointer<PersonalDictionaryStore> m_store;
    Environment m_environment;
    std::unique_ptr<VocabularyTraceRecorder> m_trace;
    std::unique_ptr<AXFocusedFieldReader> m_reader;
    std::unique_ptr<CorrectionLearningCoordinator> m_coordinator; // goes first: it cancels its watch
};

} // namespace dictation
} // namespace qh
