/*
 * Runs a frameless, translucent window that draws its own shadow, can be resized from its outline
 * and routes keys for the views inside it. The widget's geometry is the visible outline plus a
 * margin for the shadow, and frame() and setFrame() convert between the two. A key press first
 * meets eventFilter(), where the owner's windowKeys may take it, then the focused view, and last
 * keyPressEvent(), which handles Escape and the edit actions. The grips lie above the content, so
 * they are placed again after a resize and after a child is added. Cancelling and closing are
 * handed to the owner's callbacks; the panel does not hide itself.
 */
#include "ui/scratchpad/windows/ScratchpadPanel.h"

#include "ui/design/controls/QHApplicationCommands.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHWindowAccessible.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "scratchpad/session/ScratchpadWindowMetrics.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QRegion>
#include <QLineEdit>
#include <QTextEdit>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qh {

namespace {

constexpr QHShadow panelShadow = QHShadow::lg;

// For a corner, the two bools tell the diagonals apart: left+top gives true == true and
// right+bottom false == false, both SizeFDiag, while right+top gives false == true, so SizeBDiag.
Qt::CursorShape resizeCursor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical)
        return bool(edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

// The strips along the outline, above the content, that resize the panel: the window manager
// gives a frameless window no borders to drag. A reader is told they are not there.
class ScratchpadResizeGrip final : public QWidget {
    Q_OBJECT
public:
    ScratchpadResizeGrip(Qt::Edges edges, ScratchpadPanel *panel) : QWidget(panel), m_edges(edges), m_panel(panel)
    {
        registerControlAccessible("qh::ScratchpadResizeGrip", [](QObject *o) -> QAccessibleInterface * {
            return new HiddenGripAccessible(static_cast<QWidget *>(o));
        });
        setObjectName(QStringLiteral("resizeGrip"));
        // Pressing a grip must not take the keyboard from the text being edited.
        setFocusPolicy(Qt::NoFocus);
        setCursor(resizeCursor(edges));
    }
    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(event);
            return;
        }
        event->accept();
        // The window manager's own resize where it offers one; else the panel follows the pointer.
        QWindow *window = m_panel->windowHandle();
        // When the window manager takes over, m_drag stays empty, so mouseMoveEvent() does nothing
        // and the two resizes cannot compete.
        if (window && m_panel->isVisible() && window->startSystemResize(m_edges))
            return;
        // The start is kept in global coordinates because the grip itself moves with the panel
        // during the drag.
        m_drag = Drag{event->globalPosition().toPoint(), m_panel->geometry()};
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_drag || !(event->buttons() & Qt::LeftButton))
            return;
        event->accept();
        // Each move is worked out from the geometry at the press, not from the last move, so
        // nothing drifts once the minimum size has been hit. Geometry and minimumSize() both
        // include the shadow's margin, so they can be compared directly.
        m_panel->setGeometry(ScratchpadPanel::resizedFrame(m_drag->frame, m_edges, event->globalPosition().toPoint() - m_drag->from,
                                                           m_panel->minimumSize()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_drag.reset();
        event->accept();
    }

private:
    // Reports no role, an invisible state and empty text, which is how the grip stays out of a
    // screen reader's way although it is shown on screen.
    class HiddenGripAccessible final : public QAccessibleWidget {
    public:
        explicit HiddenGripAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
        QAccessible::State state() const override
        {
            QAccessible::State state = QAccessibleWidget::state();
            state.invisible = true;
            return state;
        }
        QString text(QAccessible::Text) const override { return {}; }
    };
    struct Drag {
        QPoint from;
        QRect frame;
    };
    const Qt::Edges m_edges;
    // Also the grip's parent widget, so it outlives the grip.
    ScratchpadPanel *const m_panel;
    std::optional<Drag> m_drag;
};

} // namespace

// contentSize is the size of the visible outline; the window is made larger by the shadow's
// margin. With a margin of 10 on each side, 420 × 380 would give a 440 × 400 window. Only the Note
// role stays above other windows.
ScratchpadPanel::ScratchpadPanel(Role role, QSize contentSize, ScratchpadDesktopEvents &desktop, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | (role == Role::Note ? Qt::WindowStaysOnTopHint : Qt::WindowFlags())),
      m_role(role), m_inputFocus(desktop)
{
    registerWindowAccessible(staticMetaObject.className());
    setAttribute(Qt::WA_TranslucentBackground);
    // Layouts fill the outline; the room around it is the shadow's.
    setContentsMargins(shadowRoom());
    setMinimumFrameSize(minimumPanelSize);
    resize(contentSize.grownBy(shadowRoom()));
    setWindowTitle(tr("Scratchpad"));
    setAccessibleName(tr("Scratchpad"));
    // Keys and clicks of every view inside pass here first.
    qApp->installEventFilter(this);
    // Ctrl+Q and Ctrl+, that no rule here takes reach the application's own commands.
    QHApplicationCommands::shared().join(this);
    for (Qt::Edges edges : {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge), Qt::Edges(Qt::BottomEdge),
                            Qt::LeftEdge | Qt::TopEdge, Qt::RightEdge | Qt::TopEdge, Qt::LeftEdge | Qt::BottomEdge,
                            Qt::RightEdge | Qt::BottomEdge})
        m_grips.append(new ScratchpadResizeGrip(edges, this));
    // A hidden widget gets its resize event only when it is shown, so the first placement is done
    // here.
    placeResizeGrips();
}

ScratchpadPanel::~ScratchpadPanel()
{
    // The application object may already be gone when the panel is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

// The application-wide filter sees events for every object, including QWindows, which the cast
// turns into null. isAncestorOf() stops at window borders, so a dialog or popup parented to the
// panel does not count as its own.
bool ScratchpadPanel::ownsWidget(QObject *object) const
{
    auto *w = qobject_cast<QWidget *>(object);
    return w && (w == this || isAncestorOf(w));
}

// Takes the larger of the light and dark extents on each side, rounded up, so switching the look
// never changes the window's geometry: extents of 10.2 and 12.5 give 13. Computed once and then
// shared by all panels.
QMargins ScratchpadPanel::shadowRoom()
{
    static const QMargins room = [] {
        const QMarginsF light = QHShadows::extent(panelShadow, false), dark = QHShadows::extent(panelShadow, true);
        const auto side = [](qreal a, qreal b) { return int(std::ceil(std::max(a, b))); };
        return QMargins(side(light.left(), dark.left()), side(light.top(), dark.top()), side(light.right(), dark.right()),
                        side(light.bottom(), dark.bottom()));
    }();
    return room;
}

QRect ScratchpadPanel::frame() const
{
    return geometry().marginsRemoved(shadowRoom());
}

void ScratchpadPanel::setFrame(const QRect &frame)
{
    setGeometry(frame.marginsAdded(shadowRoom()));
}

void ScratchpadPanel::setMinimumFrameSize(QSize size)
{
    setMinimumSize(size.grownBy(shadowRoom()));
}

void ScratchpadPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QHShadows::paint(painter, QHShapeTokens::roundedRect(QRectF(contentsRect()), ScratchpadWindowMetrics::windowCornerRadius),
                     panelShadow, QHDrawContext::of(this).appearance);
}

// Moves only the named edges and leaves the opposite ones fixed. The clamp acts on the moving
// edge, so a panel at its minimum stops instead of sliding: with left 100, width 400 and minimum
// width 320, dragging the left edge by +150 gives min(250, 180) = 180, and the right side stays at
// 500.
QRect ScratchpadPanel::resizedFrame(const QRect &start, Qt::Edges edges, QPoint delta, QSize minimum)
{
    // Right and bottom are one past the last pixel, unlike QRect::right() and bottom(), so that
    // plain subtraction gives the size.
    int left = start.left(), top = start.top(), right = start.left() + start.width(), bottom = start.top() + start.height();
    if (edges & Qt::LeftEdge)
        left = std::min(left + delta.x(), right - minimum.width());
    if (edges & Qt::RightEdge)
        right = std::max(right + delta.x(), left + minimum.width());
    if (edges & Qt::TopEdge)
        top = std::min(top + delta.y(), bottom - minimum.height());
    if (edges & Qt::BottomEdge)
        bottom = std::max(bottom + delta.y(), top + minimum.height());
    return {left, top, right - left, bottom - top};
}

void ScratchpadPanel::placeResizeGrips()
{
    const int m = resizeMargin;
    const QRect outline = contentsRect();
    const int w = outline.width(), h = outline.height();
    // Corners are m × m squares and the sides fill the gaps between them, so no two grips overlap.
    // If m were 6 and w 400, the top grip would start at 6 and be 388 wide, and the right one
    // would start at 394. The max() keeps a tiny outline from giving negative lengths.
    for (QWidget *grip : std::as_const(m_grips)) {
        const Qt::Edges edges = static_cast<ScratchpadResizeGrip *>(grip)->edges();
        const int x = edges & Qt::LeftEdge ? 0 : edges & Qt::RightEdge ? w - m : m;
        const int y = edges & Qt::TopEdge ? 0 : edges & Qt::BottomEdge ? h - m : m;
        const int gw = edges & (Qt::LeftEdge | Qt::RightEdge) ? m : std::max(0, w - 2 * m);
        const int gh = edges & (Qt::TopEdge | Qt::BottomEdge) ? m : std::max(0, h - 2 * m);
        // Child coordinates start at the window's corner, in the shadow, hence the offset to the
        // outline.
        grip->setGeometry(outline.left() + x, outline.top() + y, gw, gh);
        grip->raise();
    }
}

bool ScratchpadPanel::event(QEvent *event)
{
    // The dark look's shadow is another.
    if (event->type() == EnvironmentChangeEvent::eventType())
        update();
    // The native window exists by now; an earlier call from a resize may have found no handle to
    // mask.
    if (event->type() == QEvent::Show)
        keepShadowFromInput();
    // Content added after the grips (the owner's root view) must not cover them.
    if (event->type() == QEvent::ChildAdded && !m_gripsQueued) {
        // The flag folds several additions in a row into one pass, which runs from the event loop
        // once the new children are in place.
        m_gripsQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_gripsQueued = false;
            placeResizeGrips();
        }, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void ScratchpadPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeResizeGrips();
    keepShadowFromInput();
}

void ScratchpadPanel::keepShadowFromInput()
{
    // A Wayland window's mask is only its input region (the drawing is not cut): presses on the
    // shadow reach the window under it. On X11 the platform layer shapes the window.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && windowHandle())
        windowHandle()->setMask(QRegion(contentsRect()));
}

// Derives the character from the key code rather than the event's text, which Ctrl can turn into a
// control character. Letters come out in lower case whether or not Shift is held, so they must be
// tested before the wider ASCII range that contains them. Keys outside printable ASCII give an
// empty string.
QString ScratchpadPanel::baseCharacters(const QKeyEvent *event)
{
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return QString(QChar(char16_t(key)));
    return {};
}

bool ScratchpadPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The press is only observed: returning false lets it go on to the widget that was clicked.
    if (event->type() == QEvent::MouseButtonPress && m_role == Role::Note && ownsWidget(watched)) {
        if (isVisible() && isActiveWindow())
            m_inputFocus.claim();
        return false;
    }
    if (event->type() != QEvent::KeyPress || !ownsWidget(watched))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // The owner first; the event reaches only the widget with the focus, so ask once there.
    if (watched != QApplication::focusWidget() && watched != this)
        return false;
    if (!windowKeys || !windowKeys(key))
        return false;
    // Returning true ends delivery here, so neither the focused view nor keyPressEvent() sees a
    // key the owner took.
    key->accept();
    return true;
}

// Returns whether the action was taken; on false, keyPressEvent() goes on with the key. An owner's
// performEditAction replaces the whole lookup, so its false is final too. Otherwise the focused
// widget inside the panel is asked by slot name, which works for any class that has such a slot.
bool ScratchpadPanel::sendEditAction(ScratchpadPanelKeys::EditAction action)
{
    if (performEditAction)
        return performEditAction(action);
    QWidget *target = QApplication::focusWidget();
    if (!target || !isAncestorOf(target))
        return false;
    const char *slot = nullptr;
    switch (action) {
    case ScratchpadPanelKeys::EditAction::Cut:
        slot = "cut";
        break;
    case ScratchpadPanelKeys::EditAction::Copy:
        slot = "copy";
        break;
    case ScratchpadPanelKeys::EditAction::Paste:
        slot = "paste";
        break;
    case ScratchpadPanelKeys::EditAction::SelectAll:
        slot = "selectAll";
        break;
    case ScratchpadPanelKeys::EditAction::PasteAsPlainText:
        slot = "pasteAsPlainText";
        break;
    case ScratchpadPanelKeys::EditAction::Find:
    case ScratchpadPanelKeys::EditAction::None:
        return false;
    }
    if (action == ScratchpadPanelKeys::EditAction::PasteAsPlainText && target->metaObject()->indexOfMethod("pasteAsPlainText()") < 0) {
        // The stock text fields (a message's bubble, the search field) have no such command:
        // they get the clipboard's words without their formatting.
        const QString text = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
        if (auto *edit = qobject_cast<QTextEdit *>(target); edit && !edit->isReadOnly()) {
            edit->insertPlainText(text);
            return true;
        }
        if (auto *line = qobject_cast<QLineEdit *>(target); line && !line->isReadOnly()) {
            line->insert(text);
            return true;
        }
        return false;
    }
    // False when the target has no such slot, for example when a button has the focus.
    return QMetaObject::invokeMethod(target, slot);
}

// Reached by keys no view took.
void ScratchpadPanel::keyPressEvent(QKeyEvent *event)
{
    // Escape with a modifier is not a cancel and falls through to the rules below. Plain Escape is
    // consumed even when no onCancel is set.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (onCancel)
            onCancel();
        event->accept();
        return;
    }
    const QString characters = baseCharacters(event);
    const ScratchpadPanelKeys::EditAction action = ScratchpadPanelKeys::editAction(event->modifiers(), characters);
    // Tried before the swallowing rule below, which would otherwise stop Ctrl shortcuts that an
    // edit action could still serve.
    if (action != ScratchpadPanelKeys::EditAction::None && sendEditAction(action)) {
        event->accept();
        return;
    }
    // Ctrl shortcuts nobody took stop here, so they never act on the window below.
    if (m_role == Role::Note && ScratchpadPanelKeys::swallowsUnhandled(event->modifiers(), characters)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScratchpadPanel::closeEvent(QCloseEvent *event)
{
    // The panel is kept; its owner hides it.
    event->ignore();
    // Without this callback a close request has no effect, since the event has already been
    // refused.
    if (onHideRequest)
        onHideRequest();
}

} // namespace qh

#include "moc_ScratchpadPanel.cpp"
#include "ScratchpadPanel.moc"
