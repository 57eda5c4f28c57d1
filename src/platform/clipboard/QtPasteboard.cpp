#include "platform/clipboard/QtPasteboard.h"

#include "insertion/paste/ClipboardLease.h"

#include <QClipboard>
#include <QMimeData>

namespace qh {

namespace {

// The transcript item: text and HTML are produced on request, markers are fixed bytes.
class TranscriptMimeData final : public QMimeData {
public:
    TranscriptMimeData(std::shared_ptr<TranscriptPromise> promise, QList<PasteboardRepresentation> markers)
        : m_promise(std::move(promise)), m_markers(std::move(markers))
    {
    }

    QStringList formats() const override
    {
        QStringList f{QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8")};
        if (m_promise->html())
            f << QStringLiteral("text/html");
        for (const auto &m : m_markers)
            f << m.type;
        return f;
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        for (const auto &m : m_markers)
            if (m.type == mimeType)
                return m.data;
        if (!formats().contains(mimeType))
            return {};
        const QByteArray bytes = m_promise->provide(mimeType);
        if (type.id() == QMetaType::QString)
            return QString::fromUtf8(bytes);
        return bytes;
    }

private:
    std::shared_ptr<TranscriptPromise> m_promise;
    QList<PasteboardRepresentation> m_markers;
};

} // namespace

QtPasteboard::QtPasteboard(QClipboard *clipboard, QObject *parent) : QObject(parent), m_clipboard(clipboard)
{
    connect(m_clipboard, &QClipboard::dataChanged, this, [this] {
        if (!m_writing)
            ++m_changeCount;
    });
    connect(m_clipboard, &QClipboard::selectionChanged, this, [this] {
        if (!m_writingSelection)
            ++m_selectionChangeCount;
    });
}

int QtPasteboard::itemCount() const
{
    const QMimeData *d = m_clipboard->mimeData(QClipboard::Clipboard);
    return d && !d->formats().isEmpty() ? 1 : 0;
}

QStringList QtPasteboard::types(int item) const
{
    const QMimeData *d = m_clipboard->mimeData(QClipboard::Clipboard);
    return item == 0 && d ? d->formats() : QStringList();
}

std::optional<QByteArray> QtPasteboard::data(int item, const QString &type) const
{
    const QMimeData *d = m_clipboard->mimeData(QClipboard::Clipboard);
    if (item != 0 || !d || !d->hasFormat(type))
        return std::nullopt;
    const QByteArray bytes = d->data(type);
    if (bytes.isNull())
        return std::nullopt;
    return bytes;
}

void QtPasteboard::write(QMimeData *data)
{
    m_writing = true;
    if (data)
        m_clipboard->setMimeData(data, QClipboard::Clipboard);
    else
        m_clipboard->clear(QClipboard::Clipboard);
    m_writing = false;
    ++m_changeCount;
}

void QtPasteboard::clear()
{
    write(nullptr);
}

bool QtPasteboard::writeItems(const QList<QList<PasteboardRepresentation>> &items)
{
    auto *data = new QMimeData;
    for (const auto &item : items)
        for (const auto &rep : item)
            data->setData(rep.type, rep.data);
    write(data);
    return true;
}

bool QtPasteboard::writePromise(std::shared_ptr<TranscriptPromise> promise,
                                const QList<PasteboardRepresentation> &markers)
{
    if (!promise)
        return false;
    write(new TranscriptMimeData(std::move(promise), markers));
    return m_clipboard->ownsClipboard() || m_clipboard->mimeData(QClipboard::Clipboard) != nullptr;
}

bool QtPasteboard::supportsSelection() const
{
    return m_clipboard->supportsSelection();
}

std::optional<QString> QtPasteboard::selectionText() const
{
    if (!supportsSelection())
        return std::nullopt;
    const QMimeData *d = m_clipboard->mimeData(QClipboard::Selection);
    if (!d || !d->hasText())
        return std::nullopt;
    return d->text();
}

void QtPasteboard::writeSelection(QMimeData *data)
{
    m_writingSelection = true;
    if (data)
        m_clipboard->setMimeData(data, QClipboard::Selection);
    else
        m_clipboard->clear(QClipboard::Selection);
    m_writingSelection = false;
    ++m_selectionChangeCount;
}

bool QtPasteboard::writeSelectionPromise(std::shared_ptr<TranscriptPromise> promise,
                                         const QList<PasteboardRepresentation> &markers)
{
    if (!promise || !supportsSelection())
        return false;
    writeSelection(new TranscriptMimeData(std::move(promise), markers));
    return m_clipboard->ownsSelection();
}

void QtPasteboard::writeSelectionText(const std::optional<QString> &text)
{
    if (!supportsSelection())
        return;
    if (!text) {
        writeSelection(nullptr);
        return;
    }
    auto *data = new QMimeData;
    data->setText(*text);
    writeSelection(data);
}

bool QtPasteboard::writeText(const QString &text, const std::optional<QString> &html)
{
    auto *data = new QMimeData;
    data->setText(text);
    if (html)
        data->setHtml(*html);
    write(data);
    return true;
}

} // namespace qh

#include "moc_QtPasteboard.cpp"
