/*
 * Carries one import from file to store, with m_step saying which stage the views show. A read
 * runs on the background pool and its result comes back through a future watcher; success stores
 * the plan and moves to preview, and a failure only stores the error. An add works from that
 * stored plan, so it can't start before a read has succeeded. Cancellation works through a shared
 * source the worker can poll and a generation number checked when the result arrives.
 */
#include "ui/main/vocabulary/ListImportFlow.h"

#include "core/BackgroundPool.h"
#include "ui/main/pagekit/PageUndo.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QSet>
#include <QTimer>
#include <QUndoStack>
#include <QtConcurrent/QtConcurrentRun>

namespace qh {

std::optional<ListImportFlow::Step> ListImportFlow::stepFromRaw(int raw)
{
    // The bounds mirror the enum's first and last values: 1 gives upload and 4 gives done, while 0
    // and 5 give nothing.
    if (raw < 1 || raw > 4)
        return std::nullopt;
    return Step(raw);
}

ListImportFlow::ListImportFlow(ListImportKind kind, PersonalDictionaryStore &store, Clock &clock, Reader reader,
                               QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_store(store)
    , m_clock(clock)
    , m_reader(reader ? std::move(reader) : Reader(readListImport))
{
}

ListImportFlow::~ListImportFlow()
{
    cancelReading();
}

void ListImportFlow::setStep(Step step)
{
    if (step == m_step)
        return;
    m_step = step;
    Q_EMIT stepChanged(step);
}

void ListImportFlow::read(const QString &path)
{
    cancelReading();
    m_error.reset();
    m_readingFileName = QFileInfo(path).fileName();
    // The keys are taken here, before the worker starts, so the worker never touches the store or
    // this object.
    const ListImportExistingKeys keys = m_store.existingImportKeys();
    auto source = std::make_shared<CancellationSource>();
    m_reading = source;
    // cancelReading() has already raised the number once, so a first read gets 2 and a second one
    // 4; the first one's late result then compares 2 with 4 and is dropped.
    const quint64 generation = ++m_readGeneration;
    const Reader reader = m_reader;
    const ListImportKind kind = m_kind;
    auto *watcher = new QFutureWatcher<Result<ListImportPlan, ListImportError>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, source, generation] {
        watcher->deleteLater();
        // A superseded or cancelled read changes nothing.
        if (source->isCancelled() || generation != m_readGeneration)
            return;
        m_reading.reset();
        m_readingFileName.reset();
        const Result<ListImportPlan, ListImportError> result = watcher->result();
        if (result.ok()) {
            m_plan = result.value();
            m_error.reset();
            setStep(Step::preview);
        } else {
            m_error = result.error();
        }
        Q_EMIT changed();
    });
    // The future is set after the connection, so even a very quick read can't finish unheard. The
    // lambda's own share of the source keeps the token valid after m_reading is reset.
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [reader, path, kind, keys, source] {
        const CancellationToken token = source->token();
        return reader(path, kind, keys, &token);
    }));
    Q_EMIT changed();
}

void ListImportFlow::cancelReading()
{
    if (m_reading) {
        m_reading->cancel();
        m_reading.reset();
    }
    ++m_readGeneration;
}

void ListImportFlow::chooseAnotherFile()
{
    cancelReading();
    m_plan.reset();
    m_error.reset();
    m_readingFileName.reset();
    setStep(Step::upload);
    Q_EMIT changed();
}

void ListImportFlow::add(QUndoStack *undoStack)
{
    // The step check also stops a second press: the first has already moved the step to importing.
    if (!m_plan || m_plan->words.size() + qsizetype(m_plan->replacements.size()) == 0 || m_step != Step::preview)
        return;
    m_error.reset();
    setStep(Step::importing);
    Q_EMIT changed();
    const Duration started = m_clock.now();
    QPointer<QUndoStack> stack = undoStack;
    // One turn of the event loop first, so the adding step is drawn before the work.
    QTimer::singleShot(0, this, [this, started, stack] {
        if (m_store.savesBlocked()) {
            m_error = ListImportError{ListImportError::Kind::CannotSave, 0};
            setStep(Step::preview);
            Q_EMIT changed();
            if (m_released)
                deleteLater();
            return;
        }
        const std::optional<PersonalDictionaryStore::ImportReceipt> receipt =
            m_store.importEntries(m_plan->words, m_plan->replacements, m_clock.wallNow());
        if (!receipt) {
            m_error = ListImportError{ListImportError::Kind::ImportFailed, 0};
            setStep(Step::preview);
            Q_EMIT changed();
            if (m_released)
                deleteLater();
            return;
        }
        if (stack && receipt->wordIDs.size() + receipt->replacementIDs.size() > 0) {
            const QSet<QUuid> words(receipt->wordIDs.begin(), receipt->wordIDs.end());
            const QSet<QUuid> rules(receipt->replacementIDs.begin(), receipt->replacementIDs.end());
            QPointer<PersonalDictionaryStore> store = &m_store;
            const QString name = m_kind == ListImportKind::Replacements ? tr("Import Replacements") : tr("Import Words");
            PageUndoStep::push(stack, name, [store, words, rules] {
                if (store)
                    (void)store->removeEntries(words, rules);
            });
        }
        const Duration elapsed = m_clock.now() - started;
        // An add that took 200 ms waits another 400 ms before the done step; one that took 600 ms
        // or more finishes at once.
        if (elapsed >= minimumAddingTime) {
            finishAdding(*receipt);
            return;
        }
        m_addTimer = m_clock.callAfter(minimumAddingTime - elapsed, this, [this, receipt = *receipt] { finishAdding(receipt); });
    });
}

void ListImportFlow::finishAdding(PersonalDictionaryStore::ImportReceipt receipt)
{
    m_addTimer.reset();
    // Stored before the step changes, so slots run by stepChanged() already find the receipt.
    m_receipt = std::move(receipt);
    setStep(Step::done);
    Q_EMIT changed();
    if (m_released)
        deleteLater();
}

void ListImportFlow::release()
{
    m_released = true;
    // Without a parent, the flow isn't deleted along with the modal that owned it. During an add,
    // m_released hands the deletion to whichever branch ends that add.
    setParent(nullptr);
    cancelReading();
    if (m_step != Step::importing)
        deleteLater();
}

} // namespace qh

#include "moc_ListImportFlow.cpp"
