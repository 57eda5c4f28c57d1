#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qh {

class TranscriptPromise;

// One type and its bytes on the clipboard.
struct PasteboardRepresentation {
    QString type;
    QByteArray data;
    bool operator==(const PasteboardRepresentation &) const = default;
};

// The system clipboard as the lease and the backup see it. Main thread. The change count grows
// whenever the clipboard's owner or contents change, our own writes included.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual qint64 changeCount() const = 0;
    // The change count less a clipboard manager's takeover of our last text write (see
    // ClipboardTakeover): what tells a copy of ours still on the clipboard under a manager.
    virtual qint64 keptChangeCount() const { return changeCount(); }
    virtual int itemCount() const = 0;
    virtual QStringList types(int item) const = 0;
    virtual std::optional<QByteArray> data(int item, const QString &type) const = 0;
    virtual void clear() = 0;
    // Writes items made of fixed bytes (a restored backup).
    virtual bool writeItems(const QList<QList<PasteboardRepresentation>> &items) = 0;
    // Writes one item whose text (and HTML) is provided on request by the promise, with fixed
    // marker representations beside it.
    virtual bool writePromise(std::shared_ptr<TranscriptPromise> promise,
                              const QList<PasteboardRepresentation> &markers) = 0;
    virtual bool writeText(const QString &text, const std::optional<QString> &html = std::nullopt) = 0;

    // The PRIMARY selection: on X11 the text last selected, which middle click pastes and which
    // xterm and the rxvt family paste with Shift+Insert. A clipboard without one keeps these
    // defaults. Its change count grows like the clipboard's, our own writes included.
    virtual bool supportsSelection() const { return false; }
    virtual qint64 selectionChangeCount() const { return 0; }
    // The selection's text, or none when it holds none.
    virtual std::optional<QString> selectionText() const { return std::nullopt; }
    // Offers the promise's text on the selection, with the markers beside it.
    virtual bool writeSelectionPromise(std::shared_ptr<TranscriptPromise>, const QList<PasteboardRepresentation> &)
    {
        return false;
    }
    // Puts fixed text on the selection, or gives the selection up when there is none.
    virtual void writeSelectionText(const std::optional<QString> &) {}
};

} // namespace qh
