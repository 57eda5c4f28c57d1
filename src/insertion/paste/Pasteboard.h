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
};

} // namespace qh
