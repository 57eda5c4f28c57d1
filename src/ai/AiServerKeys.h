#pragma once

#include "ai/TokenStore.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qh {

class AiServerSettings;

// The keys of the user's AI servers, each kept in the desktop's Secret Service under its server's
// origin (scheme, host and port: AiServerSettings::originOf), so a key is only ever handed out
// for the server it was given for and a new address asks for its own. Storing or removing a key
// also records in the settings whether one was given for that origin. The one key kept for every
// server before (account "ai-server") is moved, on its first read, under the origin that was set
// when it was given. Nothing here logs or keeps a key; every read goes to the store.
// Main thread.
class AiServerKeys final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AiServerKeys)
public:
    // A store for one account of the Secret Service ("ai-server <origin>", or "ai-server" for
    // the key kept before origins) with its label for the keyring's own window.
    using StoreFactory = std::function<std::unique_ptr<TokenStore>(const QString &account, const QString &label)>;

    AiServerKeys(AiServerSettings &settings, StoreFactory stores, QObject *parent = nullptr);
    ~AiServerKeys() override;

    // Whether a Secret Service answers now; asked afresh each time, so a keyring started since
    // counts at once.
    bool isStoreAvailable();
    // The key stored for `origin`, read afresh; none when none is, or the store cannot hand it out.
    QCoro::Task<std::optional<QString>> key(QString origin);
    QCoro::Task<bool> hasKey(QString origin);
    QCoro::Task<bool> setKey(QString origin, QString key);
    QCoro::Task<bool> removeKey(QString origin);

    static QString accountFor(const QString &origin);

Q_SIGNALS:
    void keyChanged(const QString &origin);
    // A Secret Service took its name on the session bus (a keyring started after the
    // application): a key that could not be read may be read now.
    void storeAppeared();

private:
    TokenStore &store(const QString &origin);

    AiServerSettings *m_settings;
    StoreFactory m_makeStore;
    std::map<QString, std::unique_ptr<TokenStore>> m_stores; // by origin; "" is the old account
};

} // namespace qh
