#pragma once

#include "insertion/paste/ClipboardTakeover.h"
#include "insertion/paste/Pasteboard.h"

#include <QObject>

class QClipboard;
class QMimeData;

namespace qh {

// The X11 CLIPBOARD selection through QClipboard. Main thread. The transcript is offered by a
// QMimeData of our own that produces the text only when another application asks for it and
// counts each request; in an X11 session the desktop's own requests (the window manager's
// client, the clipboard manager's), which copy every new clipboard as it appears, are answered
// but not counted (in a Wayland session XWayland's window manager reads for Wayland-native
// applications, so there every request counts). Change counts come from QClipboard::dataChanged
// (ownership changes seen through XFixes) and from our own writes. X11 has one item per selection. The PRIMARY selection
// is offered the same way, with a change count of its own.
class QtPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtPasteboard)
public:
    explicit QtPasteboard(QClipboard *clipboard, QObject *parent = nullptr);

    qint64 changeCount() const override { return m_changeCount; }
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
    qint64 selectionChangeCount() const override { return m_selectionChangeCount; }
    std::optional<QString> selectionText() const override;
    bool writeSelectionPromise(std::shared_ptr<TranscriptPromise> promise,
                               const QList<PasteboardRepresentation> &markers) override;
    void writeSelectionText(const std::optional<QString> &text) override;

private:
    void write(QMimeData *data, std::optional<QString> text = std::nullopt);
    void writeSelection(QMimeData *data);
    QClipboard *m_clipboard;
    qint64 m_changeCount = 0;
    ClipboardTakeover m_takeover;
    qint64 m_selectionChangeCount = 0;
    bool m_writing = false;
    bool m_writingSelection = false;
};

} // namespace qh
