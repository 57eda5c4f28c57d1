#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "core/Result.h"
#include "vocabulary/dictionary/ListImport.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QUndoStack;

namespace qh {

// The model of one list import: a chosen or dropped file is read into a plan off the main
// thread, held for review, added to the dictionary with one undo step, and its receipt kept.
// Views observe changed() and call read(), chooseAnotherFile() and add(). Main thread; the
// reader runs on the thread pool and only its latest, uncancelled result is taken.
class ListImportFlow : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListImportFlow)
public:
    enum class Step { upload = 1, preview = 2, importing = 3, done = 4 };
    static std::optional<Step> stepFromRaw(int raw);

    // Reads a file into a plan; blocking, called off the main thread.
    using Reader = std::function<Result<ListImportPlan, ListImportError>(
        const QString &path, ListImportKind kind, const ListImportExistingKeys &existing, const CancellationToken *token)>;

    static constexpr Duration minimumAddingTime = std::chrono::milliseconds(600);

    ListImportFlow(ListImportKind kind, PersonalDictionaryStore &store, Clock &clock = SystemClock::monotonic(),
                   Reader reader = {}, QObject *parent = nullptr);
    ~ListImportFlow() override;

    ListImportKind kind() const { return m_kind; }
    Clock &clock() const { return m_clock; }
    Step step() const { return m_step; }
    const std::optional<ListImportPlan> &plan() const { return m_plan; }
    const std::optional<PersonalDictionaryStore::ImportReceipt> &receipt() const { return m_receipt; }
    const std::optional<ListImportError> &error() const { return m_error; }
    const std::optional<QString> &readingFileName() const { return m_readingFileName; }
    bool isReading() const { return m_readingFileName.has_value(); }

    // Begins reading a file; the result arrives through changed().
    void read(const QString &path);
    // Back to the upload step without the plan or error.
    void chooseAnotherFile();
    // Adds the plan's new items (nothing unless there are some and the review is showing). The
    // adding step stays up at least 0.6 s. `undoStack` receives the step that removes them.
    void add(QUndoStack *undoStack);
    // Drops a read in progress (the modal leaving the screen).
    void cancelReading();
    // The modal is going: a read stops; an add still finishes (entries and undo step) and the
    // flow deletes itself afterwards.
    void release();

Q_SIGNALS:
    void changed();
    void stepChanged(qh::ListImportFlow::Step step);

private:
    void setStep(Step step);
    void finishAdding(PersonalDictionaryStore::ImportReceipt receipt);

    ListImportKind m_kind;
    PersonalDictionaryStore &m_store;
    Clock &m_clock;
    Reader m_reader;
    Step m_step = Step::upload;
    std::optional<ListImportPlan> m_plan;
    std::optional<PersonalDictionaryStore::ImportReceipt> m_receipt;
    std::optional<ListImportError> m_error;
    std::optional<QString> m_readingFileName;
    std::shared_ptr<CancellationSource> m_reading;
    quint64 m_readGeneration = 0;
    std::shared_ptr<void> m_addTimer;
    bool m_released = false;
};

} // namespace qh
