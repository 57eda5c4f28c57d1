/*
 * Keeps the lease journal and the user's consent in one JSON file and the Fn usage setting in
 * another, and tells an observer when the setting changes. A journal change loads the whole state,
 * alters one part and saves it all again; while the file is missing, the load turns to the older
 * defaults. A successful file write of the setting ends in postUntagged(), which remembers the new
 * content so that the file watch stays quiet, then queues the observer's call. The fresh read uses
 * the same parser on its own thread, racing a time-out, and is settled on the main thread.
 */
#include "input/FnSystemActionStores.h"

#include "core/AppDefaults.h"
#include "core/AtomicFile.h"
#include "core/Logging.h"
#include "core/StoredJson.h"
#include "input/InputLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>
#include <QCoreApplication>

#include <cmath>
#include <limits>
#include <thread>

namespace qh {

using json::Json;

QString FnSystemActionPreferenceValue::toString() const
{
    switch (kind) {
    case Kind::Integer: return QStringLiteral("integer(%1)").arg(value);
    case Kind::Absent: return QStringLiteral("absent");
    case Kind::Malformed: return QStringLiteral("malformed");
    case Kind::Unreadable: return QStringLiteral("unreadable");
    }
    return {};
}

// Decides whether a decoded journal makes sense, which decoding alone does not check. The presence
// flag and the value must agree: true with 2 gives integer(2), false with no value gives absent,
// and true with no value gives nothing. load() relies on this to tell Loaded from Malformed.
std::optional<FnSystemActionPreferenceValue> FnSystemActionLeaseJournal::originalPreferenceValue() const
{
    if (version != 1 || ownerPID <= 0)
        return std::nullopt;
    // A journal without a start time is accepted. One that has it needs non-zero seconds and a
    // microsecond part of at most 999,999, since a million would already be another second.
    if (ownerStartTime && (ownerStartTime->seconds == 0 || ownerStartTime->microseconds > 999'999))
        return std::nullopt;
    if (originalWasPresent && originalValue)
        return FnSystemActionPreferenceValue::integer(*originalValue);
    if (!originalWasPresent && !originalValue)
        return FnSystemActionPreferenceValue::absent();
    return std::nullopt;
}

// ---- journal coding ----

namespace {

// Unset optional fields are left out, not written as null. journalFromJson() reads a missing key
// and a null alike, so the journal still comes back equal, which the check in save() depends on.
Json journalToJson(const FnSystemActionLeaseJournal &j)
{
    Json o = Json::object();
    o["version"] = j.version;
    o["ownerPID"] = j.ownerPID;
    if (j.ownerStartTime) {
        Json t = Json::object();
        t["seconds"] = j.ownerStartTime->seconds;
        t["microseconds"] = j.ownerStartTime->microseconds;
        o["ownerStartTime"] = t;
    }
    o["launchToken"] = j.launchToken.toStdString();
    o["originalWasPresent"] = j.originalWasPresent;
    if (j.originalValue)
        o["originalValue"] = *j.originalValue;
    if (j.originalEffectiveValue)
        o["originalEffectiveValue"] = *j.originalEffectiveValue;
    o["acquiredAt"] = j.acquiredAt;
    if (j.verifiedAt)
        o["verifiedAt"] = *j.verifiedAt;
    return o;
}

// A whole number within the 64-bit range; a value written as 2.0 by another encoder is one too.
std::optional<qint64> wholeNumberOf(const Json &v)
{
    // An unsigned value above the signed range has no 64-bit integer either: it would wrap round.
    if (v.is_number_unsigned())
        return v.get<quint64>() <= quint64(std::numeric_limits<qint64>::max()) ? std::optional(qint64(v.get<quint64>()))
                                                                              : std::nullopt;
    // is_number_integer() is true for unsigned numbers as well, so the unsigned case has to be
    // dealt with first; otherwise 2^63 would come through here as a negative number.
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float()) {
        // 2.0 passes and becomes 2, while 2.5 rounds to 3, differs from itself and is refused. The
        // range is tested before the cast because converting a double that does not fit is
        // undefined behaviour.
        const double d = v.get<double>();
        // 2^63 itself is out of range: it has no qint64.
        if (std::isfinite(d) && d == std::round(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<qint64>(d);
    }
    return std::nullopt;
}

bool isInteger(const Json &v)
{
    return wholeNumberOf(v).has_value();
}

// Checks types and takes all or nothing: one known field of the wrong type refuses the whole
// journal, while unknown keys are ignored. Meaning is judged later by originalPreferenceValue(),
// so a journal with version 2 decodes here and is then reported as Malformed by load().
std::optional<FnSystemActionLeaseJournal> journalFromJson(const Json &o)
{
    if (!o.is_object())
        return std::nullopt;
    FnSystemActionLeaseJournal j;
    // Gives a pointer into `o`, or nullptr for a missing key. A key holding JSON null gives a real
    // pointer, which is why the optional fields below test is_null() too.
    auto get = [&](const char *key) -> const Json * {
        auto it = o.find(key);
        return it == o.end() ? nullptr : &*it;
    };
    const Json *version = get("version");
    const Json *pid = get("ownerPID");
    const Json *token = get("launchToken");
    const Json *wasPresent = get("originalWasPresent");
    const Json *acquired = get("acquiredAt");
    // These five fields are required, and a null fails its type test like any other wrong type.
    // The integer checks also make the dereferences of wholeNumberOf() below valid.
    if (!version || !isInteger(*version) || !pid || !isInteger(*pid) || !token || !token->is_string()
        || !wasPresent || !wasPresent->is_boolean() || !acquired || !acquired->is_number())
        return std::nullopt;
    j.version = *wholeNumberOf(*version);
    // Checked at full width before narrowing: 4294967297 cast straight to 32 bits would become 1
    // and name a different process.
    const qint64 pidValue = *wholeNumberOf(*pid);
    if (pidValue < INT32_MIN || pidValue > INT32_MAX)
        return std::nullopt;
    j.ownerPID = static_cast<qint32>(pidValue);
    j.launchToken = QString::fromStdString(token->get<std::string>());
    j.originalWasPresent = wasPresent->get<bool>();
    j.acquiredAt = acquired->get<double>();
    if (const Json *t = get("ownerStartTime"); t && !t->is_null()) {
        if (!t->is_object())
            return std::nullopt;
        auto s = t->find("seconds");
        auto us = t->find("microseconds");
        // Stricter than wholeNumberOf(): a negative number or one written as 5.0 is refused, and
        // so is a start time with only one of its two parts.
        if (s == t->end() || us == t->end() || !s->is_number_unsigned() || !us->is_number_unsigned())
            return std::nullopt;
        j.ownerStartTime = FnProcessStartTime{s->get<quint64>(), us->get<quint64>()};
    }
    if (const Json *v = get("originalValue"); v && !v->is_null()) {
        auto n = wholeNumberOf(*v);
        if (!n)
            return std::nullopt;
        j.originalValue = n;
    }
    if (const Json *v = get("originalEffectiveValue"); v && !v->is_null()) {
        auto n = wholeNumberOf(*v);
        if (!n)
            return std::nullopt;
        j.originalEffectiveValue = n;
    }
    if (const Json *v = get("verifiedAt"); v && !v->is_null()) {
        if (!v->is_number())
            return std::nullopt;
        j.verifiedAt = v->get<double>();
    }
    return j;
}

} // namespace

// An empty array stands for a failed encoding, since an encoded journal has at least its braces.
QByteArray FileFnSystemActionJournalStore::encodeJournal(const FnSystemActionLeaseJournal &journal)
{
    auto bytes = json::encode(journalToJson(journal));
    return bytes ? *bytes : QByteArray();
}

// Reads a journal standing alone, the form in which the older defaults hold it; in the state file
// it sits under "journal" and goes through decodeState().
std::optional<FnSystemActionLeaseJournal> FileFnSystemActionJournalStore::decodeJournal(const QByteArray &bytes)
{
    auto decoded = json::decode(bytes);
    if (!decoded)
        return std::nullopt;
    return journalFromJson(*decoded);
}

// Consent is always written because decodeState() requires it, whereas a missing journal is simply
// left out. With consent given and no lease the object holds just "consent": true.
QByteArray FileFnSystemActionJournalStore::encodeState(const State &state)
{
    Json o = Json::object();
    o["consent"] = state.consent;
    if (state.journal)
        o["journal"] = journalToJson(*state.journal);
    auto bytes = json::encode(o);
    return bytes ? *bytes : QByteArray();
}

// A damaged journal refuses the whole state, consent included. Dropping just the journal would
// make a damaged lease look like none, and the next save would then erase what is left of it.
std::optional<FileFnSystemActionJournalStore::State> FileFnSystemActionJournalStore::decodeState(const QByteArray &bytes)
{
    auto decoded = json::decode(bytes);
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    const Json &o = *decoded;
    auto consent = o.find("consent");
    if (consent == o.end() || !consent->is_boolean())
        return std::nullopt;
    State state;
    state.consent = consent->get<bool>();
    if (auto j = o.find("journal"); j != o.end() && !j->is_null()) {
        auto journal = journalFromJson(*j);
        if (!journal)
            return std::nullopt;
        state.journal = journal;
    }
    return state;
}

// ---- journal store ----

FileFnSystemActionJournalStore::FileFnSystemActionJournalStore(QString filePath, AppDefaults *legacyDefaults)
    : m_filePath(std::move(filePath))
    , m_legacyDefaults(legacyDefaults)
{
}

QString FileFnSystemActionJournalStore::defaultFilePath()
{
    return AppDirectories::applicationSupport() + QStringLiteral("/FnKeyLease.json");
}

// The older defaults are consulted only while the file does not exist. A file that cannot be
// opened or decoded gives nothing rather than an empty state, so recordConsent() and
// storeJournal() stop before overwriting it.
std::optional<FileFnSystemActionJournalStore::State> FileFnSystemActionJournalStore::loadState()
{
    if (QFileInfo::exists(m_filePath)) {
        QFile file(m_filePath);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return decodeState(file.readAll());
    }
    return migrateLegacyState();
}

std::optional<FileFnSystemActionJournalStore::State> FileFnSystemActionJournalStore::migrateLegacyState()
{
    State state;
    // Without a source the result is a valid empty state, not a failure: load() reports Missing
    // and a first save can go ahead.
    if (!m_legacyDefaults)
        return state;
    const QString domain = m_legacyDefaults->domain();
    state.consent = m_legacyDefaults->storedBool(QLatin1String(legacyConsentKey), domain).value_or(false);
    const auto stored = m_legacyDefaults->storedDomain(domain);
    if (stored && stored->contains(QLatin1String(legacyJournalKey))) {
        const QVariant raw = stored->value(QLatin1String(legacyJournalKey));
        // Leaves before anything is saved or removed, so an older journal that cannot be read
        // stays where it was.
        if (raw.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        auto journal = decodeJournal(raw.toByteArray());
        if (!journal)
            return std::nullopt;
        state.journal = journal;
    }
    // With nothing to carry over no file is made, so a mere load on a fresh setup writes nothing.
    if (state == State{})
        return state;
    // The older keys go only after the new file has been read back intact. If the save fails they
    // stay, and a later load tries again as long as there is still no file. save() calls
    // loadState() in turn, which takes the file branch because the file exists by then.
    if (save(state)) {
        m_legacyDefaults->remove(QLatin1String(legacyConsentKey));
        m_legacyDefaults->remove(QLatin1String(legacyJournalKey));
    }
    return state;
}

// True means that the state was written and read back equal. False does not promise that the old
// content is still there, because the comparison comes after the file has been replaced.
bool FileFnSystemActionJournalStore::save(const State &state)
{
    if (!createPrivateDirectory(QFileInfo(m_filePath).absolutePath()))
        return false;
    const QByteArray bytes = encodeState(state);
    // The empty check comes first so that a failed encoding never replaces a good file.
    if (bytes.isEmpty() || !writeFileAtomically(bytes, m_filePath))
        return false;
    // Compares the whole state, including the time stamps held as doubles, so these must survive
    // the trip through JSON exactly.
    const auto readBack = loadState();
    return readBack && *readBack == state;
}

FnSystemActionJournalLoadResult FileFnSystemActionJournalStore::load()
{
    const auto state = loadState();
    if (!state)
        return {FnJournalLoadKind::Malformed, {}};
    if (!state->journal)
        return {FnJournalLoadKind::Missing, {}};
    // A journal that decodes but fails its own rules, such as one with ownerPID 0, counts as
    // Malformed. A caller given Loaded can therefore count on originalPreferenceValue() having a
    // value.
    if (!state->journal->originalPreferenceValue())
        return {FnJournalLoadKind::Malformed, {}};
    return {FnJournalLoadKind::Loaded, *state->journal};
}

// A state that cannot be read counts as no consent.
bool FileFnSystemActionJournalStore::recordedConsent()
{
    const auto state = loadState();
    return state && state->consent;
}

// Loads first so that a journal already on disk is written back along with the new consent.
bool FileFnSystemActionJournalStore::recordConsent()
{
    auto state = loadState();
    if (!state)
        return false;
    state->consent = true;
    return save(*state);
}

// Passing nullopt removes the journal and keeps the consent. An unreadable state makes this fail
// instead of starting over from an empty one.
bool FileFnSystemActionJournalStore::storeJournal(const std::optional<FnSystemActionLeaseJournal> &journal)
{
    auto state = loadState();
    if (!state)
        return false;
    state->journal = journal;
    return save(*state);
}

// ---- notifications ----

LocalFnUsageNotifications::LocalFnUsageNotifications(QString watchedFilePath, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(watchedFilePath))
{
}

// The watcher and the timer are children of this object, so QObject deletes them.
LocalFnUsageNotifications::~LocalFnUsageNotifications() = default;

// Serves one observer: once a handler is set, later calls change nothing, which also keeps a
// second watcher from being made.
void LocalFnUsageNotifications::observe(std::function<void(std::optional<QString>)> handler)
{
    if (m_handler)
        return;
    m_handler = std::move(handler);
    // With no path to watch, the observer still receives what post() and postUntagged() send.
    if (m_filePath.isEmpty())
        return;
    // The folder has to exist before it is watched, because QFileSystemWatcher cannot add a
    // missing path.
    const QString folder = QFileInfo(m_filePath).absolutePath();
    (void)createPrivateDirectory(folder);
    QFile file(m_filePath);
    // Sets the starting point for comparison, so content that was there before observing began is
    // not reported as a change. A missing file leaves it empty.
    if (file.open(QIODevice::ReadOnly))
        m_lastSeen = file.readAll();
    // The folder tells of a file replaced (an editor's save, our own atomic write), the file itself
    // of one rewritten in place; a rewrite in place comes as several events (truncate, write), so
    // they are gathered for a moment and the content is judged once.
    m_watcher = new QFileSystemWatcher({folder}, this);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleInterval);
    const auto watchFile = [this] {
        // The watcher drops a file that was removed or replaced, and it cannot add one that is
        // missing, so both conditions are tested at each event.
        if (QFileInfo::exists(m_filePath) && !m_watcher->files().contains(m_filePath))
            m_watcher->addPath(m_filePath);
    };
    watchFile();
    const auto changed = [this, watchFile] {
        watchFile(); // a replaced file is a new one to watch
        // Starting a running timer begins its wait anew. Events at 0, 40 and 90 ms thus lead to
        // one check at about 190 ms, 100 ms after the last.
        m_settle->start();
    };
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_settle, &QTimer::timeout, this, [this] {
        // Someone (maybe another process) changed the file: tell the observer when its
        // content really changed.
        QFile f(m_filePath);
        QByteArray now;
        if (f.open(QIODevice::ReadOnly))
            now = f.readAll();
        // A file that is gone or cannot be opened reads as empty here, so deleting a file that had
        // content is a change, while rewriting the same bytes is not.
        if (now == m_lastSeen)
            return;
        // Stored before the handler runs: a handler that writes the setting makes postUntagged()
        // remember newer content, which a later assignment would overwrite with the old.
        m_lastSeen = now;
        deliver(std::nullopt);
    });
}

// Queued even on the same thread, so the caller finishes its work before the handler runs. Qt
// discards the pending call if this object is destroyed first.
void LocalFnUsageNotifications::post(const QString &token)
{
    QMetaObject::invokeMethod(this, [this, token] { deliver(token); }, Qt::QueuedConnection);
}

// Must be called after the file is written, since it remembers whatever is on disk at that moment.
// Called earlier, it would keep the old content and the watch would report the write a second
// time.
void LocalFnUsageNotifications::postUntagged()
{
    // Our own write: remember its content so the folder watch does not report it twice.
    if (!m_filePath.isEmpty()) {
        QFile f(m_filePath);
        if (f.open(QIODevice::ReadOnly))
            m_lastSeen = f.readAll();
    }
    QMetaObject::invokeMethod(this, [this] { deliver(std::nullopt); }, Qt::QueuedConnection);
}

// Without an observer the message is dropped, not kept for a later one.
void LocalFnUsageNotifications::deliver(std::optional<QString> token)
{
    if (m_handler)
        m_handler(std::move(token));
}

// ---- the Fn usage store ----

FileFnUsageStore::FileFnUsageStore(QString filePath, LocalFnUsageNotifications *notifications)
    : m_filePath(std::move(filePath))
    , m_notifications(notifications)
{
}

QString FileFnUsageStore::defaultFilePath()
{
    return AppDirectories::applicationSupport() + QStringLiteral("/Keyboard/FnUsage.json");
}

// Static and free of object state, so FileFnUsageVerifier can run it on another thread. A value of
// 2 gives integer(2), text in its place gives malformed, and a file that is not a JSON object
// gives unreadable.
FnSystemActionPreferenceValue FileFnUsageStore::readFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return FnSystemActionPreferenceValue::absent();
    if (!file.open(QIODevice::ReadOnly))
        return FnSystemActionPreferenceValue::unreadable();
    const QByteArray bytes = file.readAll();
    // A file with nothing but white space means that no value is set; it is not an error.
    if (bytes.trimmed().isEmpty())
        return FnSystemActionPreferenceValue::absent();
    auto decoded = json::decode(bytes);
    if (!decoded || !decoded->is_object())
        return FnSystemActionPreferenceValue::unreadable();
    auto it = decoded->find(key);
    if (it == decoded->end() || it->is_null())
        return FnSystemActionPreferenceValue::absent();
    // No range is applied when reading: 7 comes back as integer(7), although write() accepts only
    // 0 to 3.
    if (const auto n = wholeNumberOf(*it))
        return FnSystemActionPreferenceValue::integer(*n);
    return FnSystemActionPreferenceValue::malformed();
}

FnSystemActionPreferenceValue FileFnUsageStore::read()
{
    return readFile(m_filePath);
}

bool FileFnUsageStore::write(const FnSystemActionPreferenceValue &value)
{
    Json o = Json::object();
    switch (value.kind) {
    case FnSystemActionPreferenceValue::Kind::Malformed:
    case FnSystemActionPreferenceValue::Kind::Unreadable:
        return false;
    case FnSystemActionPreferenceValue::Kind::Integer:
        if (value.value < 0 || value.value > 3)
            return false;
        if (m_textInput) {
            m_textInput->update(static_cast<qint32>(value.value));
            return true;
        }
        o[key] = value.value;
        break;
    // Leaves the object empty, so the file is written without the key and not deleted; readFile()
    // takes that as absent.
    case FnSystemActionPreferenceValue::Kind::Absent:
        break;
    }
    if (!json::writeFile(m_filePath, o)) {
        // Not handed over (a full disk, a folder that cannot be made): say so, and announce no
        // change that did not happen.
        qCWarning(lcInput).noquote() << LogEvent("fn_usage_write_failed");
        return false;
    }
    // Comes after the successful write because postUntagged() reads the new content back from the
    // file.
    if (m_notifications)
        m_notifications->postUntagged();
    return true;
}

// Calls `done` at most once, and not at all if the context is null or is destroyed before the
// result arrives.
void FileFnUsageVerifier::freshRead(QObject *context, std::function<void(FnSystemSettingFreshRead)> done)
{
    if (!context)
        return;
    // Touched on the main thread only: whichever of the answer and the time-out comes first
    // delivers, the other finds the read settled.
    struct Pending {
        QPointer<QObject> context;
        std::function<void(FnSystemSettingFreshRead)> done;
        std::shared_ptr<void> timeout;
        void settle(const FnSystemSettingFreshRead &result)
        {
            // Takes the callback out before calling it, so a second settle(), even one made from
            // inside the callback, finds nothing to call.
            auto call = std::exchange(done, {});
            // Pending holds the timer handle while the timer's callback holds Pending; letting go
            // here ends that mutual hold.
            timeout.reset();
            // The QPointer turns null when the context is destroyed, and the result is then
            // dropped.
            if (call && context)
                call(result);
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->context = context;
    pending->done = std::move(done);
    // With the default limit of two seconds, a file that answers after three has already been
    // reported as unreadable, and its late result is ignored.
    pending->timeout = m_clock.callAfter(m_timeout, context, [pending] {
        qCWarning(lcInput).noquote() << LogEvent("fn_usage_fresh_read_timed_out");
        pending->settle(FnSystemSettingFreshRead::unreadable());
    });
    // Captures the path by value and the shared Pending, not `this`, so the verifier may go away
    // during the read. The thread is detached because joining one stuck on a stalled file would
    // block the caller.
    std::thread([path = m_filePath, pending] {
        const auto value = FileFnUsageStore::readFile(path);
        // Absent and Malformed still count as readable, because the file did answer; only
        // Unreadable becomes a failed read.
        const auto result = value.kind == FnSystemActionPreferenceValue::Kind::Unreadable
            ? FnSystemSettingFreshRead::unreadable()
            : FnSystemSettingFreshRead::of(value);
        // Hop to the main thread through the application object, which outlives the context.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [pending, result] { pending->settle(result); }, Qt::QueuedConnection);
    }).detach();
}

} // namespace qh

#include "moc_FnSystemActionStores.cpp"
