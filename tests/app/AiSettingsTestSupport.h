#pragma once

// What the AI composition tests share: the desktop's keyring as a store the test can look into,
// and a settings pane built as the Settings window builds it.

#include "app/SettingsWiring.h"
#include "core/AppDefaults.h"
#include "ai/TokenStore.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/main/settings/SettingsPaneFactory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <optional>

namespace qh::test {

// A running keyring holding at most one secret.
struct Keyring {
    std::optional<QString> token;
};

class KeyringStore final : public TokenStore {
public:
    explicit KeyringStore(std::shared_ptr<Keyring> keyring) : m_keyring(std::move(keyring)) {}
    // A copy: a co_return of the member could move it away.
    QCoro::Task<std::optional<QString>> read() override { co_return std::optional<QString>(m_keyring->token); }
    QCoro::Task<bool> write(QString value) override
    {
        m_keyring->token = value;
        co_return true;
    }
    QCoro::Task<bool> clear() override
    {
        m_keyring->token.reset();
        co_return true;
    }

private:
    std::shared_ptr<Keyring> m_keyring;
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

} // namespace qh::test
