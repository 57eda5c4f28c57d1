#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qh {

// Finds the icons of installed applications by desktop-file id ("org.gnome.TextEditor"): the
// entry's Icon= key, an absolute file or a name in the icon theme. Each id is looked up at most
// once per lookup object; the shared one lives for the whole run. Main thread only.
class QHAppIconLookup {
public:
    // None: the application is not installed. A null icon: installed, but its icon was not found
    // (the stack draws a generic application glyph for it).
    using Resolver = std::function<std::optional<QIcon>(const QString &desktopId)>;

    explicit QHAppIconLookup(Resolver resolver);
    // The design environment's (defined with it).
    static QHAppIconLookup &shared();

    // The icons of the installed applications among `desktopIds`, in their order, at most
    // `limit`. Applications that are not installed are skipped and do not count.
    QList<QIcon> icons(const QStringList &desktopIds, int limit);
    int resolverCalls() const { return m_calls; }

    // The resolver over the desktop entries in `applicationDirs` (the first folder holding the
    // entry wins, as in the XDG search order). Ids that could leave the folder are refused; an
    // entry marked Hidden counts as not installed.
    static std::optional<QIcon> desktopEntryIcon(const QString &desktopId, const QStringList &applicationDirs);
    // The XDG applications folders of this session.
    static QStringList applicationDirs();

private:
    Resolver m_resolver;
    QHash<QString, std::optional<QIcon>> m_cache;
    int m_calls = 0;
};

} // namespace qh
