#pragma once

#include "ui/design/tokens/QHIconNames.h"

#include <QPainterPath>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <span>

class QPainter;
class QPaintDevice;
class QColor;
class QRectF;

namespace qh {

// Every icon of the interface, drawn from vector path data compiled into the application.
enum class QHIconName : unsigned char {
#define QH_ICON_ENUM(name) name,
    QH_ICON_NAMES(QH_ICON_ENUM)
#undef QH_ICON_ENUM
};

struct QHIconGlyph {
    QPainterPath stroke; // the outline, stroked
    QPainterPath fill;   // filled shapes (Material drawings, colour dots)

    // The table of every name's glyph, parsed on first use and kept for the process.
    static std::span<const QHIconGlyph> table();
    static const QHIconGlyph &of(QHIconName name);

    // Parses a path text: tokens separated by spaces; a number is a coordinate, any other token
    // is a command of which only the first character counts: M x y, L x y, Q cx cy x y,
    // C c1x c1y c2x c2y x y, Z. A command whose number count does not fit adds nothing.
    static QPainterPath parsePath(QStringView text);
};

namespace QHIcon {

// Default size (pixels) and stroke (view-box units) where nothing above sets them.
inline constexpr double defaultSize = 16;
inline constexpr double defaultStroke = 2;

std::span<const QHIconName> allNames();
// "lucide:check", "material:mic/materialsymbolsoutlined/fill1", ...
QString identifier(QHIconName name);
// The name's declaration in the code ("check"), for sheets and messages.
QString codeName(QHIconName name);
std::optional<QHIconName> fromIdentifier(QStringView identifier);

// What an icon draws with, beyond its name. Size and stroke fall back to the surrounding
// values (iconSize/iconStroke); textShift is the shift of the text styles around the icon.
struct Options {
    std::optional<double> size;
    std::optional<double> stroke;
    bool filled = false;
};

// Draws `name` centred in `frame` (a size-by-size square centred in it), moved up by
// `textShift` so that it stays put beside shifted text.
void paint(QPainter &painter, const QRectF &frame, QHIconName name, const QColor &color, const Options &options = {},
           double iconSize = defaultSize, double iconStroke = defaultStroke, double textShift = 0);

// A mark: an icon that tells something about what it stands in (a recovered transcript's badge),
// drawn as paint() draws it. `spokenAs` is what a reader must hear of it in the element that
// holds it (the row's name says "Recovered"); the screens' reading check finds each painted mark
// through the watcher and holds the element under it to those words.
void paintMark(QPainter &painter, const QRectF &frame, QHIconName name, const QColor &color, const QString &spokenAs,
               const Options &options = {}, double iconSize = defaultSize, double iconStroke = defaultStroke,
               double textShift = 0);
// The same for a mark of another kind (a badge's words), painted by its owner in `frame`.
void markPainted(QPainter &painter, const QRectF &frame, const QString &spokenAs);
// Told of each mark as it is painted: the device painted on (a widget for a window's paint), the
// mark's frame in the device's coordinates, and its words. None is set in the application.
using MarkWatcher = std::function<void(QPaintDevice *device, const QRectF &frame, const QString &spokenAs)>;
void watchMarks(MarkWatcher watcher);

// The glyph's outline scaled into a rectangle: scale = width / 24, moved to its top left.
QPainterPath scaledOutline(QHIconName name, const QRectF &rect);
// The part of the scaled outline from t0 to its end, t0 = 1 - min(progress, 1) (nothing for
// progress <= 0): as progress grows the outline is drawn from its end backwards.
QPainterPath strokeReveal(QHIconName name, const QRectF &rect, double progress);

} // namespace QHIcon

} // namespace qh
