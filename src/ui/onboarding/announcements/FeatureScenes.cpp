/*
 * Draws still pictures of the product's surfaces, such as a meeting notice, a dictation pill or a
 * launcher, as widgets without mouse or keyboard input. makeFeatureScene picks the class for an
 * entry; its constructor works out the layout and fixes the natural size. The scenes that paint
 * themselves then walk through the same gaps, fonts and strings again in paintEvent, so a change
 * to one of these must be made in both places or contents and size drift apart. Some scenes embed
 * real controls, which are placed by hand, by a layout or rendered through the painter.
 */
#include "ui/onboarding/announcements/FeatureScenes.h"

#include "ai/contracts/EnhancementTypes.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/main/style/StylePage.h"
#include "ui/design/controls/PersonAvatars.h"
#include "ui/onboarding/scenes/ScenePieces.h"
#include "ui/widget/views/WidgetPillViews.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// All scenes share this one translation context, whichever class or free function asks; the texts
// must be filed under it to be found.
QString sceneText(const char *english)
{
    return QCoreApplication::translate("FeatureScenes", english);
}

// The height `text` takes wrapped at `width`.
double wrappedHeight(const QFont &font, const QString &text, double width)
{
    const QFontMetricsF metrics(font);
    // The huge height leaves the width as the sole limit, so the result grows with the number of
    // wrapped lines.
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
}

// Resolves for the light look whatever the surroundings use, so painting with it does not depend
// on the appearance set on the widget.
QColor light(const QHColorValue &token)
{
    return token.resolve(QHAppearance::light);
}

// A drop shadow under a shape: black at `opacity`, blurred by `radius`, `dy` below it.
void paintSceneShadow(QPainter &p, const QPainterPath &shape, double opacity, double radius, double dy)
{
    ScenePaint::paintShadow(p, shape, opacity, radius, dy);
}

void fillStroked(QPainter &p, const QPainterPath &shape, const QColor &fill, const QColor &stroke)
{
    p.fillPath(shape, fill);
    // An invalid colour, as from a default QColor, means no border.
    if (stroke.isValid()) {
        p.save();
        // This replaces a clip the caller has set, until restore brings that one back. The shape
        // should therefore lie inside the caller's clip.
        p.setClipPath(shape);
        p.strokePath(shape, QPen(stroke, 2)); // 1 inside the outline once clipped
        p.restore();
    }
}

void textLine(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    // Saved and restored so that the font and pen do not leak into the caller's next drawing.
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, int(alignment), text);
    p.restore();
}

double textWidth(const QFont &font, const QString &text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace

// --- FeatureScene ---

FeatureScene::FeatureScene(QWidget *parent) : QWidget(parent)
{
    // Also covers child widgets: clicks and hovering pass to whatever lies beneath the scene.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void FeatureScene::setNaturalSize(const QSizeF &size)
{
    // Rounded up, since rounding down would cut the last row or column: 151.2 becomes 152.
    m_natural = QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    resize(m_natural);
}

void FeatureScene::makeLightDrawing()
{
    AppAppearanceAnchor::pinAppearance(this, QHAppearance::light);
    env::set<bool>(this, qhStaticRendering, true);
}

// --- MeetingsSetupScene ---

QList<MeetingsSetupScene::ChecklistItem> MeetingsSetupScene::checklist()
{
    // Measuring, mark placement and painting each call this and match items by position, so the
    // order and count must be the same on each call.
    return {{sceneText("Hear the others"), true}, {sceneText("Meeting transcription"), true}, {sceneText("Calendar"), false}};
}

namespace {
// Heights of the notice's parts, worked out by the same function for the constructor and for
// painting, so the box fits what is drawn in it.
struct SetupNoticeLayout {
    double header, question, pill, height;
};
SetupNoticeLayout setupNoticeLayout()
{
    // The 32 is 16 of padding on either side. The header loses 24 more to its symbol, 16 wide, and
    // the 8 after it.
    const double inner = MeetingsSetupScene::noticeWidth - 32;
    SetupNoticeLayout l;
    l.header = std::max(wrappedHeight(ScenePaint::systemFont(13, QFont::DemiBold), sceneText("Meeting detected"), inner - 24), 16.0);
    l.question = wrappedHeight(ScenePaint::systemFont(12), sceneText("Take notes of this call?"), inner);
    l.pill = QFontMetricsF(ScenePaint::systemFont(12, QFont::DemiBold)).height() + 12;
    // Top to bottom: padding, header, gap, question, gap, pill, padding. A header of 16, a
    // question of 15 and a pill of 27 make 108. The extra 2 above the pill is added again in
    // paintEvent.
    l.height = 16 + l.header + 8 + l.question + 8 + 2 + l.pill + 16;
    return l;
}
// A checklist title's width: the card less its padding, the 16-point mark and the 8 after it.
constexpr double checklistTitleWidth = MeetingsSetupScene::checklistWidth - 32 - 16 - 8;
// At least 18, and taller when a long translation wraps within the title width.
double checklistRowHeight(const MeetingsSetupScene::ChecklistItem &item)
{
    return std::max(18.0, wrappedHeight(ScenePaint::systemFont(12, QFont::Medium), item.title, checklistTitleWidth));
}
double setupChecklistHeight()
{
    // The 32 is the padding above and below; the 10 goes between rows and not after the last.
    // Three single-line rows of 18 give 32 + 54 + 20 = 106.
    double h = 32;
    const auto items = MeetingsSetupScene::checklist();
    for (const auto &item : items)
        h += checklistRowHeight(item);
    return h + 10 * (items.size() - 1);
}
// A done item's mark: a filled disc with its check cut out, so what lies under the card shows
// through the check.
void paintFilledCheckCircle(QPainter &p, const QRectF &rect, const QColor &color)
{
    QPainterPath disc;
    disc.addEllipse(rect.center(), 7, 7);
    // The check is an open line without an area, so it is first turned into a shape 2 wide; only
    // that can be subtracted from the disc.
    QPainterPathStroker stroker;
    stroker.setWidth(2);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QRectF checkBox(rect.center().x() - 5, rect.center().y() - 5, 10, 10);
    p.fillPath(disc.subtracted(stroker.createStroke(QHIcon::scaledOutline(QHIconName::check, checkBox))), color);
}
} // namespace

MeetingsSetupScene::MeetingsSetupScene(QWidget *parent) : FeatureScene(parent)
{
    const double notice = setupNoticeLayout().height;
    const double list = setupChecklistHeight();
    // The taller of the two blocks sets the height and the other is centred beside it: a notice of
    // 108 next to a list of 106 puts the list 1 down.
    const double height = std::max(notice, list);
    m_notice = QRectF(0, (height - notice) / 2, noticeWidth, notice);
    m_checklist = QRectF(noticeWidth + spacing, (height - list) / 2, checklistWidth, list);
    double y = m_checklist.top() + 16;
    for (const ChecklistItem &item : checklist()) {
        const double rowHeight = checklistRowHeight(item);
        // Centres the mark in its row, 1 down in a row of 18. paintEvent picks the marks by index
        // and advances y by the same row height plus 10.
        m_marks.append(QRectF(m_checklist.left() + 16, y + (rowHeight - 16) / 2, 16, 16));
        y += rowHeight + 10;
    }
    setNaturalSize({noticeWidth + spacing + checklistWidth, height});
}

void MeetingsSetupScene::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SetupNoticeLayout l = setupNoticeLayout();

    const QPainterPath card = QHShapeTokens::roundedRect(m_notice, 18);
    // The shadow comes first, so the opaque card covers the part that falls beneath it.
    paintSceneShadow(p, card, 0.4, 14, 6);
    fillStroked(p, card, WidgetPalette::ink, WidgetPalette::charcoal);
    double y = m_notice.top() + 16;
    const double x = m_notice.left() + 16;
    const double inner = noticeWidth - 32;
    ScenePaint::drawSymbol(p, QRectF(x, y, 16, l.header), QStringLiteral("person.2.wave.2.fill"), WidgetPalette::green, 14);
    ScenePaint::drawText(p, QRectF(x + 24, y, inner - 24, l.header), sceneText("Meeting detected"),
                         ScenePaint::systemFont(13, QFont::DemiBold), WidgetPalette::paper, Qt::AlignLeft | Qt::AlignVCenter);
    y += l.header + 8;
    ScenePaint::drawText(p, QRectF(x, y, inner, l.question), sceneText("Take notes of this call?"), ScenePaint::systemFont(12),
                         WidgetPalette::stone, Qt::AlignLeft | Qt::AlignTop);
    y += l.question + 8 + 2;
    const QFont pillFont = ScenePaint::systemFont(12, QFont::DemiBold);
    const QString take = sceneText("Take Notes");
    // The pill hugs its label with 12 on either side, but a long translation cannot push it past
    // the notice's padding.
    const QRectF pill(x, y, std::min(inner, textWidth(pillFont, take) + 24), l.pill);
    p.fillPath(QHShapeTokens::capsule(pill), WidgetPalette::cream);
    textLine(p, pill, take, pillFont, Qt::black, Qt::AlignCenter);

    const QPainterPath list = QHShapeTokens::roundedRect(m_checklist, 14);
    // Nearly transparent, and the scene fills no background, so the card takes its tone from what
    // lies behind the widget.
    p.fillPath(list, QColor::fromRgbF(1, 1, 1, 0.07f));
    y = m_checklist.top() + 16;
    const auto items = checklist();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ChecklistItem &item = items.at(i);
        const double rowHeight = checklistRowHeight(item);
        const QRectF symbol = m_marks.value(i);
        if (item.done)
            paintFilledCheckCircle(p, symbol, WidgetPalette::green);
        else
            QHIcon::paint(p, symbol, QHIconName::circle, WidgetPalette::stone, {16.0, 1.6, false}, 16);
        ScenePaint::drawText(p, QRectF(symbol.right() + 8, y, checklistTitleWidth, rowHeight), item.title,
                             ScenePaint::systemFont(12, QFont::Medium), WidgetPalette::paper, Qt::AlignLeft | Qt::AlignVCenter);
        y += rowHeight + 10;
    }
}

// --- MeetingsLibraryScene ---

namespace {
// Padding, label, gap, meeting row, padding: 108 in all.
constexpr double libraryTodayHeight = 12 + 20 + 8 + 56 + 12;
constexpr double libraryRecordedHeight = 36;
constexpr double libraryAskHeight = 50;
// The order in which paintEvent moves y: margin, title, then the Today card, the recorded row and
// the ask field with 18 before each, and the margin again. The sum is 336.
constexpr double libraryHeight = 28 + 32 + 18 + libraryTodayHeight + 18 + libraryRecordedHeight + 18 + libraryAskHeight + 28;

} // namespace

QStringList MeetingsLibraryScene::facepileNames()
{
    return {QStringLiteral("Ana"), QStringLiteral("Luis"), QStringLiteral("Zorur")};
}

// Repeats by hand the offsets paintEvent steps through, so it can be known without painting: the
// row starts at 118, and the rectangle is 36 square at 66, 128. A changed gap in paintEvent has to
// be changed here as well.
QRectF MeetingsLibraryScene::facepileRect()
{
    // Inside the meeting row of the Today card, after the calendar's colour bar.
    const double rowTop = 28 + 32 + 18 + 12 + 20 + 8;
    return {28 + 12 + 10 + 4 + 12, rowTop + 56 / 2.0 - 18, 36, 36};
}

MeetingsLibraryScene::MeetingsLibraryScene(QWidget *parent) : FeatureScene(parent)
{
    makeLightDrawing();
    setNaturalSize({sceneWidth, libraryHeight});
}

void MeetingsLibraryScene::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the rounded shape is filled; the widget's corners keep what is behind them.
    p.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 16), light(QHColor::background));
    const double x = 28;
    const double w = sceneWidth - 56;
    double y = 28;
    textLine(p, QRectF(x, y, w, 32), sceneText("Meetings"), ScenePaint::figtree(24, 600), light(QHColor::foreground));
    y += 32 + 18;

    const QRectF today(x, y, w, libraryTodayHeight);
    p.fillPath(QHShapeTokens::roundedRect(today, 16), light(QHColor::backgroundTertiary));
    QFont label = ScenePaint::figtree(12, 600);
    label.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    textLine(p, QRectF(x + 12, y + 12, w - 24, 20), sceneText("Today").toUpper(), label, light(QHColor::foreground));
    const QRectF row(x + 12, y + 12 + 20 + 8, w - 24, 56);
    p.fillPath(QHShapeTokens::roundedRect(row, 12), light(QHColor::backgroundSecondary));
    double rx = row.left() + 10;
    p.fillPath(QHShapeTokens::roundedRect(QRectF(rx, row.center().y() - 18, 4, 36), 4), QColor(3, 155, 229));
    rx += 4 + 12;
    paintMeetingFacepile(p, facepileRect(), facepileNames(), QHAppearance::light);
    // Steps past the facepile, which was placed by facepileRect and not by rx.
    rx += 36 + 12;
    const QFont joinFont = ScenePaint::figtree(15, 550);
    const QString join = sceneText("Join + Start");
    const double joinWidth = textWidth(joinFont, join) + 24;
    // Laid out from the right edge. The title and time get what is left up to 12 before the
    // button, so a longer button label narrows them.
    const QRectF joinRect(row.right() - 10 - joinWidth, row.center().y() - 17, joinWidth, 34);
    textLine(p, QRectF(rx, row.center().y() - 20, joinRect.left() - rx - 12, 20), sceneText("Weekly sync"),
             ScenePaint::figtree(15, 400), light(QHColor::foreground));
    textLine(p, QRectF(rx, row.center().y(), joinRect.left() - rx - 12, 20), QStringLiteral("10:00 – 10:30"),
             ScenePaint::figtree(12, 400), light(QHColor::foreground));
    p.fillPath(QHShapeTokens::roundedRect(joinRect, 8), light(QHColor::primary));
    textLine(p, joinRect, join, joinFont, light(QHColor::primaryForeground), Qt::AlignCenter);
    y += libraryTodayHeight + 18;

    const QRectF recorded(x + 12, y, w - 24, libraryRecordedHeight);
    const QRectF tile(recorded.left(), y, 36, 36);
    p.fillPath(QHShapeTokens::roundedRect(tile, 8), light(QHColor::backgroundSecondary));
    ScenePaint::drawSymbol(p, tile, QStringLiteral("doc.text"), light(QHColor::foregroundTertiary), 16);
    const QFont chipFont = ScenePaint::figtree(12, 400);
    const QString folder = sceneText("Product launch");
    // The 16 is the padding of 8 on each side, the 18 the folder symbol of 14 and a gap of 4. The
    // text thus starts 26 in, and chipWidth - 34 is exactly its measured width.
    const double chipWidth = textWidth(chipFont, folder) + 16 + 18;
    const QRectF chip(recorded.right() - chipWidth, recorded.center().y() - 13, chipWidth, 26);
    const QPainterPath chipShape = QHShapeTokens::roundedRect(chip, 4);
    // A transparent fill leaves just the border, with the scene's background showing inside.
    fillStroked(p, chipShape, Qt::transparent, light(QHColor::border));
    ScenePaint::drawSymbol(p, QRectF(chip.left() + 8, chip.top(), 14, 26), QStringLiteral("folder"), light(QHColor::neutral600), 13);
    textLine(p, QRectF(chip.left() + 26, chip.top(), chipWidth - 34, 26), folder, chipFont, light(QHColor::neutral600));
    const double tx = tile.right() + 12;
    // Two lines of 20 are centred on a row of 36, so they reach 2 above and 2 below it.
    textLine(p, QRectF(tx, y - 2, chip.left() - tx - 12, 20), sceneText("Launch plan"), ScenePaint::figtree(15, 400),
             light(QHColor::foreground));
    textLine(p, QRectF(tx, y + 18, chip.left() - tx - 12, 20), QStringLiteral("9:00 • 45 min"), ScenePaint::figtree(12, 400),
             light(QHColor::foregroundTertiary));
    y += libraryRecordedHeight + 18;

    const QRectF ask(x, y, w, libraryAskHeight);
    // A radius of 25 is half the field's height of 50, which makes the ends round.
    fillStroked(p, QHShapeTokens::roundedRect(ask, 25), light(QHColor::shadeWhite), light(QHColor::border));
    textLine(p, ask.adjusted(18, 0, -18, 0), sceneText("Ask anything"), ScenePaint::figtree(15, 400), light(QHColor::foregroundTertiary));
}

// --- InstantDictationScene ---

namespace {
// One source for measuring and painting, so the card's height fits the sentence drawn in it.
QString instantSentence()
{
    return sceneText("Let’s move the review to Thursday, so Zorur can join.");
}
constexpr QSizeF instantPill{96, 36};
constexpr double instantBoltSize = 18;
// The bolt's own frame: as wide as the bolt drawn (its outline and the pen's half width), so the
// 18 on either side are the gaps one sees. In the coordinates of its 18-point square.
QRectF instantBoltFrame()
{
    // The stroke is counted on a grid of 24 and scales with the icon: a stroke of 2 at size 18
    // would be 1.5 wide, half of it 0.75 beyond the outline.
    const double halfPen = instantBoltSize * QHIcon::defaultStroke / 24 / 2;
    const QRectF drawn =
        QHIcon::scaledOutline(QHIconName::zap, QRectF(0, 0, instantBoltSize, instantBoltSize)).boundingRect();
    return {drawn.left() - halfPen, 0, drawn.width() + 2 * halfPen, instantBoltSize};
}
} // namespace

QList<double> InstantDictationScene::levels()
{
    // Shares of the 26 a full bar would measure: 0.9 gives a bar 23.4 high.
    return {0.35, 0.6, 0.9, 0.55, 0.75, 0.4, 0.65, 0.3};
}

InstantDictationScene::InstantDictationScene(QWidget *parent) : FeatureScene(parent)
{
    const double sentence = ScenePaint::wrappedTextSize(ScenePaint::systemFont(13), instantSentence(), cardWidth - 32).height();
    const double ready = QFontMetricsF(ScenePaint::systemFont(11, QFont::DemiBold)).height();
    // Padding, sentence, gap, the small line and padding. paintEvent measures the sentence again
    // at the same width to find where the small line starts.
    const double card = 16 + sentence + 8 + ready + 16;
    const double height = std::max(card, instantPill.height());
    // The card begins after the pill and the bolt as drawn, with 18 on both sides of the bolt.
    const double left = instantPill.width() + 18 + instantBoltFrame().width() + 18;
    m_card = QRectF(left, (height - card) / 2, cardWidth, card);
    setNaturalSize({left + cardWidth, height});
}

void InstantDictationScene::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double mid = height() / 2.0;
    const QRectF pill(0, mid - instantPill.height() / 2, instantPill.width(), instantPill.height());
    const QPainterPath pillShape = QHShapeTokens::capsule(pill);
    paintSceneShadow(p, pillShape, 0.4, 10, 4);
    fillStroked(p, pillShape, Qt::black, WidgetPalette::charcoal);
    const QList<double> bars = levels();
    // Eight bars of 3 with seven gaps of 3 take 45, so in a pill 96 wide the first starts at 25.5
    // and each next one 6 further on.
    const double barsWidth = bars.size() * 3 + (bars.size() - 1) * 3;
    double bx = pill.center().x() - barsWidth / 2;
    for (double level : bars) {
        const double h = level * 26;
        p.fillPath(QHShapeTokens::capsule(QRectF(bx, mid - h / 2, 3, h)), WidgetPalette::paper);
        bx += 6;
    }
    // The symbol is painted in its full square, whose left side is partly empty. Subtracting the
    // frame's left moves the square so that the visible bolt, not the square, starts 18 after the
    // pill.
    const double boltLeft = pill.right() + 18 - instantBoltFrame().left();
    ScenePaint::drawSymbol(p, QRectF(boltLeft, mid - instantBoltSize / 2, instantBoltSize, instantBoltSize), QStringLiteral("bolt.fill"),
                           WidgetPalette::cream, instantBoltSize);
    p.fillPath(QHShapeTokens::roundedRect(m_card, 14), QColor::fromRgbF(1, 1, 1, 0.07f));
    const QRectF text = m_card.adjusted(16, 16, -16, -16);
    const double sentence = ScenePaint::wrappedTextSize(ScenePaint::systemFont(13), instantSentence(), text.width()).height();
    ScenePaint::drawText(p, QRectF(text.left(), text.top(), text.width(), sentence), instantSentence(), ScenePaint::systemFont(13),
                         WidgetPalette::paper, Qt::AlignLeft | Qt::AlignTop);
    textLine(p, QRectF(text.left(), text.top() + sentence + 8, text.width(), text.bottom() - text.top() - sentence - 8),
             sceneText("Ready as you stop"), ScenePaint::systemFont(11, QFont::DemiBold), WidgetPalette::cream,
             Qt::AlignLeft | Qt::AlignTop);
}

// --- AnywhereScene ---

namespace {
constexpr double launcherWidth = 380;
// The query line, the divider, a gap, the padded result and a gap: 133.
constexpr double launcherHeight = 56 + 1 + 8 + 10 + 40 + 10 + 8;
constexpr double mouseSize = 120;
// On the grid of 24, 0.6 at a size of 120 gives a pen 3 wide, which is why mouseFrame adds 1.5 on
// each side.
constexpr double mouseStroke = 0.6;
// The magnifying glass's own frame on the query line, as wide as the glass drawn at 22, in the
// coordinates of its 22-point square: the 18 of padding and the 12 before "Dictate" are taken
// from it.
QRectF glassFrame()
{
    constexpr double size = 22;
    const double halfPen = size * QHIcon::defaultStroke / 24 / 2;
    const QRectF drawn = QHIcon::scaledOutline(QHIconName::search, QRectF(0, 0, size, size)).boundingRect();
    return {drawn.left() - halfPen, 0, drawn.width() + 2 * halfPen, size};
}
// The mouse symbol's own frame, 120 high and as wide as the mouse drawn (its outline and the
// pen's half width), which is narrower than the square its icon is painted in: the 40 of spacing
// and the dot's 6 are taken from the mouse one sees. In the square's coordinates.
QRectF mouseFrame()
{
    const double halfPen = mouseSize * mouseStroke / 24 / 2;
    const QRectF drawn = QHIcon::scaledOutline(QHIconName::mouse, QRectF(0, 0, mouseSize, mouseSize)).boundingRect();
    return {drawn.left() - halfPen, 0, drawn.width() + 2 * halfPen, mouseSize};
}
} // namespace

AnywhereScene::AnywhereScene(QWidget *parent) : FeatureScene(parent), m_divider(new QHDivider(this))
{
    makeLightDrawing();
    // Margins of 24 around the launcher, the 40 gap and the visible mouse. The launcher's 133 is
    // more than the mouse's 120, so the height is 181.
    setNaturalSize({24 + launcherWidth + 40 + mouseFrame().width() + 24, 24 + std::max(launcherHeight, mouseSize) + 24});
    // The hero renders the scene without showing it, so no resize event places the divider.
    placeDivider();
}

void AnywhereScene::resizeEvent(QResizeEvent *event)
{
    FeatureScene::resizeEvent(event);
    placeDivider();
}

void AnywhereScene::placeDivider()
{
    // At the natural height of 181 this is 90.5 - 66.5 + 56 = 80, a whole pixel. toAlignedRect
    // rounds outwards, so a top on a half pixel would make the divider two pixels high.
    const double top = height() / 2.0 - launcherHeight / 2 + 56;
    m_divider->setGeometry(QRectF(24, top, launcherWidth, 1).toAlignedRect());
}

void AnywhereScene::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double mid = height() / 2.0;
    const QRectF window(24, mid - launcherHeight / 2, launcherWidth, launcherHeight);
    fillStroked(p, QHShapeTokens::roundedRect(window, 16), light(QHColor::background), light(QHColor::border));
    const QRectF query(window.left() + 18, window.top(), launcherWidth - 36, 56);
    const QRectF glass = glassFrame();
    // Shifted left by the empty part of the square, so the glass one sees starts at the query's
    // padding and the text can follow 12 after its drawn width.
    ScenePaint::drawSymbol(p, QRectF(query.left() - glass.left(), query.center().y() - glass.height() / 2, glass.height(), glass.height()),
                           QStringLiteral("magnifyingglass"), light(QHColor::foregroundTertiary), glass.height());
    const double textLeft = query.left() + glass.width() + 12;
    textLine(p, QRectF(textLeft, query.top(), query.right() - textLeft, 56), sceneText("Dictate"), ScenePaint::figtree(18, 600),
             light(QHColor::foreground));
    // The tile and the two 20 high lines, padded 10.
    const QRectF result(window.left() + 8, window.top() + 57 + 8, launcherWidth - 16, 10 + 40 + 10);
    p.fillPath(QHShapeTokens::roundedRect(result, 10), light(QHColor::backgroundTertiary));
    const QRectF tile(result.left() + 10, result.center().y() - 16, 32, 32);
    p.fillPath(QHShapeTokens::roundedRect(tile, 8), light(QHColor::primary));
    ScenePaint::drawSymbol(p, tile, QStringLiteral("waveform"), light(QHColor::primaryForeground), 16);
    const double tx = tile.right() + 12;
    textLine(p, QRectF(tx, result.center().y() - 20, result.right() - tx - 10, 20), sceneText("Dictate with Quillhaven"),
             ScenePaint::figtree(15, 550), light(QHColor::foreground));
    textLine(p, QRectF(tx, result.center().y(), result.right() - tx - 10, 20), sceneText("Shortcut"), ScenePaint::figtree(12, 400),
             light(QHColor::foregroundTertiary));

    const QRectF frame = mouseFrame();
    // The top left corner of the mouse as drawn. The icon's square starts further left by its
    // empty margin, while the dot below is placed from this corner.
    const QPointF corner(window.right() + 40, mid - mouseSize / 2);
    const QRectF square(corner.x() - frame.left(), corner.y(), mouseSize, mouseSize);
    QHIcon::paint(p, square, QHIconName::mouse, light(QHColor::background), {mouseSize, mouseStroke, false}, mouseSize);
    p.setPen(Qt::NoPen);
    p.setBrush(light(QHColor::dawn500));
    // Drawn after the mouse so that it lies on top of it.
    p.drawEllipse(QRectF(corner.x() + 6, corner.y() + 58, 18, 18));
}

// --- NewLookScene ---

NewLookScene::NewLookScene(QWidget *parent) : FeatureScene(parent)
{
    // Light look and no pointer input; static rendering stays as the surroundings have it.
    AppAppearanceAnchor::pinAppearance(this, QHAppearance::light);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    const QString initial = styleInitial({});
    // The cards are real controls, so this scene has no painting of its own; the layout places
    // them side by side at equal stretch.
    auto *formal = new StyleToneCard(WritingStyle::Formal, initial, this);
    formal->setEnhancementOn(true);
    formal->setSelected(false);
    // The scene lets the pointer pass through, so a hovered look cannot arise by itself and is set
    // here.
    formal->setHeldHovered(true);
    auto *casual = new StyleToneCard(WritingStyle::Casual, initial, this);
    casual->setEnhancementOn(true);
    casual->setSelected(true);
    row->addWidget(formal, 1, Qt::AlignTop);
    row->addWidget(casual, 1, Qt::AlignTop);
    // The width the layout gives each card: the scene less the gap of 14, halved.
    const double cardWidth = (sceneWidth - 14) / 2;
    // A widget whose height does not depend on its width may answer -1, so the minimum hint serves
    // as the floor. The scene takes the larger of this and the casual card's own hint.
    const int cardHeight = std::max(formal->heightForWidth(int(cardWidth)), formal->minimumSizeHint().height());
    setNaturalSize({sceneWidth, double(std::max(cardHeight, casual->minimumSizeHint().height()))});
}

// --- EveryDetailScene ---

namespace {
constexpr QSizeF everyWindow{340, 300};
const QColor everyControls[] = {QColor::fromRgbF(1.0f, 0.37f, 0.34f), QColor::fromRgbF(1.0f, 0.74f, 0.18f),
                                QColor::fromRgbF(0.16f, 0.79f, 0.25f)};
} // namespace

QList<QHIconName> EveryDetailScene::heroPages()
{
    // Top to bottom in the window's rail; highlightedTile counts positions in this list, so
    // reordering it moves the highlight to another icon.
    return {QHIconName::layoutGrid, QHIconName::disc2, QHIconName::listTodo, QHIconName::msFilePresent, QHIconName::msContentCut,
            QHIconName::msTextFields};
}

EveryDetailScene::EveryDetailScene(QList<QHIconName> pages, QWidget *parent) : FeatureScene(parent), m_pages(std::move(pages))
{
    makeLightDrawing();
    const double height = 24 + everyWindow.height() + 24;
    m_window = QRectF(24, 24, everyWindow.width(), everyWindow.height());
    // The unscaled frame, centred on the scene's height of 348. The scaling in paintEvent does not
    // enter the natural size, so the overhang uses up part of the 36 before the pill and the 24
    // after it.
    m_pill = QRectF(m_window.right() + 36, height / 2 - pillFrame.height() / 2, pillFrame.width(), pillFrame.height());
    // Sized like the pill at its normal scale and then hidden, since a visible child would also be
    // drawn by Qt, unscaled. paintEvent renders it instead.
    auto *processing = new WidgetProcessingContent(this);
    processing->setLabel({});
    processing->setVertical(false);
    processing->setGeometry(m_pill.toRect());
    processing->hide(); // drawn scaled by paintEvent
    m_processing = processing;
    setNaturalSize({m_pill.right() + 24, height});
}

// The frame after paintEvent's scaling about the same centre: a scale of 1.5 would turn a width of
// 100 into 150, starting 75 left of the centre.
QRectF EveryDetailScene::pillDrawnFrame() const
{
    const QPointF c = m_pill.center();
    return QRectF(c.x() - m_pill.width() * pillScale / 2, c.y() - m_pill.height() * pillScale / 2, m_pill.width() * pillScale,
                  m_pill.height() * pillScale);
}

void EveryDetailScene::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath frame = QHShapeTokens::roundedRect(m_window, 16);
    p.fillPath(frame, light(QHColor::backgroundTertiary));
    p.save();
    // Holds the window's contents within its rounded corners. fillStroked sets its own clip for
    // the content card and gives this one back.
    p.setClipPath(frame);
    double x = m_window.left() + 14;
    const double barMid = m_window.top() + 22;
    for (const QColor &control : everyControls) {
        p.setPen(Qt::NoPen);
        p.setBrush(control);
        p.drawEllipse(QRectF(x, barMid - 6, 12, 12));
        x += 12 + 8;
    }
    // Comes to 10. The loop has already moved 8 past the last circle, so the button stands 18 from
    // it.
    x += 10 - 8 + 8;
    const QRectF sidebarButton(x, barMid - 14, 28, 28);
    p.fillPath(QHShapeTokens::roundedRect(sidebarButton, 8), light(QHColor::rowActionHover));
    QHIcon::paint(p, sidebarButton, QHIconName::panelLeft, light(QHColor::foreground), {18.0, 2.1, false}, 18);
    QHIcon::paint(p, QRectF(m_window.right() - 14 - 18, barMid - 9, 18, 18), QHIconName::moon, light(QHColor::foreground),
                  {18.0, std::nullopt, false}, 18);
    const double bodyTop = m_window.top() + 44;
    double ty = bodyTop + 12;
    const double railLeft = m_window.left() + 12;
    // Six tiles of 36 with five gaps of 4 take 236. Starting 56 below the window's top they end at
    // 292, 8 above its bottom; a seventh would be cut off by the clip.
    for (int i = 0; i < m_pages.size(); ++i) {
        const QRectF tile(railLeft, ty, 36, 36);
        if (i == highlightedTile)
            p.fillPath(QHShapeTokens::roundedRect(tile, 6), light(QHColor::neutral200));
        QHIcon::paint(p, tile, m_pages.at(i), light(QHColor::foreground), {20.0, 2.0, false}, 20);
        ty += 36 + 4;
    }
    // Fills what the rail leaves: it starts 60 from the window's left and keeps 8 at the right and
    // bottom, which makes it 272 by 248.
    const QRectF content(railLeft + 36 + 12, bodyTop, m_window.right() - 8 - (railLeft + 48), m_window.bottom() - 8 - bodyTop);
    fillStroked(p, QHShapeTokens::roundedRect(content, 16), light(QHColor::background), light(QHColor::border));
    p.restore();

    // The pill, enlarged about its centre without taking more room.
    p.save();
    const QPointF c = m_pill.center();
    // Read backwards for what happens to a point: the centre is moved to the origin, scaled there
    // and moved back. With the scale alone, the pill would drift away from its place.
    p.translate(c);
    p.scale(pillScale, pillScale);
    p.translate(-c);
    fillStroked(p, QHShapeTokens::capsule(m_pill), WidgetPalette::black, WidgetPalette::charcoal);
    // Painted over the capsule, so the capsule must come first. Leaving out DrawWindowBackground
    // keeps the widget from filling its own rectangle across it.
    m_processing->render(&p, m_pill.topLeft().toPoint(), QRegion(), QWidget::DrawChildren);
    p.restore();
}

// --- ScratchpadMiniWindowArt ---

ScratchpadMiniWindowArt::ScratchpadMiniWindowArt(QWidget *parent) : FeatureScene(parent)
{
    makeLightDrawing();
    setNaturalSize({300, 190});
}

void ScratchpadMiniWindowArt::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF window = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    fillStroked(p, QHShapeTokens::roundedRect(window, 14), light(QHColor::background), light(QHColor::border));
    textLine(p, QRectF(16, 10, 200, 24), sceneText("Scratchpad"), ScenePaint::figtree(13, 600), light(QHColor::foreground));
    p.fillRect(QRectF(0, 42, width(), 1), light(QHColor::border));
    const QString note = sceneText("Ideas for Friday: ask Dori about the launch date, book the room, send the plan.");
    ScenePaint::drawText(p, QRectF(16, 54, width() - 32, 80), note, ScenePaint::figtree(13, 400), light(QHColor::foreground),
                         Qt::AlignLeft | Qt::AlignTop);
    const QFont copyFont = ScenePaint::figtree(12, 550);
    const QString copy = sceneText("Copy");
    const double w = textWidth(copyFont, copy) + 24;
    // Placed from the bottom right corner, 16 from both edges; a longer label grows the button to
    // the left.
    const QRectF button(width() - 16 - w, height() - 16 - 28, w, 28);
    p.fillPath(QHShapeTokens::roundedRect(button, 8), light(QHColor::primary));
    textLine(p, button, copy, copyFont, light(QHColor::primaryForeground), Qt::AlignCenter);
}

// The scene has no parent, so the returned pointer is its sole owner; a caller that puts it under
// a parent widget must release it first.
std::unique_ptr<FeatureScene> makeFeatureScene(WhatsNewEntry::Scene scene)
{
    using S = WhatsNewEntry::Scene;
    // Without a default branch, compilers can warn when a new enumerator is not handled. The
    // return after the switch serves a value outside the enumerators, so the result is never null.
    switch (scene) {
    case S::MeetingsSetup: return std::make_unique<MeetingsSetupScene>();
    case S::InstantDictation: return std::make_unique<InstantDictationScene>();
    case S::NewLook: return std::make_unique<NewLookScene>();
    case S::MeetingsLibrary: return std::make_unique<MeetingsLibraryScene>();
    case S::Anywhere: return std::make_unique<AnywhereScene>();
    case S::EveryDetail: return std::make_unique<EveryDetailScene>(EveryDetailScene::heroPages());
    case S::Scratchpad: return std::make_unique<ScratchpadMiniWindowArt>();
    }
    return std::make_unique<ScratchpadMiniWindowArt>();
}

} // namespace qh

#include "moc_FeatureScenes.cpp"
