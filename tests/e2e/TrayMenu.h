#pragma once

// The application's tray menu as a desktop's panel meets it: the icon registers with the
// stand-in StatusNotifierWatcher of scripts/test-env, and its menu is read and clicked over
// com.canonical.dbusmenu on the session bus.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace qh::test {

class TrayMenu {
public:
    struct Item {
        int id = 0;
        QVariantMap properties;
        QList<Item> children;
    };

    // Whether the process `pid` has an icon registered now.
    static bool hasIcon(qint64 pid);
    // The menu of the tray icon that the process `pid` registered, once it has; none when it
    // registered none within `timeoutMs` or the icon has no menu.
    static std::optional<TrayMenu> of(qint64 pid, int timeoutMs);

    // The menu as the panel would show it: it is about to open, then its layout.
    std::optional<Item> layout() const;
    // The item labelled `label` (mnemonics left out) in the layout now.
    std::optional<Item> find(const QString &label) const;
    bool has(const QString &label) const { return find(label).has_value(); }
    // Clicks the item labelled `label`; false when it is missing or disabled.
    bool click(const QString &label) const;

private:
    TrayMenu(QString service, QString path) : m_service(std::move(service)), m_path(std::move(path)) {}
    QString m_service;
    QString m_path;
};

} // namespace qh::test
