#include "platform/atspi/AtspiAXClient.h"
#include "platform/atspi/AtspiElement.h"
#include "platform/atspi/AtspiReads.h"
#include "platform/atspi/AtspiThread.h"

#include "insertion/context/Destination.h"

#include <atspi/atspi.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcAtspi, "quillhaven.platform.atspi")

namespace qh {

namespace {

using atspi::Accessible;
using atspi::applicationOfProcess;
using atspi::applyTimeout;
using atspi::attribute;
using atspi::ensureInitialised;
using atspi::hasState;
using atspi::Ref;
using atspi::takeError;

// Runs `job` on the one thread that makes the process's libatspi calls, and waits for it.
template<typename Job>
auto onAtspiThread(Job &&job)
{
    return AtspiThread::instance().run(std::forward<Job>(job));
}

AtspiAccessible *accessibleOf(const AXElement &element)
{
    return atspiAccessibleOf(element);
}

AXElement wrap(AtspiAccessible *a)
{
    return wrapAtspiAccessible(a);
}

// Breadth-first search bounded in nodes, descending only into showing subtrees.
template<typename Predicate>
Accessible findInTree(AtspiAccessible *root, Predicate predicate, int maxNodes = 3000)
{
    std::deque<Accessible> queue;
    queue.emplace_back(static_cast<AtspiAccessible *>(g_object_ref(root)));
    for (int visited = 0; !queue.empty() && visited < maxNodes; ++visited) {
        Accessible node = std::move(queue.front());
        queue.pop_front();
        if (predicate(node.get()))
            return node;
        GError *error = nullptr;
        const gint count = atspi_accessible_get_child_count(node.get(), &error);
        if (error) {
            g_clear_error(&error);
            continue;
        }
        for (gint i = 0; i < count && i < 500; ++i) {
            AtspiAccessible *child = atspi_accessible_get_child_at_index(node.get(), i, nullptr);
            if (!child)
                continue;
            if (visited == 0 || hasState(child, ATSPI_STATE_SHOWING) || hasState(child, ATSPI_STATE_FOCUSED))
                queue.emplace_back(child);
            else
                g_object_unref(child);
        }
    }
    return {};
}

std::optional<QString> optionalString(gchar *s)
{
    if (!s)
        return std::nullopt;
    const QString out = QString::fromUtf8(s);
    g_free(s);
    return out;
}

void describeRole(AtspiAccessible *a, FocusedField &field)
{
    const AtspiRole role = atspi_accessible_get_role(a, nullptr);
    switch (role) {
    case ATSPI_ROLE_PASSWORD_TEXT:
        field.role = AXRole::TextField;
        field.subrole = AXRole::SecureTextField;
        break;
    case ATSPI_ROLE_ENTRY:
        // The browsers (and Electron) publish <textarea> as an entry too, in its multi-line state.
        field.role = hasState(a, ATSPI_STATE_MULTI_LINE) ? AXRole::TextArea : AXRole::TextField;
        break;
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_SECTION:
        field.role = hasState(a, ATSPI_STATE_SINGLE_LINE) ? AXRole::TextField : AXRole::TextArea;
        break;
    case ATSPI_ROLE_TERMINAL:
        field.role = AXRole::TextArea;
        break;
    case ATSPI_ROLE_COMBO_BOX:
        field.role = AXRole::ComboBox;
        break;
    case ATSPI_ROLE_DOCUMENT_WEB:
        field.role = AXRole::WebArea;
        break;
    default:
        field.role = optionalString(atspi_accessible_get_role_name(a, nullptr));
        break;
    }
    // Toolkits mark a search entry through the accessible's "search" object attribute or role name.
    if (role == ATSPI_ROLE_ENTRY && attribute(a, "text-input-type") == QStringLiteral("search"))
        field.subrole = AXRole::SearchField;
}

// 2 for a surrogate pair at `index`, else 1.
qsizetype unitsOfCharacterAt(const QString &text, qsizetype index)
{
    return index + 1 < text.size() && text.at(index).isHighSurrogate() && text.at(index + 1).isLowSurrogate() ? 2 : 1;
}

// The field's text near its selection, and the UTF-16 offsets the insertion code works in.
//
// AT-SPI counts characters (code points) where the insertion code counts UTF-16 units (Qt's
// bridge counts units itself). Only windows around the selection are fetched, each as many
// characters as the callers read units there, so they cover those reads whatever the plane of
// their characters: 1001 before the selection, the selection itself when it is at most 300
// characters, 202 after it. A character outside the Basic Plane counts two units inside a window
// and one everywhere else, so a document's length never decides what is fetched.
//
// Two reads of a field whose text and selection did not change give the same offsets. When the
// caret moves (a paste), characters that leave the window before it count one unit from then on:
// offsets before the caret then shift by the astral characters that left, which at worst cancels
// a paste's change of count and caret: the paste then reads as not seen, never as arrived. An edit
// far before the caret moves every later offset by the characters it adds or removes, as it does
// when the whole text is counted, and reads as a change; one that only swaps a character for one
// of another plane there goes unseen.
class TextWindows {
public:
    static constexpr qint64 kBefore = 1001;
    static constexpr qint64 kSelection = 300;
    static constexpr qint64 kAfter = 202;

    // Count, caret and selection in characters, and the windows' text. A password field's text
    // is never fetched: its offsets stay in characters.
    static std::optional<TextWindows> read(AtspiText *text, bool secure)
    {
        GError *gerror = nullptr;
        const gint chars = atspi_text_get_character_count(text, &gerror);
        const gint caret = gerror ? -1 : atspi_text_get_caret_offset(text, &gerror);
        if (gerror) {
            g_clear_error(&gerror);
            return std::nullopt;
        }
        if (chars < 0 || caret < 0)
            return std::nullopt;
        TextWindows w;
        w.m_count = chars;
        w.m_selectionStart = w.m_selectionEnd = caret;
        if (atspi_text_get_n_selections(text, nullptr) > 0) {
            if (AtspiRange *r = atspi_text_get_selection(text, 0, nullptr)) {
                if (r->start_offset >= 0 && r->end_offset > r->start_offset) {
                    w.m_selectionStart = r->start_offset;
                    w.m_selectionEnd = r->end_offset;
                }
                g_free(r);
            }
        }
        if (secure)
            return w;
        const qint64 s = std::min(w.m_selectionStart, w.m_count);
        const qint64 e = std::clamp(w.m_selectionEnd, s, w.m_count);
        const qint64 from = std::max<qint64>(s - kBefore, 0);
        const qint64 to = std::min(e + kAfter, w.m_count);
        std::vector<std::pair<qint64, qint64>> spans;
        if (e - s <= kSelection)
            spans = {{from, to}};
        else
            spans = {{from, s}, {e, to}};
        for (const auto &[start, end] : spans) {
            if (end <= start)
                continue;
            AXError error = 0;
            std::optional<QString> fetched = fetch(text, start, end, &error);
            if (!fetched)
                return std::nullopt;
            Window window{start, end, std::move(*fetched), false};
            // A window as long in units as asked for is either counted in units (Qt) or holds
            // no character outside the Basic Plane, where both counts agree.
            if (window.text.size() != end - start) {
                window.perCharacter = true;
                window.to = start + window.text.toUcs4().size();
            }
            w.m_windows.push_back(std::move(window));
        }
        return w;
    }

    TextMetrics metrics() const
    {
        const qint64 start = units(m_selectionStart);
        return TextMetrics{units(m_count), start, units(m_selectionEnd) - start};
    }

    // The text of a range of units: taken from the windows when they hold it, else fetched.
    // None where the range starts beyond the text or the fetch fails.
    std::optional<QString> slice(AtspiText *text, TextRange range) const
    {
        if (range.length < 1)
            return QString();
        if (range.location < 0)
            return std::nullopt;
        auto [first, firstSplit] = position(range.location);
        auto [last, lastSplit] = position(range.location + range.length);
        if (first > m_count)
            return std::nullopt;
        if (last >= m_count) {
            last = m_count;
            lastSplit = 0;
        }
        // A range that ends inside a character takes its first unit: the fetch holds the character.
        const qint64 end = std::min(last + (lastSplit > 0 ? 1 : 0), m_count);
        std::optional<QString> out = held(first, end);
        if (!out) {
            AXError error = 0;
            out = first < end ? fetch(text, first, end, &error) : QString();
        }
        if (!out)
            return std::nullopt;
        out->remove(0, std::min<qsizetype>(firstSplit, out->size()));
        if (lastSplit > 0 && !out->isEmpty())
            out->chop(1);
        return out;
    }

private:
    struct Window {
        qint64 from = 0;
        qint64 to = 0; // end, in characters
        QString text;
        bool perCharacter = false; // offsets count characters, and the text holds astral ones
    };

    static std::optional<QString> fetch(AtspiText *text, qint64 from, qint64 to, AXError *error)
    {
        GError *gerror = nullptr;
        gchar *utf8 = atspi_text_get_text(text, gint(from), gint(to), &gerror);
        if (gerror) {
            *error = takeError(gerror);
            g_free(utf8);
            return std::nullopt;
        }
        QString out = QString::fromUtf8(utf8 ? utf8 : "");
        g_free(utf8);
        return out;
    }

    // UTF-16 index in a window's text of its character (offset) `at`.
    static qsizetype indexIn(const Window &w, qint64 at)
    {
        if (!w.perCharacter)
            return qsizetype(at - w.from);
        qsizetype index = 0;
        for (qint64 c = w.from; c < at && index < w.text.size(); ++c)
            index += unitsOfCharacterAt(w.text, index);
        return index;
    }

    // Units before character offset `at`.
    qint64 units(qint64 at) const
    {
        qint64 extra = 0;
        for (const Window &w : m_windows) {
            if (at <= w.from)
                break;
            if (w.perCharacter)
                extra += indexIn(w, std::min(at, w.to)) - (std::min(at, w.to) - w.from);
        }
        return at + extra;
    }

    // The character at unit offset `u`, and how many of its units lie before `u` (1 inside a
    // surrogate pair, else 0).
    std::pair<qint64, qint64> position(qint64 u) const
    {
        qint64 extra = 0;
        for (const Window &w : m_windows) {
            if (u < w.from + extra)
                break;
            if (!w.perCharacter) {
                if (u < w.to + extra)
                    return {u - extra, 0};
                continue;
            }
            qint64 unit = w.from + extra;
            qsizetype index = 0;
            for (qint64 c = w.from; c < w.to; ++c) {
                const qint64 width = unitsOfCharacterAt(w.text, index);
                if (u < unit + width)
                    return {c, u - unit};
                unit += width;
                index += width;
            }
            extra = unit - w.to;
        }
        return {u - extra, 0};
    }

    // The characters [from, to) when one window holds them all.
    std::optional<QString> held(qint64 from, qint64 to) const
    {
        for (const Window &w : m_windows) {
            if (w.from <= from && to <= w.to) {
                const qsizetype a = indexIn(w, from);
                return w.text.mid(a, indexIn(w, to) - a);
            }
        }
        return std::nullopt;
    }

    qint64 m_count = 0;
    qint64 m_selectionStart = 0;
    qint64 m_selectionEnd = 0;
    std::vector<Window> m_windows;
};

// Count and selection in UTF-16 units, as TextWindows counts them.
std::optional<TextMetrics> metricsOf(AtspiText *text, bool secure)
{
    const auto windows = TextWindows::read(text, secure);
    if (!windows)
        return std::nullopt;
    return windows->metrics();
}

// The application of a process, found on the bus when it is read.
class AtspiApplicationRef final : public AXElementHandle {
public:
    explicit AtspiApplicationRef(qint32 pid) : pid(pid) {}
    bool equals(const AXElementHandle &other) const override
    {
        const auto *o = dynamic_cast<const AtspiApplicationRef *>(&other);
        return o && o->pid == pid;
    }
    std::size_t hash() const override { return qHash(pid) ^ 0x5bd1e995u; }
    qint32 pid;
};

// Maps a GError of a generic read; a vanished object is InvalidUIElement. Frees it.
AXError takeReadError(GError *&error)
{
    if (!error)
        return AXErrorCode::Success;
    const QByteArray message = error->message ? QByteArray(error->message) : QByteArray();
    // Qt answers "No such object path", other toolkits the bus's UnknownObject.
    if (message.contains("No such object path") || message.contains("UnknownObject") || message.contains("Unknown object")
        || message.contains("does not exist")
        || message.contains("no longer exists") || message.contains("UnknownMethod")) {
        g_clear_error(&error);
        return AXErrorCode::InvalidUIElement;
    }
    return takeError(error);
}

AXAttributeResult textResult(gchar *value, GError *&error)
{
    if (error)
        return AXAttributeResult::failure(takeReadError(error));
    const auto s = optionalString(value);
    if (!s || s->isEmpty())
        return AXAttributeResult::failure(AXErrorCode::NoValue);
    return AXAttributeResult::value(AXAttributeValue::ofString(*s));
}

QList<AXElement> childrenOf(AtspiAccessible *a, GError **error)
{
    QList<AXElement> out;
    const gint count = atspi_accessible_get_child_count(a, error);
    if (*error)
        return out;
    for (gint i = 0; i < count && i < 500; ++i)
        if (Accessible child{atspi_accessible_get_child_at_index(a, i, nullptr)})
            out << wrap(child.get());
    return out;
}

} // namespace

QString AtspiAXClient::roleName(int atspiRole)
{
    // The one table from AT-SPI roles to the accessibility vocabulary of the call observation
    // and the tab strip reader.
    switch (AtspiRole(atspiRole)) {
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
        return QStringLiteral("AXButton");
    case ATSPI_ROLE_RADIO_BUTTON:
        return QStringLiteral("AXRadioButton");
    case ATSPI_ROLE_HEADING:
        return QStringLiteral("AXHeading");
    case ATSPI_ROLE_PAGE_TAB:
        return QStringLiteral("AXTab");
    case ATSPI_ROLE_DIALOG:
        return QStringLiteral("AXWindow");
    case ATSPI_ROLE_APPLICATION:
        return QStringLiteral("AXApplication");
    case ATSPI_ROLE_TOOL_BAR:
        return QStringLiteral("AXToolbar");
    case ATSPI_ROLE_PROGRESS_BAR:
        return QStringLiteral("AXProgressIndicator");
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_DOCUMENT_TEXT:
        return QStringLiteral("AXTextArea");
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
        return QStringLiteral("AXList");
    case ATSPI_ROLE_TREE_TABLE:
        return QStringLiteral("AXTable");
    default:
        return atspi::commonRoleName(atspiRole).value_or(QStringLiteral("AXUnknown"));
    }
}

AtspiAXClient::AtspiAXClient(QString label) : m_label(std::move(label)) {}
AtspiAXClient::~AtspiAXClient() = default;

bool AtspiAXClient::isAvailable()
{
    // Once libatspi is connected its desktop is the registry's root, made without a call: the
    // answer needs no job, so a caller (the main thread, at each dictation's start) never waits
    // behind other clients' reads or an application that does not answer.
    if (const std::optional<bool> known = AtspiThread::instance().connected())
        return *known;
    return onAtspiThread([&]() -> bool {
        if (!ensureInitialised())
            return false;
        Accessible desktop(atspi_get_desktop(0));
        return bool(desktop);
    });
}

namespace {

// The application's process and name; none without a process.
std::optional<AtspiAXClient::ActiveApplication> describeApplication(AtspiAccessible *app)
{
    const auto pid = qint32(atspi_accessible_get_process_id(app, nullptr));
    if (pid <= 0)
        return std::nullopt;
    gchar *name = atspi_accessible_get_name(app, nullptr);
    AtspiAXClient::ActiveApplication described{pid, QString::fromUtf8(name ? name : "")};
    g_free(name);
    return described;
}

} // namespace

namespace {

// The applications the registry lists, with their processes, read afresh. This process's own
// entry is left out: its toolkit answers on the main thread, which is often the one waiting for a
// walk, so every read of it ran into the time-out. The registry lists and the bus daemon names
// the processes: neither is an application that may not answer.
QList<std::pair<AXElement, qint32>> listedApplications(double timeout)
{
    return onAtspiThread([&]() -> QList<std::pair<AXElement, qint32>> {
        QList<std::pair<AXElement, qint32>> out;
        if (!ensureInitialised())
            return out;
        applyTimeout(timeout);
        Accessible desktop(atspi_get_desktop(0));
        if (!desktop)
            return out;
        atspi_accessible_clear_cache(desktop.get());
        const auto ownPid = qint32(QCoreApplication::applicationPid());
        const gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
        for (gint i = 0; i < count; ++i) {
            Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
            if (!app)
                continue;
            const auto pid = qint32(atspi_accessible_get_process_id(app.get(), nullptr));
            if (pid > 0 && pid != ownPid)
                out.append({wrap(app.get()), pid});
        }
        return out;
    });
}

// What one application's step found: its description when one of its top-level windows is
// active; `silent` when it did not answer in time.
struct ActiveStep {
    std::optional<AtspiAXClient::ActiveApplication> active;
    bool silent = false;
};

// The application with its name when one of its top-level windows is active: one job of the
// AtspiThread, which that application alone can hold up.
ActiveStep activeIn(const AXElement &element, double timeout)
{
    return onAtspiThread([&]() -> ActiveStep {
        AtspiAccessible *app = accessibleOf(element);
        if (!app)
            return {};
        applyTimeout(timeout);
        atspi_accessible_clear_cache(app);
        // libatspi tells a call that ran out of time by its count alone (-1, no error): the
        // time it took tells it from an application that went.
        QElapsedTimer asked;
        asked.start();
        const gint windows = atspi_accessible_get_child_count(app, nullptr);
        if (windows < 0 && asked.elapsed() >= qint64(timeout * 900))
            return {std::nullopt, true};
        for (gint w = 0; w < windows; ++w) {
            Accessible window(atspi_accessible_get_child_at_index(app, w, nullptr));
            if (window && hasState(window.get(), ATSPI_STATE_ACTIVE))
                return {describeApplication(app), false};
        }
        return {};
    });
}

// Applications that let a walk's step run out of time (stopped, hung). The walks run every
// second while the pause looks: one such application would cost each of them its time-out and
// hold the AtspiThread, and every other client's read behind it, for that long. The walks pass
// it by for a pause that doubles while it stays silent; its first answer ends it.
class SilentApplications {
public:
    static SilentApplications &instance()
    {
        static SilentApplications silent;
        return silent;
    }

    bool passesBy(qint32 pid)
    {
        std::lock_guard lock(m_mutex);
        // The application last found in front is always asked: passed by while busy a moment,
        // a paused one would lose its pause.
        if (pid == m_front)
            return false;
        const auto it = m_silent.constFind(pid);
        return it != m_silent.constEnd() && !it->until.hasExpired();
    }

    void inFront(qint32 pid)
    {
        std::lock_guard lock(m_mutex);
        m_front = pid;
    }

    void tell(qint32 pid, bool silent)
    {
        std::lock_guard lock(m_mutex);
        if (!silent) {
            m_silent.remove(pid);
            return;
        }
        // An entry outlives its pause to keep its length; processes come and go all day.
        if (m_silent.size() >= 64) {
            for (auto it = m_silent.begin(); it != m_silent.end();)
                it = it->until.hasExpired() ? m_silent.erase(it) : std::next(it);
        }
        Entry &entry = m_silent[pid];
        entry.pause = entry.pause.count() == 0 ? kFirst : std::min(entry.pause * 2, kLongest);
        entry.until = QDeadlineTimer(entry.pause);
    }

private:
    static constexpr std::chrono::milliseconds kFirst{5000};
    static constexpr std::chrono::milliseconds kLongest{60000};
    struct Entry {
        QDeadlineTimer until;
        std::chrono::milliseconds pause{0};
    };
    std::mutex m_mutex;
    QHash<qint32, Entry> m_silent;
    qint32 m_front = 0;
};

} // namespace

std::optional<AtspiAXClient::ActiveApplication> AtspiAXClient::activeApplication(double timeout)
{
    // A bound on the whole walk besides each step's: several silent applications at once (a
    // session under load) end it with no answer, and the next walk passes them by.
    QDeadlineTimer walk(qint64(timeout * 1000 * kWalkSteps));
    SilentApplications &silent = SilentApplications::instance();
    for (const auto &[element, pid] : listedApplications(timeout)) {
        if (silent.passesBy(pid))
            continue;
        const double left = double(walk.remainingTime()) / 1000;
        if (left <= 0)
            break;
        const bool wholeStep = left >= timeout;
        const ActiveStep step = activeIn(element, std::min(timeout, left));
        // A step cut short by the walk's end tells nothing of the application's silence.
        if (wholeStep || !step.silent)
            silent.tell(pid, step.silent);
        if (step.active) {
            silent.inFront(pid);
            return step.active;
        }
    }
    return std::nullopt;
}

std::optional<AtspiAXClient::ActiveApplication> AtspiAXClient::activeApplicationOf(qint32 pid, double timeout)
{
    if (pid <= 0)
        return std::nullopt;
    // The application a paste goes to is asked even while the walks pass it by.
    for (const auto &[element, listedPid] : listedApplications(timeout)) {
        if (listedPid == pid)
            return activeIn(element, timeout).active;
    }
    return std::nullopt;
}

QList<AtspiAXClient::ActiveApplication>
AtspiAXClient::applicationsWithWindows(const std::function<std::optional<double>()> &nextTimeout)
{
    QList<ActiveApplication> applications;
    const std::optional<double> first = nextTimeout();
    if (!first)
        return applications;
    const QList<std::pair<AXElement, qint32>> listed = listedApplications(*first);
    for (const auto &entry : listed) {
        const AXElement &element = entry.first;
        const qint32 pid = entry.second;
        const std::optional<double> timeout = nextTimeout();
        if (!timeout)
            break;
        const std::optional<ActiveApplication> described = onAtspiThread([&]() -> std::optional<ActiveApplication> {
            AtspiAccessible *app = accessibleOf(element);
            if (!app)
                return std::nullopt;
            applyTimeout(*timeout);
            atspi_accessible_clear_cache(app);
            if (atspi_accessible_get_child_count(app, nullptr) <= 0)
                return std::nullopt;
            gchar *name = atspi_accessible_get_name(app, nullptr);
            ActiveApplication found{pid, QString::fromUtf8(name ? name : "")};
            g_free(name);
            return found;
        });
        if (described)
            applications << *described;
    }
    return applications;
}

FocusRead AtspiAXClient::readFocus(qint32 pid, double timeout)
{
    return read(pid, timeout, true);
}

FocusRead AtspiAXClient::focusedField(qint32 pid, double timeout)
{
    return read(pid, timeout, false);
}

FocusRead AtspiAXClient::read(qint32 pid, double timeout, bool full)
{
    return onAtspiThread([&]() -> FocusRead {
        if (!ensureInitialised())
            return FocusRead::unavailable(AXErrorCode::APIDisabled);
        applyTimeout(timeout);
        AXError error = AXErrorCode::Success;
        Accessible app = applicationOfProcess(pid, &error);
        if (!app)
            return FocusRead::unavailable(error);
        Accessible focused = findInTree(app.get(), [](AtspiAccessible *a) { return hasState(a, ATSPI_STATE_FOCUSED); });
        if (!focused)
            return FocusRead::unavailable(AXErrorCode::NoValue);

        FocusedField field;
        field.element = wrap(focused.get());
        describeRole(focused.get(), field);
        field.identifier = optionalString(atspi_accessible_get_accessible_id(focused.get(), nullptr));
        if (field.identifier && field.identifier->isEmpty())
            field.identifier.reset();
        field.domIdentifier = attribute(focused.get(), "id");

        Ref<AtspiText> text(atspi_accessible_get_text_iface(focused.get()));
        if (!full) {
            if (text) {
                if (const auto m = metricsOf(text.get(), field.subrole == AXRole::SecureTextField))
                    field.characterCount = m->characterCount;
            }
            return FocusRead::focused(field);
        }

        field.placeholder = attribute(focused.get(), "placeholder-text");
        // What tells a browser's address bar from a page's fields.
        field.toolkitClass = attribute(focused.get(), "class");
        field.inToolbar = atspi::inApplicationToolbar(atspi::ancestorRoles(focused.get(), 8));
        // A field's label (a web field's aria-label, a toolkit's label for it) is its accessible
        // name; the AT-SPI description is its longer help text, the label only where it has no name.
        for (gchar *label : {atspi_accessible_get_name(focused.get(), nullptr),
                             atspi_accessible_get_description(focused.get(), nullptr)}) {
            std::optional<QString> text = optionalString(label);
            if (!field.fieldDescription && text && !text->isEmpty())
                field.fieldDescription = std::move(text);
        }
        if (atspi_accessible_get_role(focused.get(), nullptr) == ATSPI_ROLE_TERMINAL && !field.fieldDescription)
            field.fieldDescription = QStringLiteral("terminal");

        if (text)
            field.metrics = metricsOf(text.get(), field.subrole == AXRole::SecureTextField);

        if (Ref<AtspiComponent> component{atspi_accessible_get_component_iface(focused.get())}) {
            if (AtspiRect *r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                if (r->width > 0 && r->height > 0)
                    field.frame = QRect(r->x, r->y, r->width, r->height);
                g_free(r);
            }
        }
        return FocusRead::focused(field);
    });
}

CaretTexts AtspiAXClient::string(const FocusedField &field, TextRange before, std::optional<TextRange> selection,
                                 TextRange after, double timeout)
{
    CaretTexts out;
    if (!isTextRole(field.role) || field.subrole == AXRole::SecureTextField)
        return out;
    return onAtspiThread([&]() -> CaretTexts {
        AtspiAccessible *a = accessibleOf(field.element);
        if (!a || !ensureInitialised())
            return out;
        applyTimeout(timeout);
        Ref<AtspiText> text(atspi_accessible_get_text_iface(a));
        if (!text)
            return out;
        const auto windows = TextWindows::read(text.get(), false);
        if (!windows)
            return out;
        auto slice = [&](TextRange r) { return windows->slice(text.get(), r); };
        out.before = slice(before);
        if (selection)
            out.selection = slice(*selection);
        out.after = slice(after);
        return out;
    });
}

std::optional<QString> AtspiAXClient::string(const FocusedField &field, TextRange range, double timeout)
{
    if (!isTextRole(field.role) || range.location < 0 || range.length < 1 || range.length > 4000)
        return std::nullopt;
    return string(field, range, std::nullopt, TextRange{}, timeout).before;
}

std::optional<TextMetrics> AtspiAXClient::readMetrics(const AXElement &element, double timeout)
{
    return onAtspiThread([&]() -> std::optional<TextMetrics> {
        AtspiAccessible *a = accessibleOf(element);
        if (!a || !ensureInitialised())
            return std::nullopt;
        applyTimeout(timeout);
        Ref<AtspiText> text(atspi_accessible_get_text_iface(a));
        if (!text)
            return std::nullopt;
        return metricsOf(text.get(), atspi_accessible_get_role(a, nullptr) == ATSPI_ROLE_PASSWORD_TEXT);
    });
}

std::optional<QUrl> AtspiAXClient::webPageURL(const AXElement &element, double timeout)
{
    return onAtspiThread([&]() -> std::optional<QUrl> {
        AtspiAccessible *start = accessibleOf(element);
        if (!start || !ensureInitialised())
            return std::nullopt;
        applyTimeout(timeout);
        Accessible node(static_cast<AtspiAccessible *>(g_object_ref(start)));
        for (int visited = 0; node && visited < 40; ++visited) {
            if (atspi_accessible_get_role(node.get(), nullptr) == ATSPI_ROLE_DOCUMENT_WEB) {
                Ref<AtspiDocument> doc(atspi_accessible_get_document_iface(node.get()));
                if (!doc)
                    return std::nullopt;
                const auto url = atspi::documentAddress(doc.get());
                if (!url)
                    return std::nullopt;
                const QUrl parsed(*url, QUrl::StrictMode);
                return parsed.isValid() ? std::optional(parsed) : std::nullopt;
            }
            node.reset(atspi_accessible_get_parent(node.get(), nullptr));
        }
        return std::nullopt;
    });
}

MenuPasteResult AtspiAXClient::pressMenuPaste(qint32 pid, double timeout)
{
    return onAtspiThread([&]() -> MenuPasteResult {
        if (!ensureInitialised())
            return {};
        applyTimeout(timeout);
        AXError error = 0;
        Accessible app = applicationOfProcess(pid, &error);
        if (!app)
            return {};
        Accessible menuBar = findInTree(app.get(), [](AtspiAccessible *a) {
            return atspi_accessible_get_role(a, nullptr) == ATSPI_ROLE_MENU_BAR;
        }, 400);
        if (!menuBar)
            return {};
        const gint menus = atspi_accessible_get_child_count(menuBar.get(), nullptr);
        int examined = 0;
        // A Linux menu bar opens with File and Edit: Edit first, then File and View, then the
        // next three, before long menus further on use up the bound on items.
        for (int position : {1, 0, 2, 3, 4, 5}) {
            if (position >= menus)
                continue;
            Accessible menu(atspi_accessible_get_child_at_index(menuBar.get(), position, nullptr));
            if (!menu)
                continue;
            // A menu-bar entry holds its menu as its first child; some toolkits list the items directly.
            if (atspi_accessible_get_child_count(menu.get(), nullptr) > 0) {
                Accessible first(atspi_accessible_get_child_at_index(menu.get(), 0, nullptr));
                const AtspiRole role = first ? atspi_accessible_get_role(first.get(), nullptr) : ATSPI_ROLE_INVALID;
                if (role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU)
                    menu = std::move(first);
            }
            const gint items = atspi_accessible_get_child_count(menu.get(), nullptr);
            for (gint i = 0; i < items; ++i) {
                if (++examined > 120)
                    return {};
                Accessible item(atspi_accessible_get_child_at_index(menu.get(), i, nullptr));
                if (!item || atspi_accessible_get_role(item.get(), nullptr) != ATSPI_ROLE_MENU_ITEM)
                    continue;
                Ref<AtspiAction> action(atspi_accessible_get_action_iface(item.get()));
                if (!action || atspi_action_get_n_actions(action.get(), nullptr) < 1)
                    continue;
                const auto binding = optionalString(atspi_action_get_key_binding(action.get(), 0, nullptr));
                // GTK 3 writes "<Primary>v" (after a mnemonic and ";"), GTK 2 and 4 "<Control>v", Qt
                // "Ctrl+V"; Ctrl+V alone qualifies, never with another modifier.
                bool ctrlV = false;
                for (QString part : binding.value_or(QString()).split(u';')) {
                    part = part.remove(u' ').toLower();
                    ctrlV = ctrlV || part == QLatin1String("<control>v") || part == QLatin1String("<primary>v")
                        || part == QLatin1String("ctrl+v");
                }
                if (!ctrlV || !hasState(item.get(), ATSPI_STATE_ENABLED))
                    continue;
                GError *gerror = nullptr;
                const gboolean done = atspi_action_do_action(action.get(), 0, &gerror);
                const AXError e = takeError(gerror);
                if (e == AXErrorCode::CannotComplete)
                    return {MenuPasteResult::Kind::Uncertain, e};
                if (e != 0 || !done)
                    return {MenuPasteResult::Kind::Failed, e ? e : AXErrorCode::Failure};
                return {MenuPasteResult::Kind::Pressed, 0};
            }
        }
        return {};
    });
}

bool AtspiAXClient::enableManualAccessibility(qint32 pid, AppEngine engine, double timeout)
{
    if (engine != AppEngine::Chromium && engine != AppEngine::Electron)
        return false;
    return onAtspiThread([&]() -> bool {
        if (m_wokenProcesses.contains(pid))
            return false;
        m_wokenProcesses.insert(pid);
        if (!ensureInitialised())
            return true;
        applyTimeout(timeout);
        // Touching the application makes Chromium build its tree for this client.
        AXError error = 0;
        if (Accessible app = applicationOfProcess(pid, &error))
            atspi_accessible_get_role(app.get(), nullptr);
        return true;
    });
}

std::optional<MovableWindow> AtspiAXClient::movableWindows(qint32 pid, double timeout)
{
    return onAtspiThread([&]() -> std::optional<MovableWindow> {
        if (!ensureInitialised())
            return std::nullopt;
        applyTimeout(timeout);
        AXError error = 0;
        Accessible app = applicationOfProcess(pid, &error);
        if (!app)
            return std::nullopt;
        Accessible window = findInTree(app.get(), [](AtspiAccessible *a) {
            const AtspiRole r = atspi_accessible_get_role(a, nullptr);
            return (r == ATSPI_ROLE_FRAME || r == ATSPI_ROLE_WINDOW) && hasState(a, ATSPI_STATE_ACTIVE);
        }, 50);
        if (!window)
            return std::nullopt;
        Ref<AtspiComponent> component(atspi_accessible_get_component_iface(window.get()));
        if (!component)
            return std::nullopt;
        AtspiRect *r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, nullptr);
        if (!r)
            return std::nullopt;
        const QRect frame(r->x, r->y, r->width, r->height);
        g_free(r);
        if (frame.width() <= 0 || frame.height() <= 0)
            return std::nullopt;
        return MovableWindow{wrap(window.get()), frame};
    });
}

AXElement AtspiAXClient::applicationElement(qint32 pid)
{
    return AXElement(std::make_shared<AtspiApplicationRef>(pid));
}

AXAttributeResult AtspiAXClient::copyAttributeValue(const AXElement &element, const QString &attribute, double timeout)
{
    return onAtspiThread([&]() -> AXAttributeResult {
        if (!ensureInitialised())
            return AXAttributeResult::failure(AXErrorCode::APIDisabled);
        applyTimeout(timeout);
        return readAttribute(element, attribute);
    });
}

QList<AXAttributeResult> AtspiAXClient::copyAttributeValues(const AXElement &element, const QStringList &attributes, double timeout)
{
    return onAtspiThread([&]() -> QList<AXAttributeResult> {
        QList<AXAttributeResult> out;
        if (!ensureInitialised()) {
            for (qsizetype i = 0; i < attributes.size(); ++i)
                out << AXAttributeResult::failure(AXErrorCode::APIDisabled);
            return out;
        }
        applyTimeout(timeout);
        for (const QString &attribute : attributes)
            out << readAttribute(element, attribute);
        return out;
    });
}

AXAttributeResult AtspiAXClient::readAttribute(const AXElement &element, const QString &attribute)
{
    using R = AXAttributeResult;
    using V = AXAttributeValue;
    GError *error = nullptr;
    if (const auto *app = dynamic_cast<const AtspiApplicationRef *>(element.handle())) {
        AXError found = AXErrorCode::Success;
        Accessible application = applicationOfProcess(app->pid, &found);
        if (!application)
            return R::failure(found);
        if (attribute == QLatin1String("AXRole"))
            return R::value(V::ofString(QStringLiteral("AXApplication")));
        if (attribute == QLatin1String("AXWindows")) {
            const QList<AXElement> windows = childrenOf(application.get(), &error);
            return error ? R::failure(takeReadError(error)) : R::value(V::ofElements(windows));
        }
        if (attribute == QLatin1String("AXFocusedWindow")) {
            const QList<AXElement> windows = childrenOf(application.get(), &error);
            if (error)
                return R::failure(takeReadError(error));
            for (const AXElement &w : windows)
                if (hasState(accessibleOf(w), ATSPI_STATE_ACTIVE))
                    return R::value(V::ofElement(w));
            return R::failure(AXErrorCode::NoValue);
        }
        return R::failure(AXErrorCode::AttributeUnsupported);
    }
    AtspiAccessible *a = accessibleOf(element);
    if (!a)
        return R::failure(AXErrorCode::InvalidUIElement);
    if (attribute == QLatin1String("AXRole")) {
        const AtspiRole role = atspi_accessible_get_role(a, &error);
        if (error)
            return R::failure(takeReadError(error));
        if (role == ATSPI_ROLE_INVALID)
            return R::failure(AXErrorCode::InvalidUIElement);
        return R::value(V::ofString(roleName(role)));
    }
    if (attribute == QLatin1String("AXChildren")) {
        const QList<AXElement> children = childrenOf(a, &error);
        return error ? R::failure(takeReadError(error)) : R::value(V::ofElements(children));
    }
    if (attribute == QLatin1String("AXHidden")) {
        Ref<AtspiStateSet> states(atspi_accessible_get_state_set(a));
        if (!states || atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT))
            return R::failure(AXErrorCode::InvalidUIElement);
        // VISIBLE, not SHOWING: Chromium and Electron clear SHOWING on every element of a
        // minimised window, whose call goes on; VISIBLE goes only with what the page hides.
        return R::value(V::ofBoolean(!atspi_state_set_contains(states.get(), ATSPI_STATE_VISIBLE)));
    }
    if (attribute == QLatin1String("AXTitle"))
        return textResult(atspi_accessible_get_name(a, &error), error);
    if (attribute == QLatin1String("AXDescription"))
        return textResult(atspi_accessible_get_description(a, &error), error);
    if (attribute == QLatin1String("AXIdentifier"))
        return textResult(atspi_accessible_get_accessible_id(a, &error), error);
    if (attribute == QLatin1String("AXDOMIdentifier")) {
        const auto id = atspi::attribute(a, "id");
        return id && !id->isEmpty() ? R::value(V::ofString(*id)) : R::failure(AXErrorCode::NoValue);
    }
    if (attribute == QLatin1String("AXURL")) {
        if (atspi_accessible_get_role(a, nullptr) != ATSPI_ROLE_DOCUMENT_WEB)
            return R::failure(AXErrorCode::AttributeUnsupported);
        Ref<AtspiDocument> doc(atspi_accessible_get_document_iface(a));
        if (!doc)
            return R::failure(AXErrorCode::NoValue);
        const auto url = atspi::documentAddress(doc.get(), &error);
        if (error)
            return R::failure(takeReadError(error));
        if (!url)
            return R::failure(AXErrorCode::NoValue);
        return R::value(V::ofString(*url));
    }
    if (attribute == QLatin1String("AXValue")) {
        const AtspiRole role = atspi_accessible_get_role(a, &error);
        if (error)
            return R::failure(takeReadError(error));
        if (role == ATSPI_ROLE_PAGE_TAB)
            return R::value(V::ofBoolean(hasState(a, ATSPI_STATE_SELECTED)));
        if (role == ATSPI_ROLE_RADIO_BUTTON)
            return R::value(V::ofBoolean(hasState(a, ATSPI_STATE_CHECKED)));
        return R::failure(AXErrorCode::AttributeUnsupported);
    }
    return R::failure(AXErrorCode::AttributeUnsupported);
}

} // namespace qh
