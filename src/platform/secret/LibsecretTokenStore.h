#pragma once

#include "ai/TokenStore.h"

#include <memory>

namespace qh {

// The token in the desktop's secret store (Secret Service over D-Bus: GNOME Keyring, KWallet,
// KeePassXC) through libsecret, under the schema "org.quillhaven.Quillhaven.AccessToken" with
// the attribute "account" (one secret for each account: the service's token, the key of the
// user's AI server), labelled for the keyring's own window. libsecret's calls block, so they run one at a time on a worker thread.
class LibsecretTokenStore final : public TokenStore {
public:
    explicit LibsecretTokenStore(const QString &account = QStringLiteral("default"),
                                 const QString &label = QStringLiteral("Quillhaven access token"));
    ~LibsecretTokenStore() override;

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<bool> write(QString token) override;
    QCoro::Task<bool> clear() override;
    // A Secret Service is on the session bus, running or activatable.
    bool isAvailable() const override;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace qh
