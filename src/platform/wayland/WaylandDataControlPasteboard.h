#pragma once

#include "core/Clock.h"
#include "insertion/paste/Pasteboard.h"

#include <QHash>
#include <QObject>

#include <memory>

class QSocketNotifier;

namespace qh::wayland {

// The Wayland clipboard through the compositor's zwlr_data_control_manager_v1 (wlroots
// compositors, KDE): read and written without focus, every MIME type kept. Our temporary entry
// carries "x-kde-passwordManagerHint" so clipboard managers leave it out of their history. A
// connection of its own to the compositor, served on the main thread. One item; the PRIMARY
// selection where the compositor offers version 2 of the protocol.
class WaylandDataControlPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WaylandDataControlPasteboard)
public:
    // `clock` times a clipboard manager's takeover of our copy (see ClipboardTakeover).
    explicit WaylandDataControlPasteboard(const Clock &clock = SystemClock::boot(), QObject *parent = nullptr);
    ~WaylandDataControlPasteboard() override;

    // Whether the compositor offers data-control and the seat's device was made.
    bool isAvailable() const;

    qint64 changeCount() const override;
    qint64 keptChangeCount() const override;
    int itemCount() const override;
    QStringList types(int item) const override;
    std::optional<QByteArray> data(int item, const QString &type) const override;
    void clear() override;
    bool writeItems(const QList<QList<PasteboardRepresentation>> &items) override;
    bool writePromise(std::shared_ptr<TranscriptPromise> promise,
                      const QList<PasteboardRepresentation> &markers) override;
    bool writeText(const QString &text, const std::optional<QString> &html = std::nullopt) override;
    bool supportsSelection() const override;
    qint64 selectionChangeCount() const override;
    std::optional<QString> selectionText() const override;
    bool writeSelectionPromise(std::shared_ptr<TranscriptPromise> promise,
                               const QList<PasteboardRepresentation> &markers) override;
    void writeSelectionText(const std::optional<QString> &text) override;

    struct Private;

private:
    std::unique_ptr<Private> const d;
};

} // namespace qh::wayland
