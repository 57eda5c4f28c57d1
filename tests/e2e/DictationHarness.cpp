/*
 * Drives the real application for end-to-end tests: it starts the program on temporary folders,
 * presses keys through X11, plays audio into a virtual microphone and reads the outcome from the
 * accessibility bus, the X server, the log and the stored files. prepare() has to run before
 * startApp(), as it sets the folders that the settings, the environment and the file checks use.
 * waitUntil() is the shared way to wait; it keeps Qt's events running, so the application's output
 * is collected meanwhile. Methods returning a QString error give an empty one for success. The
 * destructor ends the processes, then turns reported sentinel faults into test failures.
 */
#include "DictationHarness.h"

#include "../audio/PulseTestSupport.h"
#include "../input/X11TestInput.h"

#include "atspi/AtspiTestTree.h"
#include "core/AppDefaults.h"
#include "modelgen/ModelGen.h"
#include "sentinel/KnownFaults.h"

#include <QClipboard>
#include <QColor>
#include <QDataStream>
#include <QDirIterator>
#include <QPixmap>
#include <QScreen>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <thread>
#include <vector>

namespace qh::test {

namespace {

// The test editor's field: the first text element, in a walk bounded for its small window.
Accessible findTextField(AtspiAccessible *application)
{
    return findDescendant(
        application,
        [](AtspiAccessible *node) {
            // The role alone is not enough: the text interface is required too, because
            // editorText() reads the field through it.
            const AtspiRole role = atspi_accessible_get_role(node, nullptr);
            return (role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY) && GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(node));
        },
        {.nodes = 500, .children = 100});
}

// Looks for the element named `name` in the application of `pid` until `check` holds for it.
bool untilElement(qint64 pid, const QString &name, int timeoutMs, const std::function<bool(AtspiAccessible *)> &check)
{
    // Application and element are looked up afresh on every try, so the wait also covers an
    // application that is still starting or an element that is replaced. `check` may act on the
    // element, as pressAccessible() does; the first true result ends the tries.
    return waitUntil(
        [&] {
            Accessible application = applicationOfProcess(pid);
            Accessible element = application ? findNamed(application.get(), name) : Accessible();
            return element && check(element.get());
        },
        timeoutMs);
}

// A different colour for each of the 128 pixels: red rises to 240 along x, green to 224 along y. A
// cropped, flipped or blank copy therefore cannot compare equal. Full opacity keeps the colours
// exact when the image changes format on its way through the clipboard.
QImage knownImage()
{
    QImage image(16, 8, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 16, y * 32, 200, 255));
    }
    return image;
}

// Copied with memcpy because a field in a file's bytes need not be aligned for a direct read. The
// caller makes sure that four bytes are there.
quint32 le32(const char *p)
{
    quint32 v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

quint16 le16(const char *p)
{
    quint16 v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

// The clipboard manager of a desktop session, reduced to what an ending application needs: it
// owns CLIPBOARD_MANAGER; on SAVE_TARGETS it copies every target of the CLIPBOARD selection,
// takes CLIPBOARD over and serves the copy until another client takes it. Its own thread and X
// connection (xcb is thread-safe), so it answers while the test's main thread waits.
class ClipboardManagerStandIn {
public:
    ~ClipboardManagerStandIn()
    {
        // The order matters: the thread uses the connection until it sees the flag, so it has to
        // be joined before the connection is closed. After a failed start() there is no thread to
        // join.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_conn)
            xcb_disconnect(m_conn);
    }

    // Returns an error text, empty on success. Everything the thread reads, the window and the
    // atoms included, is set up before the thread starts, so those members need no lock.
    QString start()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        if (!m_conn || xcb_connection_has_error(m_conn))
            return QStringLiteral("cannot connect to the X server for the clipboard manager");
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_window = xcb_generate_id(m_conn);
        // A window that is never shown: selections are owned by a window, and converted data is
        // delivered to a property on one.
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = atom("CLIPBOARD");
        m_manager = atom("CLIPBOARD_MANAGER");
        m_saveTargets = atom("SAVE_TARGETS");
        m_targets = atom("TARGETS");
        m_incr = atom("INCR");
        m_buffer = atom("QH_CLIPBOARD_MANAGER_BUFFER");
        // These targets are requests to the owner or descriptions of the selection and not data,
        // so there is nothing in them to copy. TARGETS is answered from the list of what was
        // saved.
        for (const char *name : {"MULTIPLE", "TIMESTAMP", "DELETE", "SAVE_TARGETS", "TARGETS"})
            m_neverCopied.push_back(atom(name));
        xcb_set_selection_owner(m_conn, m_window, m_manager, XCB_CURRENT_TIME);
        // Setting an owner gives no reply of its own, so success is read back. The round trip also
        // makes sure the server has handled the request before start() returns.
        xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(m_conn, xcb_get_selection_owner(m_conn, m_manager), nullptr);
        const bool owned = owner && owner->owner == m_window;
        std::free(owner);
        if (!owned)
            return QStringLiteral("another client owns CLIPBOARD_MANAGER");
        // From here on the new thread alone uses the connection until the destructor has joined
        // it.
        m_thread = std::thread([this] { loop(); });
        return {};
    }

private:
    // One target's data as it came from the owner, kept with its type and format so that it can be
    // served again unchanged. With format 32, three atoms give a length of 3 and 12 bytes.
    struct Saved {
        xcb_atom_t type = XCB_NONE;
        quint8 format = 8;
        quint32 length = 0; // in units of `format`
        QByteArray bytes;
    };

    // XCB_NONE when the server does not answer. The 0 argument asks for the atom to be created if
    // it does not exist yet.
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return a;
    }

    // The next event, waiting at most `timeoutMs`; null on time-out or when stopping.
    xcb_generic_event_t *nextEvent(int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!m_stop) {
            // The queue is looked at before the socket is polled: xcb may already have read an
            // event while waiting for a reply, and polling the descriptor alone would then miss
            // it.
            if (xcb_generic_event_t *event = xcb_poll_for_event(m_conn))
                return event;
            // Checked after the queue, so an event that has already arrived is still delivered
            // when the time is up.
            if (deadline.hasExpired() || xcb_connection_has_error(m_conn))
                return nullptr;
            // Sleeps in steps of at most 20 ms, which bounds how long a stop request from the
            // destructor goes unnoticed.
            pollfd fd{xcb_get_file_descriptor(m_conn), POLLIN, 0};
            ::poll(&fd, 1, 20);
        }
        return nullptr;
    }

    void loop()
    {
        while (!m_stop) {
            // The event belongs to the caller and is freed after handling. A time-out just leads
            // round to the stop flag again.
            if (xcb_generic_event_t *event = nextEvent(100)) {
                handle(event);
                std::free(event);
            }
        }
    }

    void handle(xcb_generic_event_t *event)
    {
        // The top bit marks events sent by another client; masking it off leaves the plain event
        // number.
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            answer(*reinterpret_cast<xcb_selection_request_event_t *>(event));
            break;
        // Once another client owns the clipboard, the copy is stale; with m_saved empty, answer()
        // refuses requests for it.
        case XCB_SELECTION_CLEAR:
            if (reinterpret_cast<xcb_selection_clear_event_t *>(event)->selection == m_clipboard)
                m_saved.clear(); // someone copied something new
            break;
        default:
            break;
        }
    }

    // Tells the requestor that its conversion is done. The data must already be in `property`,
    // because the requestor reads it on this event; XCB_NONE as the property means that the
    // request is refused.
    void notify(const xcb_selection_request_event_t &request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t reply{};
        reply.response_type = XCB_SELECTION_NOTIFY;
        reply.time = request.time;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.property = property;
        xcb_send_event(m_conn, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&reply));
        // The thread goes back to waiting after this, so an unflushed answer would stay in the
        // output buffer while the requestor waits for it.
        xcb_flush(m_conn);
    }

    void answer(const xcb_selection_request_event_t &request)
    {
        // Old clients may leave the property out; by convention the answer then goes into a
        // property named after the target.
        const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        if (request.selection == m_manager) {
            if (request.target == m_saveTargets) {
                // Runs to its end before the notification is sent, as the requestor may exit on
                // receiving it and take the data away with it.
                save();
                notify(request, property);
            } else if (request.target == m_targets) {
                const xcb_atom_t list[] = {m_targets, m_saveTargets};
                xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 2, list);
                notify(request, property);
            } else {
                // On the manager selection, everything except SAVE_TARGETS and TARGETS is refused.
                notify(request, XCB_NONE);
            }
            return;
        }
        // Also covers the time before the first save and after another client has copied
        // something.
        if (request.selection != m_clipboard || m_saved.empty()) {
            notify(request, XCB_NONE);
            return;
        }
        if (request.target == m_targets) {
            // TARGETS is not in the saved data, so it is put in front by hand: two saved targets
            // give a list of three atoms.
            std::vector<xcb_atom_t> list{m_targets};
            for (const auto &[target, saved] : m_saved)
                list.push_back(target);
            xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                quint32(list.size()), list.data());
            notify(request, property);
            return;
        }
        // Data is served only in the forms it was saved in; nothing is converted from one target
        // to another.
        const auto found = m_saved.find(request.target);
        if (found == m_saved.end()) {
            notify(request, XCB_NONE);
            return;
        }
        const Saved &saved = found->second;
        // The length is passed in units of the format, as X counts it, not in bytes.
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, request.requestor, property, saved.type, saved.format,
                            saved.length, saved.bytes.constData());
        notify(request, property);
    }

    // One target of the current CLIPBOARD owner; none when it refuses or answers incrementally.
    std::optional<Saved> fetch(xcb_atom_t target)
    {
        // The owner writes the data into m_buffer on this manager's window. Conversions run one
        // after another, so a single property is enough for all targets.
        xcb_convert_selection(m_conn, m_window, m_clipboard, target, m_buffer, XCB_CURRENT_TIME);
        xcb_flush(m_conn);
        // The two seconds apply to each wait for an event, not to the transfer as a whole.
        // Requests from other clients that arrive meanwhile are dropped.
        while (xcb_generic_event_t *event = nextEvent(2000)) {
            // The owner sends this event itself, so the top bit is set: 31 arrives as 159, and the
            // mask makes it 31 again.
            const bool notified = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
            const xcb_atom_t got = notified ? reinterpret_cast<xcb_selection_notify_event_t *>(event)->property : XCB_NONE;
            std::free(event);
            if (!notified)
                continue; // nothing else matters while the owner hands its data over
            // The owner cannot supply this target, which is no reason to give up the others.
            if (got == XCB_NONE)
                return std::nullopt;
            // Reading with the delete flag set clears the buffer, so data from one target cannot
            // be taken for the next one's.
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                m_conn, xcb_get_property(m_conn, 1, m_window, m_buffer, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff), nullptr);
            if (!reply)
                return std::nullopt;
            Saved saved;
            saved.type = reply->type;
            saved.format = reply->format;
            saved.length = reply->value_len;
            saved.bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                                     xcb_get_property_value_length(reply));
            std::free(reply);
            // The INCR type announces a transfer in pieces, which is not followed here. Format 0
            // means that the property does not exist.
            if (saved.type == m_incr || saved.format == 0)
                return std::nullopt;
            return saved;
        }
        return std::nullopt;
    }

    // Copies the current owner's targets first and claims the clipboard last. Claiming it earlier
    // would turn the owner's requests towards this very window, with nothing to answer them from.
    void save()
    {
        m_saved.clear();
        const std::optional<Saved> targets = fetch(m_targets);
        // The list of targets is an array of 32-bit atoms; any other format could not be read as
        // one.
        if (!targets || targets->format != 32)
            return;
        // Filled on the side and moved into m_saved when complete, so m_saved stays empty if
        // nothing could be fetched.
        std::map<xcb_atom_t, Saved> copy;
        const auto *list = reinterpret_cast<const xcb_atom_t *>(targets->bytes.constData());
        for (quint32 i = 0; i < targets->length; ++i) {
            if (std::find(m_neverCopied.begin(), m_neverCopied.end(), list[i]) != m_neverCopied.end())
                continue;
            // A target that is refused or arrives incrementally is left out, and the rest are
            // still saved.
            if (std::optional<Saved> saved = fetch(list[i]))
                copy[list[i]] = *saved;
        }
        // With nothing copied, the clipboard stays with its present owner.
        if (copy.empty())
            return;
        m_saved = std::move(copy);
        xcb_set_selection_owner(m_conn, m_window, m_clipboard, XCB_CURRENT_TIME);
        xcb_flush(m_conn);
    }

    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_clipboard = XCB_NONE, m_manager = XCB_NONE, m_saveTargets = XCB_NONE, m_targets = XCB_NONE,
               m_incr = XCB_NONE, m_buffer = XCB_NONE;
    std::vector<xcb_atom_t> m_neverCopied;
    std::map<xcb_atom_t, Saved> m_saved; // touched only by the manager's thread
    // Set by the destructor's thread and read by the manager's, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

namespace {

// The X server's windows, read through xcb (no Xlib macros in this file).
struct XcbConnection {
    // Each user of this struct opens a connection of its own and closes it at the end of its
    // scope. ok() has to be checked before anything else, as the other members assume a working
    // connection.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    ~XcbConnection() { xcb_disconnect(c); }
    bool ok() const { return c && !xcb_connection_has_error(c); }
    xcb_screen_t *screen() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }
    xcb_atom_t atom(const char *name) const
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }
    // An empty string when the window has no such title or is already gone. The limit of 1024 is
    // counted in 32-bit units, so up to 4096 bytes are read, as UTF-8.
    QString title(xcb_window_t window) const
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        QString text;
        if (reply && xcb_get_property_value_length(reply) > 0)
            text = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
        return text;
    }
    // Direct children only, from the bottom of the stack to the top; empty when the window no
    // longer exists.
    std::vector<xcb_window_t> children(xcb_window_t window) const
    {
        std::vector<xcb_window_t> out;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (tree) {
            const xcb_window_t *kids = xcb_query_tree_children(tree);
            out.assign(kids, kids + xcb_query_tree_children_length(tree));
        }
        std::free(tree);
        return out;
    }
    // XCB_WINDOW_NONE both for the root, which has no parent, and for a window that has
    // disappeared.
    xcb_window_t parent(xcb_window_t window) const
    {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        const xcb_window_t p = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
        std::free(tree);
        return p;
    }
};

} // namespace

// Polls `done` while running Qt's events, so slots and output handlers fire between two checks. It
// is evaluated at least once, even with a time-out of 0. A condition that is never true turns this
// into a pause that still handles events, as startApp() and tapKey() use it.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // One last check after the deadline: the condition may have come true during the final
        // sleep.
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Generates a small speech model at `path` and returns an error text, empty on success.
QString writeTestModel(const QString &path)
{
    const auto spec = qh::modelgen::whisperPreset("test", true);
    if (!spec)
        return QStringLiteral("no generated model preset \"test\"");
    const auto written = qh::modelgen::writeWhisperModel(path.toStdString(), *spec);
    return written.ok ? QString() : QString::fromStdString(written.error);
}

// Builds a WAVE file of exactly `seconds` from the source's audio, repeating it from the start
// when it is shorter and cutting it when it is longer. Rate and channel count are taken over from
// the source. The result is an error text, empty on success.
QString writeSpeechClip(const QString &source, const QString &target, double seconds)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(source);
    const QByteArray bytes = in.readAll();
    // 44 bytes is the size of the smallest usual header: 12 for RIFF and WAVE, 24 for the format
    // chunk and 8 for the data chunk's own header.
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return QStringLiteral("%1 is not a WAVE file").arg(source);
    QByteArray format;
    QByteArray data;
    // The first chunk follows the 12 bytes "RIFF", size and "WAVE". The walk does not assume an
    // order or a fixed place for the chunks, as files may carry others in between.
    qsizetype pos = 12;
    while (pos + 8 <= bytes.size()) {
        const quint32 size = le32(bytes.constData() + pos + 4);
        const QByteArray id = bytes.mid(pos, 4);
        if (id == "fmt ")
            format = bytes.mid(pos + 8, size);
        else if (id == "data")
            data = bytes.mid(pos + 8, size);
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14 bytes in the
        // file, although its size field says 5.
        pos += 8 + size + (size & 1);
    }
    // Format tag 1 is plain PCM, and the field at offset 14 holds the bits per sample; the code
    // below relies on two bytes for each sample.
    if (format.size() < 16 || le16(format.constData()) != 1 || le16(format.constData() + 14) != 16)
        return QStringLiteral("%1 is not 16-bit PCM").arg(source);
    const quint32 rate = le32(format.constData() + 4);
    const quint16 channels = le16(format.constData() + 2);
    const qsizetype frameBytes = 2 * channels;
    // Rounded down to whole frames before the multiplication, so the clip cannot end inside a
    // sample: 1.5 s at 16000 Hz mono gives 24000 frames, 48000 bytes.
    const qsizetype wanted = qsizetype(seconds * rate) * frameBytes;
    if (data.isEmpty())
        return QStringLiteral("%1 holds no audio").arg(source);
    QByteArray clip;
    clip.reserve(wanted);
    // Each pass appends the whole frames of the source, or just what is still wanted on the last
    // pass.
    while (clip.size() < wanted)
        clip.append(data.left(std::min<qsizetype>(data.size() / frameBytes * frameBytes, wanted - clip.size())));

    QByteArray out("RIFF");
    auto put32 = [&out](quint32 v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk, 8 for the
    // data header, then the audio.
    put32(quint32(36 + clip.size()));
    out.append("WAVEfmt ");
    put32(16);
    // The format chunk was announced with 16 bytes, so extra fields the source may have are cut
    // off.
    out.append(format.left(16));
    out.append("data");
    put32(quint32(clip.size()));
    out.append(clip);
    QFile file(target);
    // A short write counts as a failure as well, since it would leave a header that promises more
    // audio than there is.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size())
        return QStringLiteral("cannot write %1").arg(target);
    return {};
}

namespace {

// The first channel of a 16-bit PCM WAV and its rate; a data chunk whose size was never written
// (0, or past the end) runs to the end of the file.
std::optional<std::pair<quint32, std::vector<qint16>>> readPcm16(const QString &path, QString *error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return std::nullopt;
    }
    const QByteArray bytes = in.readAll();
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        *error = QStringLiteral("%1 is not a WAVE file").arg(path);
        return std::nullopt;
    }
    QByteArray format;
    QByteArray data;
    // Unlike the walk in writeSpeechClip(), this one stops at the data chunk: its size may be
    // wrong, so nothing after it can be located.
    for (qsizetype pos = 12; pos + 8 <= bytes.size();) {
        const quint32 size = le32(bytes.constData() + pos + 4);
        const QByteArray id = bytes.mid(pos, 4);
        if (id == "fmt ")
            format = bytes.mid(pos + 8, size);
        if (id == "data") {
            // An unfinished recording still has the audio after its header, so everything up to
            // the end of the file is taken as data.
            data =
                size == 0 || pos + 8 + qsizetype(size) > bytes.size() ? bytes.mid(pos + 8) : bytes.mid(pos + 8, size);
            break;
        }
        pos += 8 + size + (size & 1);
    }
    if (format.size() < 16 || le16(format.constData()) != 1 || le16(format.constData() + 14) != 16) {
        *error = QStringLiteral("%1 is not 16-bit PCM").arg(path);
        return std::nullopt;
    }
    // At least one channel, so that the step through the frames below cannot be zero.
    const quint16 channels = std::max<quint16>(1, le16(format.constData() + 2));
    std::vector<qint16> samples;
    // Steps by whole frames and keeps the first sample of each; with two channels that is 4 bytes
    // a step. An incomplete frame at the end is left out.
    for (qsizetype pos = 0; pos + 2 * channels <= data.size(); pos += 2 * channels)
        samples.push_back(qint16(le16(data.constData() + pos)));
    return std::pair{le32(format.constData() + 4), std::move(samples)};
}

// Loudness in 10 ms frames (log of the RMS), the shape that survives gain and a little noise.
std::vector<double> loudness(const std::vector<qint16> &samples, quint32 rate)
{
    // One hundredth of a second: 160 samples at 16000 Hz.
    const size_t frame = std::max<size_t>(1, rate / 100);
    std::vector<double> out;
    // A remainder shorter than a full frame is dropped, so every value stands for the same length
    // of time.
    for (size_t start = 0; start + frame <= samples.size(); start += frame) {
        double sum = 0;
        for (size_t i = start; i < start + frame; ++i)
            sum += double(samples[i]) * samples[i];
        // Adding 1 keeps the logarithm finite: an RMS of 0 gives 0, and 999 gives 3. A change of
        // gain shifts louder frames by nearly the same amount, which a correlation ignores.
        out.push_back(std::log10(std::sqrt(sum / double(frame)) + 1.0));
    }
    return out;
}

} // namespace

// Finds where in the clip the recording begins, in seconds, by sliding one loudness curve along
// the other and taking the offset with the best correlation. A negative result means that the
// recording started before the clip. Without a match it returns nothing and puts the reason into
// `error`, if given.
std::optional<double> recordingStartInClip(const QString &recording, const QString &clip, QString *error)
{
    QString why;
    const auto recorded = readPcm16(recording, &why);
    // The clip is read only if the recording could be, so `why` holds the first failure.
    const auto played = recorded ? readPcm16(clip, &why) : std::nullopt;
    if (!recorded || !played) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    // Without resampling, curves from different rates are not compared.
    if (recorded->first != played->first) {
        if (error)
            *error =
                QStringLiteral("the recording is at %1 Hz, the clip at %2 Hz").arg(recorded->first).arg(played->first);
        return std::nullopt;
    }
    const std::vector<double> r = loudness(recorded->second, recorded->first);
    const std::vector<double> c = loudness(played->second, played->first);
    // Clip frame k lines up with recording frame 0; each offset is judged by the correlation of
    // the overlapping frames, at least a second of them.
    constexpr qsizetype minimumOverlap = 100;
    // Below any possible correlation, which lies between -1 and 1, so the first usable offset
    // replaces it.
    double best = -2;
    qsizetype bestOffset = 0;
    // With 300 recorded frames and 500 in the clip, k runs from -200 to 400; at both ends exactly
    // 100 frames overlap.
    for (qsizetype k = -qsizetype(r.size()) + minimumOverlap; k <= qsizetype(c.size()) - minimumOverlap; ++k) {
        // The range of recording frames that have a partner in the clip: for k = -200 it starts at
        // 200, as the frames before that were recorded before the clip began.
        const qsizetype first = std::max<qsizetype>(0, -k);
        const qsizetype last = std::min<qsizetype>(qsizetype(r.size()), qsizetype(c.size()) - k);
        const qsizetype n = last - first;
        // Happens when one of the two is itself shorter than a second; if no offset qualifies,
        // `best` stays at -2 and the match is reported as failed.
        if (n < minimumOverlap)
            continue;
        double sr = 0, sc = 0, srr = 0, scc = 0, src = 0;
        for (qsizetype i = first; i < last; ++i) {
            const double a = r[size_t(i)];
            const double b = c[size_t(i + k)];
            sr += a;
            sc += b;
            srr += a * a;
            scc += b * b;
            src += a * b;
        }
        const double cov = src - sr * sc / double(n);
        const double var = (srr - sr * sr / double(n)) * (scc - sc * sc / double(n));
        // A flat stretch, such as pure silence, has no variance and so no defined correlation.
        if (var <= 0)
            continue;
        if (const double corr = cov / std::sqrt(var); corr > best) {
            best = corr;
            bestOffset = k;
        }
    }
    // The best offset always exists for long enough input, even for unrelated sounds, so a minimum
    // is needed to tell a match from chance.
    if (best < 0.6) {
        if (error)
            *error = QStringLiteral("the recording (%1 s) does not follow the clip (best correlation %2)")
                         .arg(double(r.size()) / 100.0)
                         .arg(best);
        return std::nullopt;
    }
    // Frames are 10 ms long, so an offset of 250 means 2.5 seconds.
    return double(bestOffset) / 100.0;
}

struct DictationHarness::Private {
    // Declared first and therefore destroyed last: the folder outlives the process objects below,
    // which work inside it.
    QTemporaryDir root;
    QString dataDir;
    QString configDir;
    std::unique_ptr<QProcess> app;
    QElapsedTimer appClock;
    // Kept as raw bytes and decoded as a whole in appLog(), because one read may end in the middle
    // of a UTF-8 character.
    QByteArray appOutput;
    std::vector<std::unique_ptr<QProcess>> editors;
    std::unique_ptr<QProcess> player;
    std::unique_ptr<X11TestInput> input;
    // Keys pressed and not yet released, so that releaseAllKeys() can let go of them when a test
    // ends early.
    QSet<QByteArray> held;
    bool verbose = true;
    bool pipelineTrace = false;
    bool dictationDecoderBounded = false;
    QMap<QString, QString> extraEnvironment;
    std::unique_ptr<ClipboardManagerStandIn> clipboardManager;
    std::map<qint64, Accessible> fields; // the editors' text fields, found once

    // Moves what the process has printed so far into appOutput. It is called both from the read
    // signal and before the log is used, so output that no event has announced yet is not missed.
    void collect()
    {
        if (app)
            appOutput += app->readAll();
    }

    // QUILLHAVEN_E2E_KEEP_LOGS=DIR keeps each application's whole log, passing runs' too, in
    // DIR/<test class>.log (what a run's sentinel only logged, say), each under the function running.
    void keepLog()
    {
        const QString dir = qEnvironmentVariable("QUILLHAVEN_E2E_KEEP_LOGS");
        if (dir.isEmpty() || !app)
            return;
        collect();
        QDir().mkpath(dir);
        const QString test = qEnvironmentVariable("QUILLHAVEN_TEST_CLASS", QStringLiteral("e2e"));
        QFile file(QDir(dir).filePath(test + QStringLiteral(".log")));
        // Appending lets several applications of one test class share a file; the heading written
        // below tells them apart.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const char *function = QTest::currentTestFunction();
        file.write("=== " + test.toUtf8() + "::" + QByteArray(function ? function : "(no function)") + '\n');
        file.write(appOutput);
        if (!appOutput.endsWith('\n'))
            file.write("\n");
    }
};

DictationHarness::DictationHarness() : d(std::make_unique<Private>())
{
    const int status = atspi_init();
    (void)status; // 1: already initialised
}

DictationHarness::~DictationHarness()
{
    // Keys go first: a key still held down would stay pressed on the X server for whatever runs
    // next.
    releaseAllKeys();
    if (d->player && d->player->state() != QProcess::NotRunning) {
        d->player->kill();
        d->player->waitForFinished(2000);
    }
    stopEditors();
    if (d->app && d->app->state() != QProcess::NotRunning) {
        // The application gets five seconds to end in order before it is killed, as its closing
        // work belongs to what the log and the sentinel report.
        d->app->terminate();
        if (!d->app->waitForFinished(5000)) {
            d->app->kill();
            d->app->waitForFinished(2000);
        }
    }
    // The report is read once the application has ended, so that faults from its shutdown are
    // included, and while the temporary folder still exists.
    d->keepLog();
    // What the user held went somewhere in the application: the test running fails.
    for (const QString &fault : sentinelFaults()) {
        const QByteArray text = "What the user held went in the application: " + fault.toUtf8();
        // qFail needs a running test function to charge the failure to; outside one, a warning is
        // what remains.
        if (QTest::currentTestFunction())
            QTest::qFail(text.constData(), __FILE__, __LINE__);
        else
            qWarning("%s", text.constData());
    }
}

// Returns the faults reported so far, and as a side effect adds the known faults met to the set
// shared by the whole executable. No report file means no faults.
QStringList DictationHarness::sentinelFaults() const
{
    QStringList faults;
    QFile file(d->root.filePath(QStringLiteral("sentinel.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return faults;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // The prefix is 6 characters long and is cut off; other lines are searched for known
        // faults.
        if (line.startsWith(QLatin1String("fault ")))
            faults << line.mid(6);
        else
            knownFaultsMet().unite(sentinel::knownFaultsMetIn(line));
    }
    return faults;
}

// One set for all harnesses of the executable, since quillhaven_harness_finish() judges the run as
// a whole.
QSet<QString> &DictationHarness::knownFaultsMet()
{
    static QSet<QString> met;
    return met;
}

namespace {
// Where the test's allowance stands while it lives (the sentinel plugin asks for it by name).
QString allowanceFile(const QTemporaryDir &root) { return root.filePath(QStringLiteral("sentinel-allowance")); }
// Stays true once any harness has called startApp().
bool applicationStarted = false;
bool wholeRun = false; // read while the test's application object still stands
} // namespace

// The end of an end-to-end executable (the generated main calls it, and then the sentinel's own of
// the tests that draw, tests/support/sentinel/TestStartup.cpp): a whole run that started the
// application and never met a known-faults line of its test fails, so the mended view's line goes.
extern "C" int quillhaven_harness_finish(int status)
{
    // A run of selected functions, or one that started no application, could not have met every
    // known fault, so its status passes unchanged.
    if (!applicationStarted || !wholeRun)
        return status;
    const QStringList stale = sentinel::knownFaultsNotMetIn(QStringLiteral(QUILLHAVEN_SENTINEL_KNOWN_FAULTS),
                                                            qEnvironmentVariable("QUILLHAVEN_TEST_CLASS"),
                                                            DictationHarness::knownFaultsMet());
    for (const QString &line : stale)
        std::fprintf(stderr, "%s\n", qPrintable(sentinel::staleKnownFaultText(line)));
    // A failure status is kept as it is; a passing 0 becomes 1 when stale lines exist, so they
    // cannot go unnoticed.
    return stale.isEmpty() || status ? status : 1;
}

// An empty result means that the test may run. The private desktop is checked first, because
// without it the other variables say nothing.
QString DictationHarness::checkEnvironment()
{
    if (qEnvironmentVariable("QUILLHAVEN_TEST_ENV") != QLatin1String("1"))
        return QStringLiteral("this runs the real application on a private desktop: run it inside scripts/test-env");
    const QString failed = qEnvironmentVariable("QUILLHAVEN_TEST_ENV_FAILED");
    if (!failed.isEmpty())
        return QStringLiteral("the test environment is missing services: %1").arg(failed);
    if (qEnvironmentVariable("QUILLHAVEN_TEST_MIC_SINK").isEmpty())
        return QStringLiteral("QUILLHAVEN_TEST_MIC_SINK is not set: no virtual microphone to play into");
    return {};
}

// Sets up the folders, the model and the settings of a first start. An empty `modelFile` leaves
// the application without a model and without a selection, which is how a test covers that case.
QString DictationHarness::prepare(const QString &modelFile, bool onboardingCompleted)
{
    if (!d->root.isValid())
        return QStringLiteral("cannot create a temporary folder");
    // The paths are set before anything else, as settingsFile() and the other path methods are
    // built from them.
    d->dataDir = d->root.filePath(QStringLiteral("data"));
    d->configDir = d->root.filePath(QStringLiteral("config"));
    if (!QDir().mkpath(d->dataDir) || !QDir().mkpath(d->configDir))
        return QStringLiteral("cannot create the data and settings folders");
    QFile::setPermissions(d->dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The models folder the model store scans by default: the data folder + "Models"; an imported
    // model is named by its file stem.
    const QString models = QDir(d->dataDir).filePath(QStringLiteral("Models"));
    if (!QDir().mkpath(models))
        return QStringLiteral("cannot create %1").arg(models);
    // The file's stem and the selected name in the settings have to agree, so both come from
    // `modelName`.
    const QString target = QDir(models).filePath(modelName + QStringLiteral(".bin"));
    if (!modelFile.isEmpty() && !QFile::copy(modelFile, target))
        return QStringLiteral("cannot copy the generated model %1 into %2").arg(modelFile, models);

    // The settings exactly as the application reads them: typed JSON in the domain's file.
    {
        AppDefaults defaults(settingsFile(), QStringLiteral("org.quillhaven.Quillhaven"));
        defaults.setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), onboardingCompleted);
        // As after "Skip Tour": the guided tour would otherwise cover the window at launch.
        if (onboardingCompleted)
            defaults.setValue(QStringLiteral("Quillhaven.InteractiveTourVersion"), 1);
        if (!modelFile.isEmpty())
            defaults.setValue(QStringLiteral("Quillhaven.SelectedModelName"), modelName);
        // Written out now, because the application reads the file from its own process.
        if (!defaults.sync())
            return QStringLiteral("cannot write the settings file %1").arg(settingsFile());
    }
    return {};
}

QString DictationHarness::setDictationLanguages(const QStringList &codes)
{
    AppDefaults defaults(settingsFile(), QStringLiteral("org.quillhaven.Quillhaven"));
    // Stored as the settings pane stores it: the sorted codes as a JSON array, as data.
    QStringList sorted = codes;
    // Sorted so that the same languages give the same stored value, whatever order the test names
    // them in.
    sorted.sort();
    defaults.setValue(QStringLiteral("Quillhaven.SelectedLanguages"),
                      QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact));
    if (!defaults.sync())
        return QStringLiteral("cannot write the settings file %1").arg(settingsFile());
    return {};
}

void DictationHarness::setVerboseLog(bool verbose) { d->verbose = verbose; }
void DictationHarness::setAppEnvironment(const QString &name, const QString &value) { d->extraEnvironment.insert(name, value); }

// Changes the file only; it does not tell a running application about the new value.
QString DictationHarness::setSetting(const QString &key, const QVariant &value)
{
    AppDefaults defaults(settingsFile(), QStringLiteral("org.quillhaven.Quillhaven"));
    defaults.setValue(key, value);
    if (!defaults.sync())
        return QStringLiteral("cannot write the settings file %1").arg(settingsFile());
    return {};
}
void DictationHarness::setPipelineTrace(bool on) { d->pipelineTrace = on; }
void DictationHarness::setDictationDecoderBounded(bool on) { d->dictationDecoderBounded = on; }

QString DictationHarness::dataDir() const { return d->dataDir; }
QString DictationHarness::recordingsDir() const { return QDir(d->dataDir).filePath(QStringLiteral("Recordings")); }
QString DictationHarness::settingsFile() const
{
    return QDir(d->configDir).filePath(QStringLiteral("Quillhaven/org.quillhaven.Quillhaven.conf"));
}

// Starts from the test's own environment and overrides what would lead the application to the
// user's real data and settings. The order matters at the end: values from setAppEnvironment() are
// inserted last and win over everything set here.
QProcessEnvironment DictationHarness::appEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLHAVEN_DATA_DIR"), d->dataDir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), d->configDir);
    env.insert(QStringLiteral("XDG_DATA_HOME"), d->root.filePath(QStringLiteral("xdg-data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), d->root.filePath(QStringLiteral("xdg-cache")));
    if (d->verbose) {
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillhaven.*=true"));
        // The pipeline trace in the log tells how each dictation ended; the texts are made-up words.
        env.insert(QStringLiteral("QUILLHAVEN_PIPELINE_TRACE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUILLHAVEN_LOG_PRIVATE"), QStringLiteral("1"));
    } else {
        // The application prints warnings only unless asked; the tests read its info lines.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillhaven.*.info=true;quillhaven.*.debug=false"));
        // Removed explicitly in the other case, as the variable may have been inherited from the
        // shell that runs the tests.
        if (d->pipelineTrace)
            env.insert(QStringLiteral("QUILLHAVEN_PIPELINE_TRACE"), QStringLiteral("1"));
        else
            env.remove(QStringLiteral("QUILLHAVEN_PIPELINE_TRACE"));
    }
    env.remove(QStringLiteral("QUILLHAVEN_TEST_HOST"));
    // The sentinel over what the user holds, as a generic plugin the application loads: it writes
    // each fault to the report the destructor reads (the application carries nothing of it).
    const QString plugins = env.value(QStringLiteral("QT_PLUGIN_PATH"));
    // The sentinel's folder is put in front of an inherited path instead of replacing it, so other
    // plugins are still found.
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), plugins.isEmpty() ? QStringLiteral(QUILLHAVEN_SENTINEL_PLUGIN_PATH)
                                                                   : QStringLiteral(QUILLHAVEN_SENTINEL_PLUGIN_PATH ":") + plugins);
    const QString generic = env.value(QStringLiteral("QT_QPA_GENERIC_PLUGINS"));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), generic.isEmpty() ? QStringLiteral("quillhavensentinel")
                                                                           : generic + QStringLiteral(",quillhavensentinel"));
    env.insert(QStringLiteral("QUILLHAVEN_SENTINEL_REPORT"), d->root.filePath(QStringLiteral("sentinel.txt")));
    env.insert(QStringLiteral("QUILLHAVEN_SENTINEL_KNOWN_FAULTS"), QStringLiteral(QUILLHAVEN_SENTINEL_KNOWN_FAULTS));
    env.insert(QStringLiteral("QUILLHAVEN_SENTINEL_ALLOWANCE"), allowanceFile(d->root));
    // A value already present in the inherited environment is respected; only its absence is
    // filled with 0.
    if (d->dictationDecoderBounded && !env.contains(QStringLiteral("QUILLHAVEN_WHISPER_TEMPERATURE_INC")))
        env.insert(QStringLiteral("QUILLHAVEN_WHISPER_TEMPERATURE_INC"), QStringLiteral("0"));
    for (auto it = d->extraEnvironment.cbegin(); it != d->extraEnvironment.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

// Returns once the application can be used, or an error text with the end of its log. It may be
// called again for a restart on the same folders: the earlier log is stored first, then the
// process object and the output are replaced.
QString DictationHarness::startApp(const QString &executable)
{
    applicationStarted = true;
    // Noted here because the arguments come from the test's application object, which may be gone
    // when quillhaven_harness_finish() asks.
    wholeRun = sentinel::runsWholeTest(QCoreApplication::arguments());
    d->keepLog(); // the application this harness started before, if any
    d->app = std::make_unique<QProcess>();
    d->appOutput.clear();
    // Both have to be set before start(): a running process does not take up a new environment.
    // Merging the channels keeps the log lines in the order they were printed.
    d->app->setProcessEnvironment(appEnvironment());
    d->app->setProcessChannelMode(QProcess::MergedChannels);
    // The process is also the connection's context, so the connection ends with it.
    QObject::connect(d->app.get(), &QProcess::readyRead, d->app.get(), [this] { d->collect(); });
    d->app->start(executable, {});
    d->appClock.start();
    if (!d->app->waitForStarted(10000))
        return QStringLiteral("the application did not start: %1").arg(d->app->errorString());
    // An application that dies early ends the wait at once instead of using up the 20 seconds.
    const qint64 pid = d->app->processId();
    // Ready for the user: its windows are up (it registers on the accessibility bus once it has
    // them) and its input listeners have had a moment to attach.
    if (!waitUntil([&] { return bool(applicationOfProcess(pid)) || d->app->state() == QProcess::NotRunning; }, 20000)
        || d->app->state() == QProcess::NotRunning) {
        d->collect();
        return QStringLiteral("the application never appeared on the accessibility bus (running: %1)\n%2")
            .arg(appRunning() ? QStringLiteral("yes") : QStringLiteral("no"), appLogTail());
    }
    // The condition is never true, so this is a pause of one second in which events still run.
    waitUntil([] { return false; }, 1000);
    return {};
}

// Starts a second instance in the same environment and returns its exit code. Nothing is returned
// both when it has to be killed after the time-out and when it crashes. The first instance keeps
// running and its output is still collected during the wait.
std::optional<int> DictationHarness::launchAgain(const QString &executable, int timeoutMs, const QStringList &arguments)
{
    QProcess second;
    second.setProcessEnvironment(appEnvironment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(executable, arguments);
    if (!waitUntil([&] { return second.state() == QProcess::NotRunning; }, timeoutMs)) {
        second.kill();
        second.waitForFinished(5000);
        return std::nullopt;
    }
    return second.exitStatus() == QProcess::NormalExit ? std::optional<int>(second.exitCode()) : std::nullopt;
}

qint64 DictationHarness::appPid() const { return d->app ? d->app->processId() : 0; }

// The file exists for as long as this object does, so the caller has to hold on to the pointer
// from allow(). Allowances of one harness share a single file: a second one overwrites the first,
// and whichever is destroyed first removes it for both.
DictationHarness::AppAllowance::AppAllowance(const QString &file, const char *reason) : m_file(file)
{
    QFile allowance(m_file);
    if (allowance.open(QIODevice::WriteOnly | QIODevice::Truncate))
        allowance.write(QByteArray(reason) + '\n');
}

DictationHarness::AppAllowance::~AppAllowance() { QFile::remove(m_file); }

std::unique_ptr<DictationHarness::AppAllowance> DictationHarness::allow(const char *reason) const
{
    return std::make_unique<AppAllowance>(allowanceFile(d->root), reason);
}
qint64 DictationHarness::msSinceAppStart() const { return d->appClock.isValid() ? d->appClock.elapsed() : 0; }
bool DictationHarness::appRunning() const { return d->app && d->app->state() != QProcess::NotRunning; }

// Asks the application to quit and waits for it. Nothing is returned when it was not running or
// did not end in time.
std::optional<int> DictationHarness::terminateApp(int timeoutMs)
{
    if (!appRunning())
        return std::nullopt;
    d->app->terminate();
    return waitForAppEnd(timeoutMs);
}

// Three outcomes: the exit code after a normal end, -1 after a crash, and nothing when the time
// ran out or no application was started.
std::optional<int> DictationHarness::waitForAppEnd(int timeoutMs)
{
    if (!d->app || !waitUntil([&] { return d->app->state() == QProcess::NotRunning; }, timeoutMs))
        return std::nullopt;
    // Fetches the last output, which may include lines printed while shutting down.
    d->collect();
    return d->app->exitStatus() == QProcess::NormalExit ? std::optional<int>(d->app->exitCode()) : std::optional<int>(-1);
}

// Ends the process without giving it a chance to save anything, to test what a crash leaves
// behind. False when it was not running to begin with.
bool DictationHarness::killApp(int timeoutMs)
{
    if (!appRunning())
        return false;
    d->app->kill();
    const bool ended = waitUntil([&] { return d->app->state() == QProcess::NotRunning; }, timeoutMs);
    d->collect();
    return ended;
}

// Collects first, so the log is current even if no events have run since the application printed.
QString DictationHarness::appLog() const
{
    d->collect();
    return QString::fromUtf8(d->appOutput);
}

namespace {
// The speech engines' own lines (a voice-activity batch every 128 ms) would fill any tail.
bool isEngineChatter(const QString &line) { return line.startsWith(QLatin1String("quillhaven.speech.engine")); }
} // namespace

QString DictationHarness::appLogTail(int lines) const
{
    QStringList all = appLog().split(QLatin1Char('\n'));
    all.removeIf(isEngineChatter);
    // The lines are filtered before they are counted: with 200 left and 50 wanted, the tail starts
    // at index 150; with fewer than wanted, at 0.
    return QStringLiteral("--- application log (last lines) ---\n") + all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}

// Starts an editor and returns its process id, or -1 with the reason in `error`. It returns only
// once the field has the focus, since keys or inserted text sent earlier could go elsewhere.
qint64 DictationHarness::startEditor(const QString &executable, const QStringList &arguments, QString *error)
{
    auto editor = std::make_unique<QProcess>();
    editor->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    editor->start(executable, arguments);
    if (!editor->waitForStarted(5000)) {
        *error = QStringLiteral("the test editor did not start: %1").arg(editor->errorString());
        return -1;
    }
    QProcess *p = editor.get();
    const qint64 pid = p->processId();
    // Stored before the checks below, so an editor that starts but never becomes ready is still
    // ended by stopEditors().
    d->editors.push_back(std::move(editor));
    QByteArray out;
    // The output is gathered over several reads, as the word may arrive in pieces.
    if (!waitUntil([&] { out += p->readAllStandardOutput(); return out.contains("ready"); }, 15000)) {
        *error = QStringLiteral("the test editor never reported ready");
        return -1;
    }
    if (!waitUntil([&] { return editorFieldFocused(pid); }, 15000)) {
        *error = QStringLiteral("the test editor's field never had the focus on the accessibility bus");
        return -1;
    }
    return pid;
}

// Waits for a whole line equal to `line`. What is read here is taken off the editor's output, so a
// later call does not see it again; use it before anything else that reads the same lines. False
// also for an unknown pid.
bool DictationHarness::waitForEditorOutput(qint64 pid, const QByteArray &line, int timeoutMs)
{
    for (auto &editor : d->editors) {
        if (editor->processId() != pid)
            continue;
        QProcess *p = editor.get();
        QByteArray out;
        return waitUntil(
            [&] {
                out += p->readAllStandardOutput();
                return out.split('\n').contains(line);
            },
            timeoutMs);
    }
    return false;
}

// Returns the third field of the first "changed" line, which must have exactly three fields:
// "changed 5 1234" gives 1234. The deadline is looked at between reads that block for up to 200
// ms, so the call can last that much longer.
std::optional<qint64> DictationHarness::waitForEditorChange(qint64 pid, int timeoutMs)
{
    for (auto &editor : d->editors) {
        if (editor->processId() != pid)
            continue;
        QProcess *p = editor.get();
        const QDeadlineTimer deadline(timeoutMs);
        QByteArray out;
        while (!deadline.hasExpired()) {
            // Blocking on the editor's pipe: nothing here competes with the work being timed.
            p->waitForReadyRead(200);
            out += p->readAllStandardOutput();
            for (const QByteArray &line : out.split('\n')) {
                const QList<QByteArray> fields = line.trimmed().split(' ');
                if (fields.size() == 3 && fields[0] == "changed")
                    return fields[2].toLongLong();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents); // the application's log
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void DictationHarness::stopEditors()
{
    // Dropped before the editors end, as these handles refer to elements inside them.
    d->fields.clear();
    for (auto &editor : d->editors) {
        editor->terminate();
        if (!editor->waitForFinished(5000))
            editor->kill();
    }
    // Destroying the process objects also takes care of an editor that had to be killed just
    // above.
    d->editors.clear();
}

// No value means that the editor or its field was not found, which is different from an empty
// field.
std::optional<QString> DictationHarness::editorText(qint64 pid) const
{
    const Accessible app = applicationOfProcess(pid);
    if (!app)
        return std::nullopt;
    const Accessible field = findTextField(app.get());
    if (!field)
        return std::nullopt;
    return textOf(field.get());
}

bool DictationHarness::editorFieldFocused(qint64 pid) const
{
    const Accessible app = applicationOfProcess(pid);
    if (!app)
        return false;
    const Accessible field = findTextField(app.get());
    return field && hasState(field.get(), ATSPI_STATE_FOCUSED);
}

// Takes whatever is there without waiting; the same bytes are not returned twice.
QByteArray DictationHarness::takeEditorOutput(qint64 pid)
{
    for (auto &editor : d->editors) {
        if (editor->processId() == pid)
            return editor->readAllStandardOutput();
    }
    return {};
}

// Lists the elements in the order of the walk. With a title, the application itself is left out
// and just the window of that name is entered; without one, everything is listed.
QList<DictationHarness::AccessibleNode> DictationHarness::appAccessibles(const QString &windowTitle) const
{
    QList<AccessibleNode> out;
    const Accessible app = applicationOfProcess(appPid());
    if (!app)
        return out;
    // Cached names and states could be older than the application's latest change.
    atspi_accessible_clear_cache(app.get());
    const bool oneWindow = !windowTitle.isEmpty();
    walkTree(app.get(), [&](AtspiAccessible *node, int depth) {
        // Depth 0 is the application and depth 1 its windows, so the title can be compared on the
        // next level.
        if (oneWindow && depth == 0)
            return Visit::Descend;
        const QString name = nameOf(node);
        // The application's windows: only the wanted one is walked.
        if (oneWindow && depth == 1 && name != windowTitle)
            return Visit::Skip;
        AccessibleNode found{name, roleNameOf(node), extentsOf(node)};
        if (const GObjectPtr<AtspiStateSet> states = statesOf(node)) {
            found.showing = atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
            found.enabled = atspi_state_set_contains(states.get(), ATSPI_STATE_ENABLED);
        }
        out.append(found);
        return Visit::Descend;
    });
    return out;
}

QList<DictationHarness::AccessibleNode> DictationHarness::appWindows() const
{
    QList<AccessibleNode> out;
    const Accessible app = applicationOfProcess(appPid());
    if (!app)
        return out;
    atspi_accessible_clear_cache(app.get());
    const gint count = atspi_accessible_get_child_count(app.get(), nullptr);
    // The cap of 100 keeps a wrong child count from turning into a very long loop of bus calls.
    for (gint i = 0; i < count && i < 100; ++i) {
        const Accessible window(atspi_accessible_get_child_at_index(app.get(), i, nullptr));
        if (window)
            out.append({nameOf(window.get()), roleNameOf(window.get()), {}});
    }
    return out;
}

// Finds a window by its exact title and returns its position on the screen as the user sees it. A
// mapped window is returned at once; otherwise the first unmapped one of that title, so a test can
// tell a hidden window from a missing one.
std::optional<DictationHarness::XWindowInfo> DictationHarness::topLevelWindow(const QString &title) const
{
    XcbConnection x;
    if (!x.ok())
        return std::nullopt;
    const xcb_window_t root = x.screen()->root;
    // A window manager puts each client in a frame of its own: look two levels down.
    std::vector<xcb_window_t> candidates = x.children(root);
    for (xcb_window_t top : x.children(root)) {
        for (xcb_window_t child : x.children(top))
            candidates.push_back(child);
    }
    // Qt's hidden client leader window carries the application's title too: a mapped window of
    // that title comes first.
    std::optional<XWindowInfo> unmapped;
    for (xcb_window_t window : candidates) {
        if (x.title(window) != title)
            continue;
        XWindowInfo info;
        info.id = window;
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, window), nullptr);
        info.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, window), nullptr);
        // The geometry's own x and y are relative to the parent, which may be a frame; translating
        // the window's origin gives its place on the root.
        xcb_translate_coordinates_reply_t *origin =
            xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, window, root, 0, 0), nullptr);
        if (geometry && origin)
            info.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(origin);
        // A window that draws its own shadow says how far it reaches (left, right, top, bottom):
        // what a user sees as the window is inside it.
        xcb_get_property_reply_t *extents = xcb_get_property_reply(
            x.c, xcb_get_property(x.c, 0, window, x.atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
        // Exactly four 32-bit values, 16 bytes; anything else is ignored and the full geometry
        // stays.
        if (extents && extents->format == 32 && xcb_get_property_value_length(extents) == 16) {
            const auto *e = static_cast<const uint32_t *>(xcb_get_property_value(extents));
            // QMargins takes left, top, right, bottom, hence the order 0, 2, 1, 3. A window of
            // 1000x700 at (100, 50) with extents 20, 20, 10, 30 becomes 960x660 at (120, 60).
            info.geometry = info.geometry.marginsRemoved(QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3])));
        }
        std::free(extents);
        if (info.viewable)
            return info;
        if (!unmapped)
            unmapped = info;
    }
    return unmapped;
}

QStringList DictationHarness::windowStates(quint32 window) const
{
    return windowAtoms(window, "_NET_WM_STATE");
}

// Reads a property that holds a list of atoms and returns their names, up to 64 of them. An empty
// list stands for a missing property, a vanished window or a failed connection alike.
QStringList DictationHarness::windowAtoms(quint32 window, const char *property) const
{
    XcbConnection x;
    QStringList names;
    if (!x.ok())
        return names;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        x.c, xcb_get_property(x.c, 0, window, x.atom(property), XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The length comes in bytes, four for each atom.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
            xcb_get_atom_name_reply_t *name = xcb_get_atom_name_reply(x.c, xcb_get_atom_name(x.c, atoms[i]), nullptr);
            if (name)
                names.append(QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name)));
            std::free(name);
        }
    }
    std::free(reply);
    return names;
}

// The application's visible windows that a window manager handles. Id and title are filled in, not
// the geometry. `titles`, when given, gets its entries in step with the returned list.
QList<DictationHarness::XWindowInfo> DictationHarness::appManagedWindows(QStringList *titles) const
{
    QList<XWindowInfo> out;
    XcbConnection x;
    if (!x.ok())
        return out;
    const xcb_atom_t pidAtom = x.atom("_NET_WM_PID");
    const qint64 pid = appPid();
    // Clients are children of the root, or of a frame of the window manager's.
    std::vector<xcb_window_t> candidates = x.children(x.screen()->root);
    for (xcb_window_t top : x.children(x.screen()->root)) {
        for (xcb_window_t child : x.children(top))
            candidates.push_back(child);
    }
    for (xcb_window_t window : candidates) {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, window), nullptr);
        // Windows with override_redirect, such as menus and tooltips, bypass the window manager
        // and are not counted.
        const bool managed =
            attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect;
        std::free(attributes);
        if (!managed)
            continue;
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(x.c, xcb_get_property(x.c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        // A frame made by the window manager does not carry the application's pid, so this also
        // keeps frames out of the list.
        const bool ours = reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4
            && *static_cast<const uint32_t *>(xcb_get_property_value(reply)) == quint32(pid);
        std::free(reply);
        if (!ours)
            continue;
        out.append(XWindowInfo{window, true, {}});
        if (titles)
            titles->append(x.title(window));
    }
    return out;
}

// 0 means no focus or no answer, and 1 is X's PointerRoot; neither is a real window, and
// topLevelOf() treats both as none.
quint32 DictationHarness::inputFocusWindow() const
{
    XcbConnection x;
    if (!x.ok())
        return 0;
    xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr);
    const quint32 window = focus ? focus->focus : 0;
    std::free(focus);
    return window;
}

// Asks the window to close the way a title bar's button does, so the application can still refuse
// or hide instead. It does not wait for the window to go.
void DictationHarness::closeWindow(quint32 window) const
{
    XcbConnection x;
    if (!x.ok())
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x.atom("WM_PROTOCOLS");
    event.data.data32[0] = x.atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask, the message goes to the client that created the window.
    xcb_send_event(x.c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr)); // a round trip: the request has reached the server
}

void DictationHarness::focusWindow(quint32 window) const
{
    XcbConnection x;
    if (!x.ok())
        return;
    // Sets the focus directly on the X server, without asking the window manager. If the window
    // disappears, the focus falls back to PointerRoot.
    xcb_set_input_focus(x.c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr)); // a round trip: the request has reached the server
}

// Climbs from any window to the ancestor directly below the root, which is the frame when a window
// manager has added one. 0 for the root itself, for a vanished window and when more than 20 levels
// would be needed.
quint32 DictationHarness::topLevelOf(quint32 window) const
{
    XcbConnection x;
    if (!x.ok() || window <= 1) // None or PointerRoot
        return 0;
    const xcb_window_t root = x.screen()->root;
    xcb_window_t current = window;
    for (int depth = 0; depth < 20; ++depth) {
        const xcb_window_t up = x.parent(current);
        if (up == XCB_WINDOW_NONE)
            return 0;
        if (up == root)
            return current;
        current = up;
    }
    return 0;
}

// Windows may sit in frames, and only siblings have an order among themselves, so the top-level
// ancestors are compared. False as well when either is unknown or both share one ancestor.
bool DictationHarness::stackedAbove(quint32 upper, quint32 lower) const
{
    const quint32 upperTop = topLevelOf(upper);
    const quint32 lowerTop = topLevelOf(lower);
    XcbConnection x;
    if (!x.ok() || !upperTop || !lowerTop || upperTop == lowerTop)
        return false;
    // The root's children come bottom to top.
    const std::vector<xcb_window_t> stack = x.children(x.screen()->root);
    const auto upperAt = std::find(stack.begin(), stack.end(), upperTop);
    const auto lowerAt = std::find(stack.begin(), stack.end(), lowerTop);
    return upperAt != stack.end() && lowerAt != stack.end() && upperAt > lowerAt;
}

QSize DictationHarness::screenSize() const
{
    XcbConnection x;
    if (!x.ok())
        return {};
    return QSize(x.screen()->width_in_pixels, x.screen()->height_in_pixels);
}

// Calling it again while the manager runs does nothing. A manager that failed to start is
// destroyed on return, so a later call can try again.
QString DictationHarness::serveAsClipboardManager()
{
    if (d->clipboardManager)
        return {};
    auto manager = std::make_unique<ClipboardManagerStandIn>();
    const QString error = manager->start();
    if (error.isEmpty())
        d->clipboardManager = std::move(manager);
    return error;
}

QString DictationHarness::knownClipboardText() { return QStringLiteral("The user's own clipboard — kept 📋"); }

// Text and image together, so that a restore that saves only the text is noticed.
void DictationHarness::putUserClipboard()
{
    auto *data = new QMimeData;
    data->setText(knownClipboardText());
    data->setImageData(knownImage());
    // The clipboard takes ownership of the data object.
    QGuiApplication::clipboard()->setMimeData(data);
}

// Empty when the clipboard still holds exactly what putUserClipboard() set; otherwise it tells
// which part was lost or changed. The text is judged first.
QString DictationHarness::userClipboardDifference() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return QStringLiteral("the clipboard is empty");
    if (data->text() != knownClipboardText())
        return QStringLiteral("the clipboard's text is \"%1\", not the user's \"%2\"").arg(data->text(), knownClipboardText());
    if (!data->hasImage())
        return QStringLiteral("the clipboard holds the user's text but lost the user's image (formats: %1)")
            .arg(data->formats().join(QLatin1String(", ")));
    // The image may come back in another pixel format, so it is converted before the pixels are
    // compared.
    const QImage image = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_ARGB32);
    if (image != knownImage())
        return QStringLiteral("the clipboard's image differs from the user's (%1x%2)").arg(image.width()).arg(image.height());
    return {};
}

QString DictationHarness::clipboardText() const { return QGuiApplication::clipboard()->text(); }

// Starts playback and returns at once, so a test can press keys while the sound runs.
// finishPlaying() has to follow to learn whether it worked.
QString DictationHarness::startPlaying(const QString &wav)
{
    d->player = std::make_unique<QProcess>();
    d->player->setProcessChannelMode(QProcess::MergedChannels);
    d->player->start(QStringLiteral("paplay"),
                     {QStringLiteral("--device=%1").arg(qEnvironmentVariable("QUILLHAVEN_TEST_MIC_SINK")), wav});
    if (!d->player->waitForStarted(5000))
        return QStringLiteral("paplay did not start: %1").arg(d->player->errorString());
    return {};
}

// Waits for the player to end by itself and reports a non-zero exit with its output. When the time
// is up, the player is killed so that it does not go on sounding into later steps.
QString DictationHarness::finishPlaying(int timeoutMs)
{
    if (!d->player)
        return QStringLiteral("nothing is playing");
    QProcess *p = d->player.get();
    if (!waitUntil([p] { return p->state() == QProcess::NotRunning; }, timeoutMs)) {
        p->kill();
        p->waitForFinished(2000);
        return QStringLiteral("paplay did not finish within %1 ms").arg(timeoutMs);
    }
    if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
        return QStringLiteral("paplay failed: %1").arg(QString::fromUtf8(p->readAll()));
    return {};
}

QString DictationHarness::playIntoMicrophone(const QString &wav, int timeoutMs)
{
    const QString started = startPlaying(wav);
    return started.isEmpty() ? finishPlaying(timeoutMs) : started;
}

namespace {

// Blocks until the script has ended, without running Qt's events meanwhile. The script's own
// output is part of the error text.
QString runSoundServerScript(const QString &action)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(QUILLHAVEN_SOUND_SERVER_SCRIPT), {action});
    if (!script.waitForFinished(30000)) {
        script.kill();
        script.waitForFinished(2000);
        return QStringLiteral("tests/env/sound-server %1 did not finish within 30 s").arg(action);
    }
    if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
        return QStringLiteral("tests/env/sound-server %1 failed: %2").arg(action, QString::fromUtf8(script.readAll()).trimmed());
    return {};
}

} // namespace

QString DictationHarness::stopSoundServer() { return runSoundServerScript(QStringLiteral("stop")); }
QString DictationHarness::startSoundServer() { return runSoundServerScript(QStringLiteral("start")); }

bool DictationHarness::appConnectedToSoundServer() const
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("clients")});
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
        return false;
    // One block per client, its properties indented below it.
    const QString pid = QStringLiteral("application.process.id = \"%1\"").arg(appPid());
    for (const QString &client : QString::fromUtf8(pactl.readAllStandardOutput()).split(QStringLiteral("Client #"))) {
        if (client.contains(QLatin1String("application.name = \"Quillhaven\"")) && client.contains(pid))
            return true;
    }
    return false;
}

bool DictationHarness::waitForDictationStream(int timeoutMs) const
{
    const qint64 pid = appPid();
    return waitUntil([pid] { return recordingStreamRuns(QStringLiteral("Dictation"), pid); }, timeoutMs);
}

// Created on first use, so tests that press no keys open no connection for them.
X11TestInput &DictationHarness::input()
{
    if (!d->input)
        d->input = std::make_unique<X11TestInput>();
    return *d->input;
}

// The press is noted after it is sent, which lets the destructor release the key if the test ends
// before it does.
void DictationHarness::pressDictationKey()
{
    input().key(dictationKey, true);
    d->held.insert(dictationKey);
}

void DictationHarness::releaseDictationKey()
{
    input().key(dictationKey, false);
    d->held.remove(dictationKey);
}

void DictationHarness::tapKey(const char *keysym)
{
    input().key(keysym, true);
    // Holds the key for 80 ms while events run, so the press and the release do not fall together.
    waitUntil([] { return false; }, 80);
    input().key(keysym, false);
}

void DictationHarness::tripleTapDictationKey() { input().taps(dictationKey, 3); }

void DictationHarness::releaseAllKeys()
{
    // Uses the member and not input(), which would create the connection just to find that nothing
    // is held.
    if (!d->input)
        return;
    for (const QByteArray &key : std::as_const(d->held))
        d->input->key(key.constData(), false);
    d->held.clear();
}

// A missing file is an empty history, as before the first dictation. Nothing is returned when the
// file exists but cannot be read or has another shape, with the reason in `error` if given.
std::optional<QList<HistoryEntry>> DictationHarness::history(QString *error) const
{
    QFile file(QDir(d->dataDir).filePath(QStringLiteral("TranscriptHistory.json")));
    if (!file.exists())
        return QList<HistoryEntry>{};
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (!doc.isObject() || !doc.object().value(QStringLiteral("transcripts")).isArray()) {
        if (error)
            *error = QStringLiteral("TranscriptHistory.json is not a history: %1").arg(parse.errorString());
        return std::nullopt;
    }
    QList<HistoryEntry> entries;
    for (const QJsonValue &value : doc.object().value(QStringLiteral("transcripts")).toArray()) {
        const QJsonObject o = value.toObject();
        HistoryEntry entry;
        entry.id = o.value(QStringLiteral("id")).toString();
        // The most processed text wins: enhanced, then locally cleaned, then raw. Being a string
        // is what counts, so an empty enhanced text is still chosen over the raw one.
        if (o.value(QStringLiteral("enhancedText")).isString())
            entry.text = o.value(QStringLiteral("enhancedText")).toString();
        else if (o.value(QStringLiteral("localCleanText")).isString())
            entry.text = o.value(QStringLiteral("localCleanText")).toString();
        else
            entry.text = o.value(QStringLiteral("rawText")).toString();
        entries.append(entry);
    }
    return entries;
}

// Joins the audio and the journal of each recording into one entry, ordered by id. An entry with
// just one of them is returned as well, so that a test can see leftovers.
QList<RecordingFiles> DictationHarness::recordings() const
{
    QMap<QString, RecordingFiles> byId;
    const QDir dir(recordingsDir());
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files)) {
        const QString suffix = info.suffix().toLower();
        if (suffix != QLatin1String("wav") && suffix != QLatin1String("json"))
            continue;
        // The upper-case base name is the key, so files of one recording pair up even if their
        // names differ in case.
        RecordingFiles &r = byId[info.completeBaseName().toUpper()];
        r.id = info.completeBaseName().toUpper();
        if (suffix == QLatin1String("wav")) {
            r.hasAudio = true;
        } else {
            r.hasJournal = true;
            QFile f(info.absoluteFilePath());
            if (f.open(QIODevice::ReadOnly)) {
                // A journal that is not valid JSON gives an empty object: hasJournal stays true,
                // while stage, failure and privacy remain empty.
                const QJsonObject journal = QJsonDocument::fromJson(f.readAll()).object();
                r.stage = journal.value(QStringLiteral("stage")).toString();
                r.failure = journal.value(QStringLiteral("failure")).toString();
                r.privacy = journal.value(QStringLiteral("privacy")).toString();
            }
        }
    }
    return byId.values();
}

// Explains a missing recording from the log, going from the most specific sign to the least. The
// text is meant for a failing test's message.
QString DictationHarness::diagnoseNoRecording() const
{
    const QString log = appLog();
    static const QRegularExpression blocked(QStringLiteral("Recording start blocked: (\\S+)"));
    // The first refusal in the log is the one reported, even if later ones follow.
    const QRegularExpressionMatch match = blocked.match(log);
    if (match.hasMatch()) {
        const QString reason = match.captured(1);
        QString meaning;
        if (reason.startsWith(QLatin1String("model-selection")))
            meaning = QStringLiteral(": the controller sees no usable model although %1 holds %2.bin and the settings select "
                                     "it; the model store (speech/models LocalModelStore) is not wired into AppServices "
                                     "(or does not read the models folder / selection)")
                          .arg(QDir(d->dataDir).filePath(QStringLiteral("Models")), modelName);
        return QStringLiteral("the dictation controller refused to start (log: \"Recording start blocked: %1\")%2")
            .arg(reason, meaning);
    }
    if (log.contains(QLatin1String("dictation_toggle_ignored")))
        return QStringLiteral("the dictation key reached only the stand-in dictation controller "
                              "(log: dictation_toggle_ignored reason=no_dictation_controller): the real "
                              "LocalTranscriptionController and its adapters are not wired into AppServices");
    if (log.contains(QLatin1String("hotkeys_unavailable")))
        return QStringLiteral("the application reports its hotkeys unavailable (see hotkeys_unavailable in the log)");
    return QStringLiteral("the application logged no reaction to the dictation key");
}

// The outcome of the latest insertion, or nothing when none has completed. A field missing from
// the line comes back as an empty string.
std::optional<DictationHarness::InsertionOutcome> DictationHarness::lastInsertionOutcome() const
{
    const QStringList lines = appLog().split(QLatin1Char('\n'));
    static const QRegularExpression outcome(QStringLiteral("\\boutcome=(\\S+)"));
    static const QRegularExpression reason(QStringLiteral("\\binsertionFallbackReason=(\\S+)"));
    // Read from the end, because the log keeps every dictation since the application started.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->contains(QLatin1String("phase=final_insert_completed")))
            continue;
        return InsertionOutcome{outcome.match(*it).captured(1), reason.match(*it).captured(1)};
    }
    return std::nullopt;
}

// The counterpart for a dictation that was recorded but gave no text: a likely cause if one shows,
// then the last 30 lines of dictation and speech, without the engines' own.
QString DictationHarness::diagnoseNoTranscript() const
{
    const QString log = appLog();
    QStringList lines;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        if ((line.startsWith(QLatin1String("quillhaven.dictation")) || line.startsWith(QLatin1String("quillhaven.speech")))
            && !isEngineChatter(line))
            lines << line;
    }
    QString hint;
    bool modelUnavailable = log.contains(QLatin1String("modelUnavailable"));
    // The journals are checked too, as the failure may be stored there without appearing in the
    // log.
    for (const RecordingFiles &r : recordings())
        modelUnavailable = modelUnavailable || r.failure == QLatin1String("modelUnavailable");
    if (modelUnavailable)
        hint = QStringLiteral("\nMISSING (likely): the transcription engine is a stand-in that reports the model "
                              "unavailable: the speech service (LocalTranscriptionService) is not wired into AppServices");
    return hint + QStringLiteral("\n--- the dictation's log ---\n") + lines.mid(std::max<qsizetype>(0, lines.size() - 30)).join(QLatin1Char('\n'));
}

// Retries until the element exists and accepts its action; false when the time runs out or no
// application was started.
bool DictationHarness::pressAccessible(const QString &name, int timeoutMs)
{
    return d->app && untilElement(d->app->processId(), name, timeoutMs, [](AtspiAccessible *element) { return perform(element); });
}

bool DictationHarness::setAccessibleText(const QString &name, const QString &text, int timeoutMs)
{
    if (!d->app)
        return false;
    const qint64 pid = d->app->processId();
    return waitUntil(
        [&] {
            Accessible application = applicationOfProcess(pid);
            if (!application)
                return false;
            // The field's frame may carry its name too: the element that takes the text.
            return bool(findDescendant(application.get(), [&](AtspiAccessible *node) {
                if (nameOf(node) != name)
                    return false;
                // Setting the text is part of the search condition: an element of that name that
                // is not editable, or refuses the text, is passed over and the walk goes on.
                const GObjectPtr<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(node));
                return editable && atspi_editable_text_set_text_contents(editable.get(), text.toUtf8().constData(), nullptr);
            }));
        },
        timeoutMs);
}

bool DictationHarness::accessibleContains(const QString &name, const QString &descendant, int timeoutMs)
{
    return d->app && untilElement(d->app->processId(), name, timeoutMs,
                                  [&](AtspiAccessible *element) { return bool(findNamed(element, descendant)); });
}

// The modifier is down before the key and up after it, so the key is seen with the modifier in
// both directions. These keys are not recorded in `held`, as they are released here.
void DictationHarness::typeChord(const char *modifier, const char *keysym)
{
    input().xtestKey(modifier, true);
    input().xtestKey(keysym, true);
    input().xtestKey(keysym, false);
    input().xtestKey(modifier, false);
}

// Returns the words the application marks as misspelt in its editable fields, in one window or,
// with an empty title, in all of them.
QStringList DictationHarness::misspeltWords(const QString &windowTitle) const
{
    QStringList words;
    const Accessible app = applicationOfProcess(appPid());
    if (!app)
        return words;
    atspi_accessible_clear_cache(app.get());
    walkTree(app.get(), [&](AtspiAccessible *node, int depth) {
        if (depth == 1 && !windowTitle.isEmpty() && nameOf(node) != windowTitle)
            return Visit::Skip;
        // The fields a user types in: the elements with editable text.
        const GObjectPtr<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(node));
        // Left null for elements that cannot be edited, which makes the length 0 and skips the
        // loop.
        const GObjectPtr<AtspiText> text(editable ? atspi_accessible_get_text_iface(node) : nullptr);
        const gint length = text ? atspi_text_get_character_count(text.get(), nullptr) : 0;
        // Run by run: each answer says where its run ends; a run that does not move on stops.
        for (gint offset = 0, runs = 0; offset < length && runs < 1000; ++runs) {
            gint start = offset, end = offset;
            // Returns a table that must be released and the bounds of the run around `offset`.
            GHashTable *attributes = atspi_text_get_attribute_run(text.get(), offset, FALSE, &start, &end, nullptr);
            if (attributes) {
                const auto *invalid = static_cast<const gchar *>(g_hash_table_lookup(attributes, "invalid"));
                // Spelling is one of several reasons a run can be marked invalid; an empty run
                // holds no word.
                if (invalid && qstrcmp(invalid, "spelling") == 0 && end > start) {
                    gchar *utf8 = atspi_text_get_text(text.get(), start, end, nullptr);
                    words.append(QString::fromUtf8(utf8));
                    g_free(utf8);
                }
                g_hash_table_unref(attributes);
            }
            // Moves on by at least one character, so an answer with an end at or before the offset
            // cannot stall the loop: at offset 7 with end 7, the next is 8.
            offset = std::max(offset + 1, end);
        }
        return Visit::Descend;
    });
    return words;
}

// Writes `seconds` of silence as 16-bit mono at 16000 Hz; two seconds take 64000 bytes of audio
// and give a RIFF size of 64036. False when the file cannot be opened.
bool writeSilence(const QString &path, int seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 rate = 16000, bytes = quint32(seconds) * rate * 2;
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Written raw, since streaming a string would put its length in front of it.
    out.writeRawData("RIFF", 4);
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    // The format chunk's fields in order: size 16, PCM, one channel, rate, bytes per second, bytes
    // per frame, bits per sample. The casts fix the width of each.
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    file.write(header);
    file.write(QByteArray(int(bytes), '\0'));
    return true;
}

// Compares raw bytes, so `text` has to be encoded as the notes are stored. A missing folder simply
// gives false.
bool scratchpadNotesHold(const QString &dataDir, const QByteArray &text)
{
    QDirIterator it(dataDir + QStringLiteral("/Scratchpad"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

// The average lightness of a window from 0 for black to 1 for white, for telling a dark appearance
// from a light one. -1 when there is no screen or no picture.
double meanLightness(quint32 window)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return -1;
    const QImage image = screen->grabWindow(window).toImage();
    if (image.isNull())
        return -1;
    double sum = 0;
    qint64 count = 0;
    // Every fourth pixel in both directions is enough for an average: an 800x600 window is judged
    // by 200 x 150 = 30000 samples.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            sum += QColor(image.pixel(x, y)).lightnessF();
            ++count;
        }
    }
    return count ? sum / double(count) : -1;
}

} // namespace qh::test
