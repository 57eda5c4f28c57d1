/*
 * Reads and writes the clipboard and the primary selection through QClipboard and keeps a change
 * count for each. Writes pass through write() or writeSelection(), which raise a flag around the
 * QClipboard call so that the signal handlers leave our own change alone, then count it once.
 * Transcripts are handed over as a mime object that asks its promise for the bytes when they are
 * retrieved. A native event filter sees the X11 request before Qt answers it, and the mime object
 * reads the filter's verdict to tell the promise who is reading.
 */
#include "platform/clipboard/QtPasteboard.h"

#include "insertion/paste/ClipboardLease.h"
#include "platform/wayland/DisplaySession.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>

#include <xcb/xcb.h>

Q_LOGGING_CATEGORY(lcClipboardReaders, "quillhaven.platform.clipboard")

namespace qh {

namespace {

// Notes the requestor of each SelectionRequest before Qt answers it, so the answer can tell an
// application's read from the desktop's own: a compositing window manager (and a clipboard
// manager) copies every new clipboard the moment it appears, which says nothing about a paste.
// The desktop's reads are told by client: a window's id carries its client's resource base, and
// the window manager's client owns the window named by _NET_SUPPORTING_WM_CHECK, a clipboard
// manager's the owner of CLIPBOARD_MANAGER.
class SelectionRequestors final : public QAbstractNativeEventFilter {
public:
    explicit SelectionRequestors(xcb_connection_t *connection) : m_connection(connection)
    {
        // The setup data is held by the connection and is not freed here.
        const xcb_setup_t *setup = xcb_get_setup(connection);
        // The server gives each client a base and lets it vary the bits of resource_id_mask, so
        // the inverse keeps the client part. With a mask of 0x001fffff, windows 0x02400007 and
        // 0x02400abc both reduce to 0x02400000 and count as one client.
        m_clientMask = ~setup->resource_id_mask;
        m_root = xcb_setup_roots_iterator(setup).data->root;
        m_wmCheck = atom("_NET_SUPPORTING_WM_CHECK");
        m_clipboardManager = atom("CLIPBOARD_MANAGER");
    }

    // Whether the request being answered now comes from the desktop rather than an application.
    bool answeringDesktop() const { return m_desktopRequest; }

    // Returns false on every path, so Qt still handles the event and answers the request; the
    // filter just records who asked. A selection request costs up to two blocking round trips to
    // the X server here.
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // Cleared at each X event, so the verdict on one request cannot carry over to a later
        // read.
        m_desktopRequest = false;
        // The top bit marks events sent with SendEvent; masking it lets those match as well.
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return false;
        const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
        const uint32_t client = request->requestor & m_clientMask;
        const xcb_window_t wm = wmWindow();
        const xcb_window_t manager = m_clipboardManager ? owner(m_clipboardManager) : XCB_NONE;
        // The checks for a zero window come first because XCB_NONE masks to 0 and must not be
        // compared as if it were a client.
        m_desktopRequest = (wm && (wm & m_clientMask) == client) || (manager && (manager & m_clientMask) == client);
        qCDebug(lcClipboardReaders).nospace() << "selection request from 0x" << Qt::hex << request->requestor
                                              << " (window manager 0x" << wm << ", clipboard manager 0x" << manager
                                              << "): " << (m_desktopRequest ? "desktop" : "application");
        return false;
    }

private:
    xcb_atom_t atom(const char *name) const
    {
        // The 1 asks for an existing atom without creating it. An unknown name gives XCB_NONE,
        // which the callers take as no such window.
        auto cookie = xcb_intern_atom(m_connection, 1, uint16_t(qstrlen(name)), name);
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        // xcb replies are allocated with malloc and belong to the caller; free accepts the null of
        // a failed request.
        free(reply);
        return a;
    }

    xcb_window_t owner(xcb_atom_t selection) const
    {
        xcb_get_selection_owner_reply_t *reply =
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr);
        const xcb_window_t w = reply ? reply->owner : XCB_NONE;
        free(reply);
        return w;
    }

    // Read at each request: a window manager may be replaced while we run.
    xcb_window_t wmWindow() const
    {
        if (!m_wmCheck)
            return XCB_NONE;
        // The final 1 is a length in 32-bit units, enough for one window id.
        auto cookie = xcb_get_property(m_connection, 0, m_root, m_wmCheck, XCB_ATOM_WINDOW, 0, 1);
        xcb_get_property_reply_t *reply = xcb_get_property_reply(m_connection, cookie, nullptr);
        xcb_window_t w = XCB_NONE;
        // The format and length are checked before the cast, since a property that is absent or of
        // another type comes back with no usable value.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            w = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        free(reply);
        return w;
    }

    // Borrowed from Qt's X11 application; never closed here.
    xcb_connection_t *m_connection;
    uint32_t m_clientMask = 0;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_wmCheck = XCB_NONE;
    xcb_atom_t m_clipboardManager = XCB_NONE;
    // Written in nativeEventFilter and read through answeringDesktop while Qt answers that same
    // event.
    bool m_desktopRequest = false;
};

// The lambda runs once per process and its result is kept, a null included. Null means that
// readers are not told apart, and retrieveData then reports each one as an application.
SelectionRequestors *selectionRequestors()
{
    static SelectionRequestors *const filter = []() -> SelectionRequestors * {
        // In a Wayland session XWayland's window manager is also the bridge through which
        // Wayland-native applications read our clipboard (GNOME's and KDE's compositors): its
        // reads there are the applications' own, and all of them count.
        if (wayland::detectSessionType(QProcessEnvironment::systemEnvironment()) == wayland::SessionType::Wayland)
            return nullptr;
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection())
            return nullptr;
        // Not deleted anywhere: the application does not own its filters, and this one serves
        // until the process ends.
        auto *f = new SelectionRequestors(x11->connection());
        qGuiApp->installNativeEventFilter(f);
        return f;
    }();
    return filter;
}

// The transcript item: text and HTML are produced on request, markers are fixed bytes.
class TranscriptMimeData final : public QMimeData {
public:
    TranscriptMimeData(std::shared_ptr<TranscriptPromise> promise, QList<PasteboardRepresentation> markers)
        : m_promise(std::move(promise)), m_markers(std::move(markers))
    {
    }

    // HTML is listed when the promise has it; retrieveData refuses any type that is missing from
    // this list.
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
        // Markers are looked up first and returned without touching the promise, so reading one is
        // not reported to it as a read of the transcript.
        for (const auto &m : m_markers)
            if (m.type == mimeType)
                return m.data;
        // Keeps a request for an unoffered type from reaching provide().
        if (!formats().contains(mimeType))
            return {};
        const SelectionRequestors *requestors = selectionRequestors();
        const bool desktop = requestors && requestors->answeringDesktop();
        const QByteArray bytes =
            m_promise->provide(mimeType, desktop ? TranscriptPromise::Reader::Desktop : TranscriptPromise::Reader::Application);
        // Qt asks for a QString when it wants text, as in QMimeData::text(); other callers get the
        // UTF-8 bytes.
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
    // Installs the filter now, before this object has offered anything that could be requested.
    selectionRequestors();
    // A change seen outside write() belongs to someone else: it gets the next count, and the
    // takeover logic is told that number.
    connect(m_clipboard, &QClipboard::dataChanged, this, [this] {
        if (!m_writing)
            m_takeover.foreignChange(++m_changeCount);
    });
    connect(m_clipboard, &QClipboard::selectionChanged, this, [this] {
        if (!m_writingSelection)
            ++m_selectionChangeCount;
    });
}

int QtPasteboard::itemCount() const
{
    const QMimeData *d = m_clipboard->mimeData(QClipboard::Clipboard);
    // A clipboard without formats counts as empty, so the result is 0 or 1.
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
    // A null array means that no data came back; an empty but non-null one is returned as a real,
    // empty value.
    if (bytes.isNull())
        return std::nullopt;
    return bytes;
}

qint64 QtPasteboard::keptChangeCount() const
{
    // The text is passed as a callable, so the clipboard's owner is asked for it just when
    // keptCount calls it.
    return m_takeover.keptCount(m_changeCount, [this]() -> std::optional<QString> {
        const QMimeData *d = m_clipboard->mimeData(QClipboard::Clipboard);
        if (!d || !d->hasText())
            return std::nullopt;
        return d->text();
    });
}

// QClipboard takes ownership of data; null clears the clipboard. The text goes to the takeover
// logic as the content of this write, and none is given when the caller has no single text to
// name.
void QtPasteboard::write(QMimeData *data, std::optional<QString> text)
{
    // A dataChanged emitted inside the QClipboard call is skipped while this is set. From a count
    // of 4, one write therefore ends at 5, not 6.
    m_writing = true;
    if (data)
        m_clipboard->setMimeData(data, QClipboard::Clipboard);
    else
        m_clipboard->clear(QClipboard::Clipboard);
    m_writing = false;
    m_takeover.ownWrite(++m_changeCount, std::move(text));
}

void QtPasteboard::clear()
{
    write(nullptr);
}

bool QtPasteboard::writeItems(const QList<QList<PasteboardRepresentation>> &items)
{
    auto *data = new QMimeData;
    // All items are flattened into one mime object. If two of them carry the same type, the later
    // one replaces the earlier.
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
    // Its text, for a clipboard manager's takeover of the entry (see keptChangeCount).
    const QString text = promise->text();
    // The promise is moved away here, which is why its text is taken beforehand.
    write(new TranscriptMimeData(std::move(promise), markers), text);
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

// Works as write() does, with its own flag and count, but without the takeover logic, which
// follows the clipboard alone.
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
    // No text clears the selection, whereas an empty string is still written as text.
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
    // The plain text is also recorded for the takeover logic; the HTML is not.
    write(data, text);
    return true;
}

} // namespace qh

#include "moc_QtPasteboard.cpp"
