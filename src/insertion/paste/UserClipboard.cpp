/*
 * Stands in front of another clipboard and passes calls through to it, ending a running loan
 * before the regular clipboard is cleared or written. Reads and selection writes pass straight
 * through and leave a loan as it is. Two free helpers replace a clipboard's contents with text or
 * MIME data; given this class, their clear is what ends the loan.
 */
#include "insertion/paste/UserClipboard.h"

#include "insertion/paste/ClipboardLease.h"

#include <QMimeData>

namespace qh {

UserClipboard::UserClipboard(ClipboardLeaseManager *leases, Pasteboard &fallback) : m_leases(leases), m_fallback(fallback) {}

Pasteboard &UserClipboard::board() const
{
    // Looked up at each call: the QPointer turns null once the manager is destroyed, and later
    // calls then go to the fallback.
    return m_leases ? m_leases->pasteboard() : m_fallback;
}

void UserClipboard::yieldLoan()
{
    if (m_leases)
        m_leases->yieldToUserCopy();
}

qint64 UserClipboard::changeCount() const { return board().changeCount(); }
qint64 UserClipboard::keptChangeCount() const { return board().keptChangeCount(); }
int UserClipboard::itemCount() const { return board().itemCount(); }
QStringList UserClipboard::types(int item) const { return board().types(item); }
std::optional<QByteArray> UserClipboard::data(int item, const QString &type) const { return board().data(item, type); }

void UserClipboard::clear()
{
    // The loan ends before the board is touched; the other way round it would still be running
    // when the user's change lands.
    yieldLoan();
    board().clear();
}

bool UserClipboard::writeItems(const QList<QList<PasteboardRepresentation>> &items)
{
    yieldLoan();
    return board().writeItems(items);
}

bool UserClipboard::writePromise(std::shared_ptr<TranscriptPromise> promise, const QList<PasteboardRepresentation> &markers)
{
    yieldLoan();
    return board().writePromise(std::move(promise), markers);
}

bool UserClipboard::writeText(const QString &text, const std::optional<QString> &html)
{
    yieldLoan();
    return board().writeText(text, html);
}

bool UserClipboard::supportsSelection() const { return board().supportsSelection(); }
qint64 UserClipboard::selectionChangeCount() const { return board().selectionChangeCount(); }
std::optional<QString> UserClipboard::selectionText() const { return board().selectionText(); }

// The selection is the lease's to lend and give back with the clipboard; writing it is no copy
// of the user's.
bool UserClipboard::writeSelectionPromise(std::shared_ptr<TranscriptPromise> promise, const QList<PasteboardRepresentation> &markers)
{
    return board().writeSelectionPromise(std::move(promise), markers);
}

void UserClipboard::writeSelectionText(const std::optional<QString> &text)
{
    board().writeSelectionText(text);
}

bool copyText(Pasteboard &board, const QString &text)
{
    board.clear();
    return board.writeText(text);
}

bool copyMimeData(Pasteboard &board, const QMimeData &data)
{
    // Built in full before the board is touched, so data without formats returns false and leaves
    // the old contents and a running loan alone.
    QList<PasteboardRepresentation> item;
    for (const QString &type : data.formats()) {
        item.append({type, data.data(type)});
        // The same bytes go in under both names: text/plain and text/html give three
        // representations. If the UTF-8 name is already among the formats nothing is added, so it
        // does not appear twice.
        if (type == QLatin1String("text/plain") && !data.hasFormat(QStringLiteral("text/plain;charset=utf-8")))
            item.append({QStringLiteral("text/plain;charset=utf-8"), data.data(type)});
    }
    if (item.isEmpty())
        return false;
    board.clear();
    return board.writeItems({item});
}

} // namespace qh
