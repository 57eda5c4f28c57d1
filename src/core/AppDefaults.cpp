/*
 * Keeps typed settings in memory in front of a QSettings file, so that lookups by key are answered
 * from maps and not from disk. A lookup tries the stored values, or the restored copy while
 * nothing is stored, and then the registered defaults. setValue() and remove() change the map and
 * QSettings together under one mutex; sync() saves, takes over what the file then holds and
 * reports the differences. Change signals go out after the mutex is released, because a directly
 * connected slot may call back in and the mutex is not recursive. The end of the file picks the
 * data folders.
 */
#include "core/AppDefaults.h"

#include "core/AtomicFile.h"
#include "core/Logging.h"
#include "core/SettingsFormat.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <cmath>
#include <mutex>

namespace qh {

namespace {

const char bundleIdentifier[] = "org.quillhaven.Quillhaven";
const char testHostDomain[] = "QuillhavenTests.Host";

// Bool is not in the list, so a converter that accepts booleans has to test for them first.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant &value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// A stored number bridges to a boolean only when it is 0 or 1.
std::optional<bool> asBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value)) {
        const double number = value.toDouble();
        if (number == 0.0 || number == 1.0)
            return number == 1.0;
    }
    // A 2 or 0.5 ends here, and typed() then moves on to the registered default.
    return std::nullopt;
}

// Booleans and whole doubles bridge to integers; a fraction does not.
std::optional<qint64> asInt(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (!isNumber(value))
        return std::nullopt;
    if (isFloating(value)) {
        const double number = value.toDouble();
        // The bound stays below 2^63 (about 9.22e18), because casting a double outside qint64's
        // range is undefined. 3.0 passes and gives 3; 3.5, NaN and 1e19 give none.
        if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) >= 9.2e18)
            return std::nullopt;
        return qint64(number);
    }
    // Checked before toLongLong(), which would turn an unsigned value above the signed maximum
    // into a negative number.
    if (value.typeId() == QMetaType::ULongLong && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value.toLongLong();
}

std::optional<double> asDouble(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (isNumber(value))
        return value.toDouble();
    return std::nullopt;
}

std::optional<QString> asString(const QVariant &value)
{
    // QVariant would turn a number into text on request; here a number stored under a string key
    // counts as the wrong type.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

std::optional<QByteArray> asData(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return std::nullopt;
}

std::optional<QStringList> asStringList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    // A generic list is accepted only when each element is a string: one number in it rejects the
    // whole list, while an empty one gives an empty string list.
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList list;
        for (const QVariant &element : value.toList()) {
            if (element.typeId() != QMetaType::QString)
                return std::nullopt;
            list << element.toString();
        }
        return list;
    }
    return std::nullopt;
}

// Same value and same kind of value: an int and a qint64 of equal value are the same, a bool
// and an int, or an int and a double, are not.
int valueKind(const QVariant &value)
{
    // The negative kinds cannot meet a real type id, as those are not negative.
    if (value.typeId() == QMetaType::Bool)
        return -1;
    if (isNumber(value))
        return isFloating(value) ? -3 : -2;
    return value.typeId();
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // The kind is compared too because QVariant's own comparison converts between numeric types: 1
    // and 1.0 are equal to it, and the change of type would go unnoticed.
    return valueKind(a) == valueKind(b) && a == b;
}

QVariantMap readAll(QSettings &settings)
{
    QVariantMap map;
    const QStringList keys = settings.allKeys();
    // allKeys() also lists keys inside groups, as "group/key", so the map is flat.
    for (const QString &key : keys)
        map.insert(key, settings.value(key));
    return map;
}

QString settingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quillhaven");
}

} // namespace

bool AppEnvironment::isTestRunnerHost()
{
    // Only the presence of the variable counts: set to "0" or to nothing, it still means a test
    // host.
    return qEnvironmentVariableIsSet("QUILLHAVEN_TEST_HOST");
}

// The mutex guards the QSettings object, the maps, the restored copy and the two flags. The
// domain, the file path and the set-aside name are fixed during construction and are read without
// it.
struct AppDefaults::Private {
    QString domain;
    QString filePath;
    mutable std::mutex mutex;
    std::unique_ptr<QSettings> settings;
    // The file could not be decoded: it is kept as it is (never overwritten) and values set
    // in this process stay in memory.
    bool unreadable = false;
    // Where an unreadable file was moved at construction.
    std::optional<QString> setAside;
    // What lookups see in place of the file. Changes go here and to QSettings under the same lock,
    // except while the file is unreadable, when this map alone holds them.
    QVariantMap stored;
    QVariantMap registered;
    std::optional<std::pair<QString, QVariantMap>> restoredCopy;
    bool folderReady = false;

    // The folder is created owner-only before QSettings first writes the file into it
    // (QSettings would create it with the umask's permissions). Caller holds the mutex.
    void ensureFolder()
    {
        // The flag stays false after a failure, so the next change or save tries to create the
        // folder again.
        if (!folderReady)
            folderReady = createPrivateDirectory(QFileInfo(filePath).absolutePath()).ok();
    }

    // QSettings keeps an object's first error for good: once a save was refused (a full disk),
    // every later sync reported failure though it went through. A fresh object over the same
    // file, given what this process holds where the file differs, has a status of its own.
    // False when the file can no longer be read. Caller holds the mutex.
    bool renewSettings(QThread *owner)
    {
        settings.reset();
        settings = std::make_unique<QSettings>(filePath, detail::typedJsonSettingsFormat());
        // sync() may run on any thread, and a QObject can only be moved by the thread it lives in.
        // The new object belongs to the calling thread, so it is handed over here, right after its
        // creation.
        if (settings->thread() != owner)
            settings->moveToThread(owner);
        if (settings->status() != QSettings::NoError)
            return false;
        // The two loops make the new object match memory with the fewest changes. With a=1, b=2 on
        // disk and a=1, c=3 in memory, a is left alone, c is set and b is removed.
        const QVariantMap onDisk = readAll(*settings);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            const auto there = onDisk.constFind(it.key());
            if (there == onDisk.cend() || !sameValue(*there, *it))
                settings->setValue(it.key(), *it);
        }
        for (auto it = onDisk.cbegin(); it != onDisk.cend(); ++it) {
            if (!stored.contains(it.key()))
                settings->remove(it.key());
        }
        return true;
    }

    // The values a read sees before the registered defaults (caller holds the mutex).
    const QVariantMap *effectiveStored() const
    {
        // The copy stands in as a whole and only while nothing at all is stored: the first stored
        // value switches lookups to the stored map, even for keys that only the copy has.
        if (stored.isEmpty() && restoredCopy && restoredCopy->first == domain)
            return &restoredCopy->second;
        return &stored;
    }

    QVariant lookup(const QString &key, bool includeRegistered) const
    {
        std::lock_guard lock(mutex);
        const QVariantMap *values = effectiveStored();
        if (auto it = values->constFind(key); it != values->cend())
            return *it;
        // A key that is not registered gives an invalid QVariant, which contains() relies on.
        if (includeRegistered)
            return registered.value(key);
        return {};
    }

    // Unlike lookup(), a stored value of the wrong type does not end the search. With the text
    // "yes" stored and true registered, boolValue() returns true, while value() returns "yes".
    template<typename T, typename Convert>
    T typed(const QString &key, Convert convert) const
    {
        std::lock_guard lock(mutex);
        const QVariantMap *values = effectiveStored();
        if (auto it = values->constFind(key); it != values->cend()) {
            if (auto converted = convert(*it))
                return *converted;
        }
        if (auto it = registered.constFind(key); it != registered.cend()) {
            if (auto converted = convert(*it))
                return *converted;
        }
        // Neither level had a usable value: false, 0, or an empty string, byte array or list.
        return T{};
    }
};

QString AppDefaults::domainName()
{
    // Decided once per process: changing the environment later does not change the domain.
    static const QString name = AppEnvironment::isTestRunnerHost() ? QString::fromLatin1(testHostDomain)
                                                                     : QString::fromLatin1(bundleIdentifier);
    return name;
}

AppDefaults &AppDefaults::shared()
{
    // Allocated once and not deleted, so the destructor's final save does not run for it. Pending
    // changes reach the disk through sync() or QSettings' own save from the event loop.
    static AppDefaults *instance = [] {
        const QString domain = domainName();
        auto *defaults = new AppDefaults(settingsFolder() + QLatin1Char('/') + domain + QStringLiteral(".conf"), domain);
        // First use may come from a worker thread. The QSettings object is not a child of the
        // instance and so does not follow it; both have to be moved. Without an application object
        // both stay on the creating thread.
        if (QCoreApplication *app = QCoreApplication::instance(); app && defaults->thread() != app->thread()) {
            defaults->moveToThread(app->thread());
            defaults->d->settings->moveToThread(app->thread());
        }
        if (AppEnvironment::isTestRunnerHost()) {
            // Every test-runner process starts with empty settings.
            std::lock_guard lock(defaults->d->mutex);
            defaults->d->ensureFolder();
            defaults->d->settings->clear();
            defaults->d->settings->sync();
            defaults->d->stored.clear();
            defaults->d->unreadable = false;
        }
        return defaults;
    }();
    return *instance;
}

AppDefaults::AppDefaults(const QString &filePath, const QString &domain, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->domain = domain;
    d->filePath = filePath;
    d->settings = std::make_unique<QSettings>(filePath, detail::typedJsonSettingsFormat());
    // Only a parse failure counts here. A file that could not be accessed is left under its name
    // and does not set the flag.
    d->unreadable = d->settings->status() == QSettings::FormatError;
    if (d->unreadable) {
        // A file that no longer parses (edited by hand, cut short) is kept under another name and
        // the domain starts again empty, so that settings are saved from here on.
        d->settings.reset();
        // The first QSettings object is already gone, so the second one opens the name after the
        // file has left it and starts empty.
        d->setAside = setUnreadableFileAside(filePath);
        d->settings = std::make_unique<QSettings>(filePath, detail::typedJsonSettingsFormat());
        // When the move failed, the file is still in place and the flag keeps this process from
        // writing over it.
        d->unreadable = !d->setAside || d->settings->status() != QSettings::NoError;
        qCCritical(lcCore).noquote() << LogEvent(QStringLiteral("settings_unreadable"))
                                            .add(QStringLiteral("domain"), domain)
                                            .add(QStringLiteral("set_aside"), d->setAside.value_or(QStringLiteral("none")));
    }
    if (!d->unreadable) {
        d->stored = readAll(*d->settings);
    }
}

AppDefaults::~AppDefaults()
{
    std::lock_guard lock(d->mutex);
    if (!d->unreadable) {
        d->ensureFolder();
        d->settings->sync();
    }
}

QString AppDefaults::domain() const
{
    return d->domain;
}

QString AppDefaults::filePath() const
{
    return d->filePath;
}

std::optional<QString> AppDefaults::setAsideFile() const
{
    return d->setAside;
}

QVariant AppDefaults::value(const QString &key) const
{
    return d->lookup(key, true);
}

bool AppDefaults::boolValue(const QString &key) const
{
    return d->typed<bool>(key, asBool);
}

qint64 AppDefaults::intValue(const QString &key) const
{
    return d->typed<qint64>(key, asInt);
}

double AppDefaults::doubleValue(const QString &key) const
{
    return d->typed<double>(key, asDouble);
}

QString AppDefaults::stringValue(const QString &key) const
{
    return d->typed<QString>(key, asString);
}

QByteArray AppDefaults::dataValue(const QString &key) const
{
    return d->typed<QByteArray>(key, asData);
}

QStringList AppDefaults::stringListValue(const QString &key) const
{
    return d->typed<QStringList>(key, asStringList);
}

bool AppDefaults::contains(const QString &key) const
{
    return d->lookup(key, true).isValid();
}

void AppDefaults::setValue(const QString &key, const QVariant &value)
{
    // An invalid value means removal. This is handled before locking, since remove() takes the
    // same mutex.
    if (!value.isValid()) {
        remove(key);
        return;
    }
    {
        std::lock_guard lock(d->mutex);
        const auto it = d->stored.constFind(key);
        // Setting what is already stored neither writes nor signals. Replacing true with the
        // integer 1 does both, as the kinds differ.
        if (it != d->stored.cend() && sameValue(*it, value))
            return;
        d->stored.insert(key, value);
        if (!d->unreadable) {
            d->ensureFolder();
            d->settings->setValue(key, value);
        }
    }
    emitChanged(key);
}

void AppDefaults::remove(const QString &key)
{
    {
        std::lock_guard lock(d->mutex);
        // Only stored values can be removed: a key known just from the registered defaults or the
        // restored copy keeps its value, and no signal is sent.
        if (!d->stored.contains(key))
            return;
        d->stored.remove(key);
        if (!d->unreadable) {
            d->ensureFolder();
            d->settings->remove(key);
        }
    }
    emitChanged(key);
}

void AppDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard lock(d->mutex);
    // Calls add up: a later one adds its keys and replaces those registered before. No change
    // signal is sent for them.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        d->registered.insert(it.key(), it.value());
}

QVariantMap AppDefaults::registeredDefaults() const
{
    std::lock_guard lock(d->mutex);
    return d->registered;
}

std::optional<QVariantMap> AppDefaults::storedDomain(const QString &domain) const
{
    if (domain.isEmpty())
        return std::nullopt;
    std::optional<QVariantMap> persistent;
    std::optional<std::pair<QString, QVariantMap>> restored;
    {
        std::lock_guard lock(d->mutex);
        // Copied under the lock so that another domain's file can be read below without holding up
        // other threads.
        restored = d->restoredCopy;
        if (domain == d->domain) {
            // An unreadable domain counts as absent until something is held in memory for it.
            if (!d->unreadable || !d->stored.isEmpty())
                persistent = d->stored;
        }
    }
    if (domain != d->domain) {
        // Another domain is another file beside ours.
        const QString path = QFileInfo(d->filePath).absolutePath() + QLatin1Char('/') + domain + QStringLiteral(".conf");
        // Another domain is opened again at each call and not kept. A file that is missing or
        // fails to load leaves the result absent.
        if (QFileInfo::exists(path)) {
            QSettings other(path, detail::typedJsonSettingsFormat());
            if (other.status() == QSettings::NoError)
                persistent = readAll(other);
        }
    }
    // Stored values win over the copy, and the copy wins over an empty or absent domain. Without a
    // copy, the last return keeps the two apart: an empty map was read and holds nothing, none
    // means there was nothing to read.
    if (persistent && !persistent->isEmpty())
        return persistent;
    if (restored && restored->first == domain)
        return restored->second;
    return persistent;
}

// None covers an absent domain, a missing key and a value of the wrong type alike; registered
// defaults are not consulted. Each call fetches the whole domain, so take storedDomain() once when
// several keys are needed.
std::optional<bool> AppDefaults::storedBool(const QString &key, const QString &domain) const
{
    const auto values = storedDomain(domain);
    if (!values || !values->contains(key))
        return std::nullopt;
    return asBool(values->value(key));
}

std::optional<QString> AppDefaults::storedString(const QString &key, const QString &domain) const
{
    const auto values = storedDomain(domain);
    if (!values || !values->contains(key))
        return std::nullopt;
    return asString(values->value(key));
}

std::optional<QByteArray> AppDefaults::storedData(const QString &key, const QString &domain) const
{
    const auto values = storedDomain(domain);
    if (!values || !values->contains(key))
        return std::nullopt;
    return asData(values->value(key));
}

std::optional<qint64> AppDefaults::storedInt(const QString &key, const QString &domain) const
{
    const auto values = storedDomain(domain);
    if (!values || !values->contains(key))
        return std::nullopt;
    return asInt(values->value(key));
}

void AppDefaults::setRestoredCopy(const QString &domain, const QVariantMap &values)
{
    std::lock_guard lock(d->mutex);
    // One copy is held at a time; a second call replaces the first, even for a different domain.
    d->restoredCopy = std::make_pair(domain, values);
    // Our own settings could not be read: what this run sets is held in memory beside the copy,
    // not instead of it, or the first value set (the launch sets one for an existing user) would
    // hide every choice the copy restored. Held only; the file is not written from it.
    if (domain == d->domain && (d->unreadable || d->settings->status() != QSettings::NoError)) {
        // Only missing keys are filled in. With a=5 set in this run and a copy of a=1, b=2, the
        // result is a=5, b=2.
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (!d->stored.contains(it.key()))
                d->stored.insert(it.key(), it.value());
        }
    }
}

bool AppDefaults::sync()
{
    QStringList changedKeys;
    bool ok = false;
    {
        std::lock_guard lock(d->mutex);
        if (d->unreadable)
            return false;
        d->ensureFolder();
        d->settings->sync();
        ok = d->settings->status() == QSettings::NoError;
        // One retry over a fresh object tells an old error that has passed from one that still
        // holds.
        if (!ok && d->renewSettings(thread())) {
            d->settings->sync();
            ok = d->settings->status() == QSettings::NoError;
        }
        // Later saves go through QSaveFile, which keeps these permissions.
        if (ok && QFileInfo::exists(d->filePath))
            QFile::setPermissions(d->filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // After a failed save the stored map is left alone, so its values stay readable and the
        // next sync() can try them again.
        if (ok) {
            // Another process may have changed the file since we last read it.
            const QVariantMap current = readAll(*d->settings);
            // Compared with the map before it is replaced. With a=1, b=2 held and a=1, b=3, c=4
            // read back, b and c are reported; the second loop adds keys that have vanished.
            // Values set here and read back unchanged are not reported twice.
            for (auto it = current.cbegin(); it != current.cend(); ++it) {
                const auto old = d->stored.constFind(it.key());
                if (old == d->stored.cend() || !sameValue(*old, *it))
                    changedKeys << it.key();
            }
            for (auto it = d->stored.cbegin(); it != d->stored.cend(); ++it) {
                if (!current.contains(it.key()))
                    changedKeys << it.key();
            }
            d->stored = current;
        }
    }
    for (const QString &key : std::as_const(changedKeys))
        emitChanged(key);
    return ok;
}

void AppDefaults::emitChanged(const QString &key)
{
    // From another thread the signal is queued to the owner's event loop. A slot that reads the
    // key then gets the value at delivery, which may be newer than the one that caused the signal.
    if (QThread::currentThread() == thread())
        Q_EMIT changed(key);
    else
        QMetaObject::invokeMethod(this, [this, key] { Q_EMIT changed(key); }, Qt::QueuedConnection);
}

// --- AppDirectories --------------------------------------------------------------------------

QString AppDirectories::applicationSupport()
{
    // A variable set to an empty string counts as not set.
    const QString overridden = qEnvironmentVariable("QUILLHAVEN_DATA_DIR");
    if (!overridden.isEmpty())
        return overridden;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // qFatal() ends the process; going on would build the path "/Quillhaven" at the root of the
    // file system.
    if (base.isEmpty())
        qFatal("The system must provide a data folder for Quillhaven (XDG_DATA_HOME or HOME)");
    return base + QStringLiteral("/Quillhaven");
}

QString AppDirectories::recordings()
{
    return applicationSupport() + QStringLiteral("/Recordings");
}

bool AppDirectories::createDirectory(const QString &path, QString *error)
{
    // A folder that already exists is a success and keeps its permissions. The error text is
    // written only on failure, with the system's detail preferred to the general message.
    const Status status = createPrivateDirectory(path);
    if (!status.ok() && error)
        *error = status.error().detail.isEmpty() ? status.error().message : status.error().detail;
    return status.ok();
}

} // namespace qh

#include "moc_AppDefaults.cpp"
