#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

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

// Application icons in overlapping circles, like a stack of coins with the first on top, and
// a last circle with a plus glyph beneath them all. Each circle is `diameter` across, slides
// `overlap` under the previous one, holds its icon at 0.72 of its size on a faint white disc and
// has a faint 2-px ring; the colours are fixed, the same in every look. Decoration only: hidden
// from assistive technology.
class QHAppIconStack : public QWidget {
    Q_OBJECT
public:
    QHAppIconStack(const QList<QIcon> &icons, double diameter, double overlap, QWidget *parent = nullptr);

    // The shared lookup's icons for these desktop ids.
    static QList<QIcon> icons(const QStringList &desktopIds, int limit);

    const QList<QIcon> &iconList() const { return m_icons; }
    void setIcons(const QList<QIcon> &icons);
    double diameter() const { return m_diameter; }
    double overlap() const { return m_overlap; }
    // The circles left to right: one per icon, then the plus circle.
    static QList<QRectF> circleRects(qsizetype iconCount, double diameter, double overlap);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QIcon> m_icons;
    double m_diameter;
    double m_overlap;
};

} // namespace qh
