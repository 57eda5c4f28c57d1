#pragma once

// What the AI composition tests share: the desktop's keyring as a store the test can look into,
// and a settings pane built as the Settings window builds it.

#include "app/SettingsWiring.h"
#include "core/AppDefaults.h"
#include "ai/TokenStore.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/lists/ListPage.h"
#include "ui/main/settings/CertificateFingerprintView.h"
#include "ui/main/settings/SettingsPaneFactory.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <optional>

namespace qh::test {

// A running keyring: the access token, and the servers' keys by account.
struct Keyring {
    std::optional<QString> token;
    QHash<QString, QString> accounts;
    bool running = true; // else nothing is read or stored, as with no Secret Service
};

// The keyring's access token, or with an account that account's secret.
class KeyringStore final : public TokenStore {
public:
    explicit KeyringStore(std::shared_ptr<Keyring> keyring, std::optional<QString> account = std::nullopt)
        : m_keyring(std::move(keyring)), m_account(std::move(account))
    {
    }
    // A copy: a co_return of the member could move it away.
    QCoro::Task<std::optional<QString>> read() override
    {
        if (!m_keyring->running)
            co_return std::nullopt;
        if (!m_account)
            co_return std::optional<QString>(m_keyring->token);
        co_return m_keyring->accounts.contains(*m_account) ? std::optional<QString>(m_keyring->accounts.value(*m_account)) : std::nullopt;
    }
    QCoro::Task<bool> write(QString value) override
    {
        if (!m_keyring->running)
            co_return false;
        if (m_account)
            m_keyring->accounts.insert(*m_account, value);
        else
            m_keyring->token = value;
        co_return true;
    }
    QCoro::Task<bool> clear() override
    {
        if (!m_keyring->running)
            co_return false;
        if (m_account)
            m_keyring->accounts.remove(*m_account);
        else
            m_keyring->token.reset();
        co_return true;
    }

    bool isAvailable() const override { return m_keyring->running; }

private:
    std::shared_ptr<Keyring> m_keyring;
    std::optional<QString> m_account;
};

// The service root's folders in `home`, with no AI service address: AI runs through the
// application's own service. False when the folders cannot be made.
inline bool useHomeWithoutServiceAddress(const QTemporaryDir &home)
{
    qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qunsetenv("QUILLHAVEN_ENHANCEMENT_PROXY_URL");
    return AppDirectories::createDirectory(AppDirectories::applicationSupport());
}

// The column Settings shows for `tab`, and its pane of type Pane in `out` (null when none).
template<typename Pane>
std::unique_ptr<QWidget> settingsPane(SettingsTab tab, SettingsWiring &wiring, QHDialogCenter &dialogs, Pane *&out)
{
    std::unique_ptr<QWidget> column(buildSettingsPane(tab, wiring.services(), &dialogs, {}));
    out = column ? column->findChild<Pane *>() : nullptr;
    return column;
}

// Where `fingerprint` ("AB:CD:…") shows in `root`: a "lines" entry for each fingerprint view
// that holds it in lines of its own, and the text of every shown sentence that carries any
// line of it (none should: a sentence names the certificate, the view shows it).
inline QStringList fingerprintShown(const QWidget &root, const QString &fingerprint)
{
    const QStringList parts = fingerprint.split(QLatin1Char(':'));
    QStringList lines;
    for (qsizetype at = 0; at < parts.size(); at += 8)
        lines << parts.mid(at, 8).join(QLatin1Char(':'));
    QStringList found;
    for (const auto *view : root.findChildren<CertificateFingerprintView *>()) {
        if (view->isVisibleTo(&root) && view->lines() == lines)
            found << QStringLiteral("lines");
    }
    for (const auto *text : root.findChildren<ListText *>()) {
        if (!text->isVisibleTo(&root))
            continue;
        for (const QString &line : lines) {
            if (text->text().contains(line)) {
                found << text->text();
                break;
            }
        }
    }
    return found;
}

} // namespace qh::test
