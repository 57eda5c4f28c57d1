/*
 * Builds one frameless tool window on demand and keeps its frame, dock state and pinning
 * consistent while it is moved, hidden and shown again. The window only turns Qt events into
 * signals and hands drags to the window manager, and the panel reacts to those signals. A move or
 * resize first checks whether the dock was left, then saves the frame, then starts a timer that
 * brings a stray window back in reach. `m_placing` marks the panel's own docking, so that it
 * doesn't count as the user's move.
 */
#include "ui/meetings/notepad/MeetingNotepadPanel.h"

#include "core/AppDefaults.h"
#include "ui/design/controls/QHApplicationCommands.h"
#include "ui/design/controls/QHWindowAccessible.h"
#include "ui/design/overlays/ReachableWindow.h"
#include "ui/meetings/notepad/MeetingNotepadDock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace qh {

namespace {
// In a window 400 wide, x from 0 to 5 is the left edge and x from 394 to 399 the right one.
constexpr int kResizeMargin = 6;
// The notepad view's toolbar: its close button, the title and the timer, and the strip the
// window is dragged by.
constexpr int kHeaderHeight = 52;
// Counted from the last move or resize, since each one restarts the timer: moves at 0, 100 and 300
// ms lead to one check at about 700 ms.
constexpr std::chrono::milliseconds kMoveSettleDelay(400);
} // namespace

MeetingNotepadWindow::MeetingNotepadWindow(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    registerWindowAccessible(staticMetaObject.className());
    // Shown beside the user's call without taking the keyboard from it; a click gives it focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Read back by ownPanelHasKeyboard() from whichever window is active, so another window counts
    // by setting the same property.
    setProperty(keyboardTakingProperty, true);
    setWindowTitle(tr("Notepad"));
    setAccessibleName(tr("Notepad"));
    setMinimumSize(notepad_dock::kMinimumWidth, notepad_dock::kMinimumHeight);
    // Without tracking, Qt reports moves only while a button is down, and the cursor would not
    // change on hovering over an edge.
    setMouseTracking(true);
    // Quit and Settings reach the application from here as from the main window.
    QHApplicationCommands::shared().join(this);
}

// Qt has no active window while another application has the keyboard, which gives false; so does a
// window without the property, whose invalid QVariant converts to false.
bool MeetingNotepadWindow::ownPanelHasKeyboard()
{
    QWidget *active = QApplication::activeWindow();
    return active && active->isVisible() && active->property(keyboardTakingProperty).toBool();
}

bool MeetingNotepadWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        Q_EMIT keyChanged(true);
    else if (event->type() == QEvent::WindowDeactivate)
        Q_EMIT keyChanged(false);
    return QWidget::event(event);
}

// Emitted for moves made by code as well as by the user; the panel tells them apart.
void MeetingNotepadWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    Q_EMIT moved();
}

void MeetingNotepadWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Q_EMIT resized();
}

// Two edges are combined in a corner: the point (2, 3) gives left and top. No edges means the
// interior, which mousePressEvent() treats as a move.
Qt::Edges MeetingNotepadWindow::edgesAt(const QPoint &p) const
{
    Qt::Edges edges;
    if (p.x() < kResizeMargin)
        edges |= Qt::LeftEdge;
    if (p.x() >= width() - kResizeMargin)
        edges |= Qt::RightEdge;
    if (p.y() < kResizeMargin)
        edges |= Qt::TopEdge;
    if (p.y() >= height() - kResizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

void MeetingNotepadWindow::mousePressEvent(QMouseEvent *event)
{
    // Presses that no child took land on the background: the window manager moves or resizes.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        const Qt::Edges edges = edgesAt(event->position().toPoint());
        // Both calls return false where the platform can't do the operation, and the press then
        // goes on to QWidget's default handling.
        if (edges ? windowHandle()->startSystemResize(edges) : windowHandle()->startSystemMove()) {
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void MeetingNotepadWindow::mouseMoveEvent(QMouseEvent *event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    // Corners are tested before single edges, because a corner would also match the left or right
    // test below and get the horizontal cursor.
    if ((edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if ((edges & Qt::RightEdge && edges & Qt::TopEdge) || (edges & Qt::LeftEdge && edges & Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void MeetingNotepadWindow::closeEvent(QCloseEvent *event)
{
    // Closing only hides: the next show brings back the same content and frame.
    event->ignore();
    hide();
}

MeetingNotepadPanel::MeetingNotepadPanel(bool pinned, bool docked, std::optional<QString> autosaveName, AppDefaults *defaults,
                                         std::function<QWidget *()> makeContent, QObject *parent)
    : QObject(parent), m_pinned(pinned), m_docked(docked), m_autosaveName(std::move(autosaveName)), m_defaults(defaults),
      m_makeContent(std::move(makeContent)), m_screenAreas(&reachable_frame::screenAreas)
{
    m_activate = [](QWidget *window) {
        window->raise();
        window->activateWindow();
    };
}

MeetingNotepadPanel::~MeetingNotepadPanel()
{
    // The window is created without a parent, so it is freed here, and its ReachableWindow child
    // goes with it. If it was never built the pointer is null and nothing happens.
    delete m_window.data();
}

// Before the window exists only the flag is stored; build() applies it later.
void MeetingNotepadPanel::setPinned(bool pinned)
{
    if (m_pinned == pinned)
        return;
    m_pinned = pinned;
    if (m_window) {
        // Qt would re-create the native window for a new stays-on-top flag; the desktop layer
        // changes the state in place.
        if (m_applyPinning)
            m_applyPinning(m_window, m_pinned);
    }
    Q_EMIT isPinnedChanged();
}

void MeetingNotepadPanel::setDocked(bool docked)
{
    if (m_docked == docked)
        return;
    m_docked = docked;
    Q_EMIT isDockedChanged();
}

void MeetingNotepadPanel::setScreenAreas(ScreenAreas areas)
{
    m_screenAreas = std::move(areas);
    // build() gives the ReachableWindow its own copy of the function, so a later replacement has
    // to be passed on.
    if (m_reach)
        m_reach->areas = m_screenAreas;
}

std::optional<QRect> MeetingNotepadPanel::areaOf(const QWidget *window) const
{
    if (m_area)
        return m_area(window);
    QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

// Reads the text saveFrame() writes, "x y width height". Anything but four whole numbers, such as
// "100 80 360", gives none, and build() falls back to the default frame.
std::optional<QRect> MeetingNotepadPanel::restoredFrame() const
{
    if (!m_autosaveName || !m_defaults)
        return std::nullopt;
    const QStringList parts = m_defaults->stringValue(*m_autosaveName).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // A size under the minimum rejects the whole saved frame instead of being enlarged.
    if (values[2] < notepad_dock::kMinimumWidth || values[3] < notepad_dock::kMinimumHeight)
        return std::nullopt;
    // Saved on screens that may have changed since.
    return reachable_frame::fit(QRect(values[0], values[1], values[2], values[3]), m_screenAreas ? m_screenAreas() : QList<QRect>(),
                                kHeaderHeight, QSize(notepad_dock::kMinimumWidth, notepad_dock::kMinimumHeight));
}

void MeetingNotepadPanel::saveFrame()
{
    if (!m_autosaveName || !m_defaults || !m_window)
        return;
    const QRect g = m_window->geometry();
    const QString text = QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    // This runs on each move event of a drag, so an unchanged frame is not written again.
    if (m_defaults->stringValue(*m_autosaveName) != text)
        m_defaults->setValue(*m_autosaveName, text);
}

void MeetingNotepadPanel::build()
{
    if (m_window)
        return;
    auto *window = new MeetingNotepadWindow;
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_makeContent) {
        if (QWidget *content = m_makeContent())
            layout->addWidget(content);
    }
    window->resize(notepad_dock::kWidth, notepad_dock::kHeight);
    if (const auto saved = restoredFrame())
        window->setGeometry(*saved);
    else
        window->setGeometry(notepad_dock::defaultFrame(areaOf(nullptr).value_or(QRect())));
    m_window = window;
    m_reach = new ReachableWindow(window, kHeaderHeight, window);
    m_reach->areas = m_screenAreas;
    // Refitting goes through keepInReach(), so that a docked window returns to its dock frame
    // rather than merely onto a screen.
    m_reach->refit = [this] { keepInReach(); };
    if (m_applyPinning)
        m_applyPinning(window, m_pinned);
    connect(window, &MeetingNotepadWindow::keyChanged, this, [this](bool key) {
        if (m_key == key)
            return;
        m_key = key;
        Q_EMIT isKeyChanged();
    });
    // A frame the user leaves with its header off every screen comes back in reach once the
    // move has rested a moment (a drag may cross off a screen on its way).
    m_moveSettled = new QTimer(this);
    m_moveSettled->setSingleShot(true);
    m_moveSettled->setInterval(kMoveSettleDelay);
    connect(m_moveSettled, &QTimer::timeout, this, [this] {
        // A window hidden before the timer fires is left alone, since show() checks its reach
        // anyway.
        if (m_window && m_window->isVisible())
            keepInReach();
    });
    // The dock check comes first: were `m_docked` still true when the timer fires, keepInReach()
    // would pull the window the user has just dragged away back into the dock.
    const auto moved = [this] {
        leaveDockCheck();
        saveFrame();
        if (!m_placing)
            m_moveSettled->start();
    };
    connect(window, &MeetingNotepadWindow::moved, this, moved);
    connect(window, &MeetingNotepadWindow::resized, this, moved);
}

// The frame is corrected before the window appears. Qt delivers a hidden window's pending move and
// resize events on showing it, and leaveDockCheck() would then take a docked window outside its
// dock frame for one the user moved.
void MeetingNotepadPanel::show(bool focus)
{
    build();
    // A screen may have gone while the notepad was hidden.
    keepInReach();
    // Has to be read before show(), after which the window is visible in either case.
    const bool mapping = !m_window->isVisible();
    m_window->show();
    m_window->raise();
    // Mapping lets the toolkit write the window's desktop and state afresh: pinning goes again.
    if (mapping && m_applyPinning)
        m_applyPinning(m_window, m_pinned);
    if (focus) {
        m_activate(m_window);
        // A counter rather than a flag, so that each request is a change to its observers, even
        // when the window already has the keyboard.
        ++m_focusRequest;
        Q_EMIT focusRequestChanged();
    }
}

void MeetingNotepadPanel::orderOut()
{
    if (m_window)
        m_window->hide();
}

// Places the window without setting `m_docked`; that is left to setDocked(). Without a window or a
// screen it does nothing.
void MeetingNotepadPanel::dock()
{
    if (!m_window)
        return;
    const auto area = areaOf(m_window);
    if (!area)
        return;
    m_placing = true;
    m_window->setGeometry(notepad_dock::dockFrame(*area));
    m_placing = false;
    // Saved directly because a hidden window gets its move and resize events only when it is next
    // shown.
    saveFrame();
}

void MeetingNotepadPanel::keepInReach()
{
    if (!m_window)
        return;
    if (m_docked)
        dock();
    else
        m_reach->fitNow();
}

void MeetingNotepadPanel::leaveDockCheck()
{
    if (m_placing || !m_docked || !m_window)
        return;
    const auto area = areaOf(m_window);
    if (!area)
        return;
    if (notepad_dock::isDocked(m_window->geometry(), notepad_dock::dockFrame(*area)))
        return;
    // Cleared before the callback, so the owner already sees an undocked panel and the further
    // moves of the same drag return early without calling it again.
    setDocked(false);
    if (onLeftDock)
        onLeftDock();
}

// While docked, the frame is computed from the screen's area and the window itself isn't moved.
// Undocked, or without a screen, it is the window's present geometry.
QRect MeetingNotepadPanel::expectedFrame()
{
    build();
    if (m_docked) {
        if (const auto area = areaOf(m_window))
            return notepad_dock::dockFrame(*area);
    }
    return m_window->geometry();
}

std::optional<std::pair<QRect, QRect>> MeetingNotepadPanel::currentFrames() const
{
    if (!m_window || !m_window->isVisible())
        return std::nullopt;
    const auto area = areaOf(m_window);
    if (!area)
        return std::nullopt;
    return std::pair{m_window->geometry(), *area};
}

} // namespace qh

#include "moc_MeetingNotepadPanel.cpp"
