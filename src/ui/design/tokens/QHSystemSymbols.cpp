/*
 * Turns system symbol names into glyphs of the design system and renders such a glyph as a menu
 * icon. Both functions go through the same table: icon looks the name up, and menuIcon takes the
 * glyph it finds, paints it into one pixmap per scale and collects these in a QIcon. A name
 * missing from the table gives no glyph and then a null icon, so a caller can pass any name
 * without checking it first.
 */
#include "ui/design/tokens/QHSystemSymbols.h"

#include "ui/design/tokens/QHIcon.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace qh::QHSystemSymbols {

// Names match exactly, including case and suffixes: "mic" and "mic.fill" need an entry each
// although both give the same glyph. A new symbol name has to be added here before menuIcon can
// draw it.
std::optional<QHIconName> icon(const QString &symbolName)
{
    // Built once, on the first call, and only read afterwards. Several keys may share a glyph, but
    // a key should appear once, since a hash keeps a single value per key.
    static const QHash<QString, QHIconName> table = {
        {QStringLiteral("accessibility"), QHIconName::accessibility},
        {QStringLiteral("arrow.right"), QHIconName::arrowRight},
        {QStringLiteral("checkmark.circle.fill"), QHIconName::circleCheck},
        {QStringLiteral("doc.text.fill"), QHIconName::fileText},
        {QStringLiteral("envelope.fill"), QHIconName::mail},
        {QStringLiteral("message.fill"), QHIconName::messageCircle},
        {QStringLiteral("mic.fill"), QHIconName::mic},
        {QStringLiteral("terminal.fill"), QHIconName::squareTerminal},
        {QStringLiteral("arrow.down.circle"), QHIconName::circleArrowDown},
        {QStringLiteral("bell.slash"), QHIconName::bellOff},
        {QStringLiteral("bolt.fill"), QHIconName::zap},
        {QStringLiteral("bubble.left.and.text.bubble.right"), QHIconName::messagesSquare},
        {QStringLiteral("calendar"), QHIconName::calendar},
        {QStringLiteral("clock"), QHIconName::clock},
        {QStringLiteral("doc.on.clipboard"), QHIconName::clipboardCopy},
        {QStringLiteral("ear.trianglebadge.exclamationmark"), QHIconName::earOff},
        {QStringLiteral("exclamationmark.triangle.fill"), QHIconName::triangleAlert},
        {QStringLiteral("eye.slash"), QHIconName::eyeOff},
        {QStringLiteral("gearshape"), QHIconName::settings},
        {QStringLiteral("globe"), QHIconName::globe},
        {QStringLiteral("macwindow"), QHIconName::appWindow},
        {QStringLiteral("magnifyingglass"), QHIconName::search},
        {QStringLiteral("mic"), QHIconName::mic},
        {QStringLiteral("mic.slash.fill"), QHIconName::micOff},
        // A note, not a document: the ready scene shows both side by side.
        {QStringLiteral("note.text"), QHIconName::msStickyNote2},
        {QStringLiteral("pause.circle"), QHIconName::circlePause},
        {QStringLiteral("person.2.wave.2"), QHIconName::users},
        {QStringLiteral("person.2.wave.2.fill"), QHIconName::users},
        {QStringLiteral("circle"), QHIconName::circle},
        {QStringLiteral("computermouse"), QHIconName::mouse},
        {QStringLiteral("doc.text"), QHIconName::fileText},
        {QStringLiteral("folder"), QHIconName::folder},
        {QStringLiteral("phone.down"), QHIconName::phoneOff},
        {QStringLiteral("play.circle"), QHIconName::circlePlay},
        {QStringLiteral("questionmark.circle"), QHIconName::circleQuestionMark},
        {QStringLiteral("record.circle"), QHIconName::circleDot},
        {QStringLiteral("sparkles"), QHIconName::sparkles},
        {QStringLiteral("speaker.slash.fill"), QHIconName::volumeX},
        {QStringLiteral("speaker.wave.2.fill"), QHIconName::volume2},
        {QStringLiteral("square.and.pencil"), QHIconName::squarePen},
        {QStringLiteral("stop.circle"), QHIconName::circleStop},
        {QStringLiteral("trophy.fill"), QHIconName::trophy},
        {QStringLiteral("video"), QHIconName::video},
        {QStringLiteral("video.circle"), QHIconName::video},
        {QStringLiteral("waveform"), QHIconName::audioLines},
        {QStringLiteral("waveform.slash"), QHIconName::audioLines},
        {QStringLiteral("xmark.circle"), QHIconName::circleX},
    };
    const auto found = table.constFind(symbolName);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

QIcon menuIcon(const QString &symbolName, const QColor &color)
{
    const std::optional<QHIconName> name = icon(symbolName);
    // An unknown name yields a null QIcon, which isNull() tells apart from a drawn one.
    if (!name)
        return {};
    QIcon result;
    for (const int scale : {1, 2}) {
        // Scale 2 gives 32 by 32 device pixels. With the device pixel ratio set to 2 the painter
        // still sees 16 by 16 units, so the same rectangle and stroke serve both scales.
        QPixmap pixmap(QSize(16, 16) * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap holds undefined pixels, so it is cleared before the glyph is drawn over it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QHIcon::paint(painter, QRectF(0, 0, 16, 16), *name, color, QHIcon::Options{16.0, 1.75, false});
        // Painting has to end before the pixmap is handed on, as a pixmap should not be copied
        // while a painter is active on it.
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace qh::QHSystemSymbols
