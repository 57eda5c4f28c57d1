#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace qh {

struct AppEnvironment {
    // True when the process only hosts the test runner (QUILLHAVEN_TEST_HOST is set): settings
    // then live in a throw-away domain that starts empty.
    static bool isTestRunnerHost();
};

// The application's settings ("user defaults"). Values are stored, with their types kept
// (boolean, integer, double, string, data, string list, map), in one file per domain:
// $XDG_CONFIG_HOME/Quillhaven/<domain>.conf, written through QSettings. Registered defaults live
// in memory only and sit below every stored value. Reads with the wrong type fall back to the
// registered default. Lives on the main thread; reads are safe from any thread.
class AppDefaults : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppDefaults)
public:
    // The bundle identifier on Linux, or "QuillhavenTests.Host" in a test-runner host.
    static QString domainName();
    // The one shared instance for the application (created on first use).
    static AppDefaults &shared();

    // An instance over an explicit file (tests); `domain` names the stored domain.
    AppDefaults(const QString &filePath, const QString &domain, QObject *parent = nullptr);
    ~AppDefaults() override;

    QString domain() const;
    QString filePath() const;
    // A settings file that no longer parsed is moved aside (never overwritten, nothing in it lost)
    // and the domain starts empty and saved again: the name it got. None when the file was read,
    // or when it could not be moved: then the domain reads as unreadable and nothing is written.
    std::optional<QString> setAsideFile() const;

    // Stored value, else the restored copy's value (see storedDomain), else the registered default.
    QVariant value(const QString &key) const;
    bool boolValue(const QString &key) const;
    qint64 intValue(const QString &key) const;
    double doubleValue(const QString &key) const;
    QString stringValue(const QString &key) const;
    QByteArray dataValue(const QString &key) const;
    QStringList stringListValue(const QString &key) const;
    bool contains(const QString &key) const; // stored or registered

    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    // What the user explicitly stored, ignoring registered defaults: absent when the domain
    // cannot be read; the restored copy when the domain is empty and a copy for it is set.
    std::optional<QVariantMap> storedDomain(const QString &domain) const;
    std::optional<bool> storedBool(const QString &key, const QString &domain) const;
    std::optional<QString> storedString(const QString &key, const QString &domain) const;
    std::optional<QByteArray> storedData(const QString &key, const QString &domain) const;
    std::optional<qint64> storedInt(const QString &key, const QString &domain) const;

    // The in-memory copy the preferences backup installs when stored preferences are unreadable.
    void setRestoredCopy(const QString &domain, const QVariantMap &values);

    // Writes pending changes to disk; false when the file could not be written.
    bool sync();

Q_SIGNALS:
    // Emitted on the main thread after a stored value changed (set, removed, or changed on disk
    // by another process, noticed at sync()).
    void changed(const QString &key);

private:
    void emitChanged(const QString &key);

    struct Private;
    std::unique_ptr<Private> d;
};

// The application's folders.
struct AppDirectories {
    // $QUILLHAVEN_DATA_DIR, else ~/.local/share/Quillhaven. Not created here.
    static QString applicationSupport();
    // applicationSupport()/Recordings.
    static QString recordings();
    // Creates the folder and its missing parents (0700); returns the path or the error.
    static bool createDirectory(const QString &path, QString *error = nullptr);
};

} // namespace qh
