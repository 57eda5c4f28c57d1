#pragma once

#include "insertion/paste/Pasteboard.h"

#include <QPointer>

class QMimeData;

namespace qh {

class ClipboardLeaseManager;

// The clipboard as the user's own copies reach it: a Copy button, Ctrl+C in our own text views.
// A dictation may have lent the clipboard to its transcript and still mean to put the clipboard
// from before back; every write here first ends that loan, so the loan can never put the old
// clipboard back over the copy. Reads and writes go to the lease's clipboard (data-control in a
// Wayland session); without field insertion no dictation lends the clipboard and they go to
// `fallback`. Main thread; the lease manager may go first, the fallback outlives this.
class UserClipboard final : public Pasteboard {
public:
    UserClipboard(ClipboardLeaseManager *leases, Pasteboard &fallback);

    qint64 changeCount() const override;
    qint64 keptChangeCount() const override;
    int itemCount() const override;
    QStringList types(int item) const override;
    std::optional<QByteArray> data(int item, const QString &type) const override;
    void clear() override;
    bool writeItems(const QList<QList<PasteboardRepresentation>> &items) override;
    bool writePromise(std::shared_ptr<TranscriptPromise> promise, const QList<PasteboardRepresentation> &markers) override;
    bool writeText(const QString &text, const std::optional<QString> &html = std::nullopt) override;
    bool supportsSelection() const override;
    qint64 selectionChangeCount() const override;
    std::optional<QString> selectionText() const override;
    bool writeSelectionPromise(std::shared_ptr<TranscriptPromise> promise, const QList<PasteboardRepresentation> &markers) override;
    void writeSelectionText(const std::optional<QString> &text) override;

    // Ends a running loan for a copy of the user's own that reaches the clipboard another way
    // (a note's text, which goes through the toolkit's clipboard the copy watch counts).
    void yieldLoan();

private:
    Pasteboard &board() const;

    QPointer<ClipboardLeaseManager> m_leases;
    Pasteboard &m_fallback;
};

// Puts `text` alone on `board`, in place of what it held; false when the board did not take it.
bool copyText(Pasteboard &board, const QString &text);
// Puts one item on `board` in every form `data` holds (plain text, HTML, RTF …), the plain text
// also as "text/plain;charset=utf-8", the name Wayland clients ask for.
bool copyMimeData(Pasteboard &board, const QMimeData &data);

} // namespace qh
