#pragma once

#include "insertion/accessibility/AXProviding.h"
#include "insertion/paste/ClipboardLease.h"
#include "insertion/paste/InsertionTypes.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QUuid>

#include <functional>

namespace qh {

// Everything the paste engine asks of the system. Pointers are not owned and outlive the engine.
struct PasteEngineEnvironment {
    InsertionWorkspace *workspace = nullptr;
    InputPermissionProviding *permissions = nullptr;
    AXProviding *ax = nullptr;
    KeystrokePosting *keystrokes = nullptr;
    ClipboardLeaseManager *clipboard = nullptr;
    Clock *clock = nullptr;
    InsertionTiming timing;
    // Secure event input has no X11 counterpart: off unless a platform says otherwise.
    std::function<bool()> isSecureEventInputEnabled = [] { return false; };
    std::function<bool()> ownPanelHasKeyboard = [] { return false; };
    std::function<bool()> scratchpadBlocksSyntheticInput = [] { return false; };
    std::function<void(const InsertionAttempt &)> record;
    // One pipeline trace line (operation, phase, key=value detail).
    std::function<void(const QUuid &, const QString &, const QString &)> trace;
};

// Puts a dictation's final text into the field that had focus when the dictation began, verifies
// that it landed and gives the user's clipboard back. Main thread; accessibility reads run on a
// worker of the engine's own, one at a time.
class PasteEngine : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasteEngine)
public:
    using ProgressCallback = std::function<void(const InsertionProgress &)>;

    explicit PasteEngine(PasteEngineEnvironment environment, QObject *parent = nullptr);
    ~PasteEngine() override;

    const PasteEngineEnvironment &environment() const { return m_env; }

    QCoro::Task<InsertionResult> insert(QString text, ContinuityHints hints, std::optional<DictationTarget> target,
                                        std::optional<QUuid> operationID, ProgressCallback onProgress,
                                        InsertionAttempt &attempt);
    InsertionResult fallbackToClipboard(const QString &text, InsertionResult::FallbackReason reason, bool secure,
                                        const std::optional<QUuid> &operationID);

    QCoro::Task<std::optional<Seam>> readSeam(std::optional<FocusedField> field, std::optional<DictationTarget> target);
    QCoro::Task<DeliveryVerification> verifyDelivery(std::optional<FocusedField> field, bool terminal,
                                                     std::shared_ptr<ClipboardLease> lease,
                                                     std::optional<TextMetrics> *landed);
    QCoro::Task<bool> waitForRead(std::shared_ptr<ClipboardLease> lease);

    struct ChunkRun {
        QStringList pieces;
        QString text;
        qint32 pid = 0;
        std::optional<QString> applicationId;
        std::optional<FocusedField> field;
        std::optional<DictationTarget> target;
        std::optional<Seam> seam;
        quint16 keyCode = 0;
        PasteChord chord = PasteChord::ControlShiftV;
        std::optional<QUuid> operationID;
    };
    QCoro::Task<InsertionResult> insertInChunks(ChunkRun run, ProgressCallback onProgress, InsertionAttempt &attempt);

    struct MessagesResult {
        int sent = 0;
        int total = 0;
        std::optional<QString> stop;
        bool copied = false; // a stop put the unsent messages on the clipboard
        bool operator==(const MessagesResult &) const = default;
    };
    QCoro::Task<MessagesResult> sendMessages(QStringList messages, DictationTarget target,
                                             std::optional<QUuid> operationID);
    QCoro::Task<std::optional<QString>> messageStopReason(const DictationTarget &target, Duration deadline);

    // Why a landed paste is not watched for corrections, or none when a receipt can be made.
    static std::optional<QString> unwatchedReason(DeliveryVerification verification, bool terminal, bool secure,
                                                  const std::optional<DictationTarget> &target,
                                                  const std::optional<FocusedField> &field, const QString &pasted,
                                                  bool richText, const std::optional<QString> &frontmostId);

private:
    template<typename F>
    auto onAX(F f) -> QFuture<decltype(f())>;
    void trace(const std::optional<QUuid> &operationID, const QString &phase, const QString &detail) const;
    QCoro::Task<InsertionResult> deliver(QString text, ContinuityHints hints, std::optional<DictationTarget> target,
                                         std::optional<QUuid> operationID, ProgressCallback onProgress,
                                         InsertionAttempt &attempt);
    QCoro::Task<InsertionResult> ownPanelRoute(QString text, bool capturedSecure, std::optional<QUuid> operationID,
                                               ProgressCallback onProgress, InsertionAttempt &attempt);
    bool ensurePostEventAccess(InsertionAttempt &attempt);
    InsertionResult stopChunks(const ChunkRun &run, int sent, const QString &reason);
    void watchDecision(DeliveryVerification verification, bool terminal, bool secure,
                       const std::optional<DictationTarget> &target, const std::optional<FocusedField> &field,
                       const QString &pasted, bool richText, const TargetApplication &frontmost,
                       const std::optional<TextMetrics> &landed, const std::optional<Seam> &seam,
                       const ProgressCallback &onProgress);

    PasteEngineEnvironment m_env;
    QThreadPool m_axQueue;
};

} // namespace qh
