/*
 * Draws the outline of the coming notepad in a click-through window of its own. The window is
 * larger than the notepad by a margin on each side, which leaves room for the shadow, and the
 * outline is inset by the same margin, so it lands on the notepad's frame. With a compositor the
 * picture is translucent; without one the window itself is cut down to the four strips of the
 * border.
 */
#include "ui/widget/control/WidgetNotepadPreview.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHWindowAccessible.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/widget/control/FloatingWidgetPlatform.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qh::widget {

namespace {
constexpr double cornerRadius = 12;
constexpr double borderWidth = 2;

// A black drop of `shape`, blurred as the design system blurs its shadows (the radius is the
// blur's deviation), at `opacity`, `dy` down.
void drawDrop(QPainter &p, const QPainterPath &shape, double opacity, double radius, double dy)
{
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Three deviations hold nearly all of a Gaussian blur, and one more unit covers rounding: a
    // radius of 12 reaches 37.
    const double reach = std::ceil(3 * radius) + 1;
    const QImage mask = QHShadows::blurredMask(shape, radius, ratio, reach);
    if (mask.isNull())
        return;
    p.save();
    p.setOpacity(p.opacity() * opacity);
    // The image extends past the shape by the reach, so it starts that far up and left; dy then
    // lowers it. With a reach of 37 and dy 6 it starts 37 left of the shape and 31 above.
    p.drawImage(shape.boundingRect().topLeft() - QPointF(reach, reach - dy), mask);
    p.restore();
}
} // namespace

NotepadPreviewOutline::NotepadPreviewOutline(bool translucent, QWidget *parent)
    : QWidget(parent)
    , m_translucent(translucent)
{
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A picture of where the notepad will go: nothing a reader could name or act on.
    qhLeaveOutOfAccessibleTree(this);
}

void NotepadPreviewOutline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    const QPainterPath shape = QHShapeTokens::roundedRect(outline, cornerRadius);
    if (m_translucent) {
        // The shadows lie outside the outline only, so the faint fill shows what is below.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        outside = outside.subtracted(shape);
        p.save();
        // Must be undone before the fill, which lies wholly inside the area this clip excludes.
        p.setClipPath(outside);
        drawDrop(p, shape, 0.18, 12, 6);
        drawDrop(p, shape, 0.12, 0.5, 0);
        p.restore();
        p.fillPath(shape, WidgetPalette::whiteVeil10);
    }
    // The border, inside the shape.
    const QPainterPath border = QHShapeTokens::roundedRect(
        outline.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2), cornerRadius - borderWidth / 2);
    // The pen straddles its path, which runs 1 inside the outline with radius 11, so the stroke of
    // 2 ends exactly at the outline. Without a compositor nothing blends with the desktop, hence
    // the opaque white.
    p.setPen(QPen(m_translucent ? WidgetPalette::whiteVeil45 : WidgetPalette::white, borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(border);
}

NotepadPreviewPanel::NotepadPreviewPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                           | Qt::WindowTransparentForInput)
{
    registerPictureWindowAccessible(staticMetaObject.className());
}

WidgetNotepadPreview::WidgetNotepadPreview(std::shared_ptr<FloatingWidgetPlatform> platform)
    : m_platform(std::move(platform))
{
}

// The panel has no parent to delete it; the outline goes with it as its child. The guarded pointer
// is null if the panel was never built or is already gone.
WidgetNotepadPreview::~WidgetNotepadPreview() { delete m_panel; }

void WidgetNotepadPreview::show(const QRect &notepadFrame)
{
    const bool translucent = m_platform->hasCompositor();
    const int m = NotepadPreviewOutline::margin;
    // A notepad of 400 by 300 at (100, 100) gives a panel of 448 by 348 at (76, 76).
    const QRect frame = notepadFrame.adjusted(-m, -m, m, m);
    if (!m_panel) {
        auto *panel = new NotepadPreviewPanel;
        panel->setObjectName(QStringLiteral("WidgetNotepadPreview"));
        panel->setWindowTitle(QStringLiteral("Quillhaven Notepad Preview"));
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        // Set before the window is first shown, because a native window gets its alpha channel
        // when it is created.
        panel->setAttribute(Qt::WA_TranslucentBackground, translucent);
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        panel->setFocusPolicy(Qt::NoFocus);
        new NotepadPreviewOutline(translucent, panel);
        m_platform->configurePanel(panel);
        m_panel = panel;
    }
    m_panel->setGeometry(frame);
    // The outline is in no layout, so it has to be resized by hand to fill the panel.
    if (auto *outline = m_panel->findChild<NotepadPreviewOutline *>())
        outline->setGeometry(QRect(QPoint(), frame.size()));
    // Every click falls through; without a compositor only the border is drawn at all.
    m_platform->setInputShape(m_panel, {});
    if (!translucent) {
        const QRect inner = QRect(QPoint(), frame.size()).adjusted(m, m, -m, -m);
        const int b = int(borderWidth);
        // QRect's bottom() and right() name the last pixel inside, hence the + 1: with top 24 and
        // height 100, bottom() is 123 and the lower strip covers rows 122 and 123.
        m_platform->setBoundingShape(m_panel, {QRect(inner.left(), inner.top(), inner.width(), b),
                                               QRect(inner.left(), inner.bottom() - b + 1, inner.width(), b),
                                               QRect(inner.left(), inner.top(), b, inner.height()),
                                               QRect(inner.right() - b + 1, inner.top(), b, inner.height())});
    }
    m_panel->show();
    m_panel->raise();
    m_panel->update();
}

void WidgetNotepadPreview::hide()
{
    if (m_panel)
        m_panel->hide();
}

} // namespace qh::widget

#include "moc_WidgetNotepadPreview.cpp"
