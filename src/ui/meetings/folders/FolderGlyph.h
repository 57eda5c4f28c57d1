#pragma once

#include "meetings/records/MeetingFolders.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"

#include <QStringList>
#include <QWidget>

#include <optional>
#include <span>

namespace qh {

// What each folder icon and colour is called and drawn with. Names are looked up at the time of
// the call in the application's translations ("folder.icon.<case>", "folder.color.<case>"),
// falling back to the English names.
QString folderIconKey(FolderIcon icon);
QString folderIconEnglishName(FolderIcon icon);
QString folderIconDisplayName(FolderIcon icon);
QHIconName folderIconSymbol(FolderIcon icon);
// Fixed search terms, searched in addition to the localized name.
std::span<const char *const> folderIconSearchKeywords(FolderIcon icon);

QString folderColorKey(FolderColor color);
QString folderColorEnglishName(FolderColor color);
QString folderColorDisplayName(FolderColor color);

// The symbol of a folder's icon; the plain folder for none.
QHIconName folderSymbol(const MeetingFolder &folder);
QHIconName folderSymbol(const FolderAppearance &appearance);

// A folder's icon in its colour, without frame or background: callers size and place it.
// Left out of the accessibility tree; the view that places it names the folder.
class FolderGlyph : public QWidget {
    Q_OBJECT
public:
    FolderGlyph(FolderAppearance appearance, double size, std::optional<QHDynamicColor> plainTint = {},
                QWidget *parent = nullptr);
    FolderGlyph(const MeetingFolder &folder, double size, std::optional<QHDynamicColor> plainTint = {},
                QWidget *parent = nullptr);

    // No colour: the plain tint when given, else foregroundTertiary; a palette colour: its
    // light/dark pair, resolved when drawn; ink: foreground.
    static QHDynamicColor tint(const FolderAppearance &appearance, const std::optional<QHDynamicColor> &plainTint = {});
    // Draws the glyph as the view does (the appearance's symbol at `size`, centred in `frame`, in
    // the tint above, the stroke of `context`), for a view that paints a folder among its own
    // drawing (a picker's row or icon cell, the icon box).
    static void paint(QPainter &painter, const QRectF &frame, const FolderAppearance &appearance, double size,
                      const std::optional<QHDynamicColor> &plainTint, const QHDrawContext &context);

    const FolderAppearance &appearance() const { return m_appearance; }
    void setAppearance(const FolderAppearance &appearance);
    double glyphSize() const { return m_size; }
    QHDynamicColor currentTint() const { return tint(m_appearance, m_plainTint); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FolderAppearance m_appearance;
    double m_size;
    std::optional<QHDynamicColor> m_plainTint;
};

// Registers the accessibility of the folder views' drawn widgets (idempotent).
void registerFolderAccessibility();

} // namespace qh
