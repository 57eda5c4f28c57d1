#include "ui/scratchpad/windows/ScratchpadWindowController.h"

#include "ui/scratchpad/editor/ScratchpadTextView.h"
#include "scratchpad/notes/ScratchpadLogging.h"
#include "scratchpad/notes/ScratchpadTransformsModel.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "scratchpad/session/ScratchpadPlacement.h"
#include "scratchpad/session/ScratchpadSession.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"
#include "ui/design/overlays/ReachableWindow.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QTextEdit>
#include <QVBoxLayout>

namespace qh {

ScratchpadWindowController::ScratchpadWindowController(std::unique_ptr<ScratchpadWindowModel> model, ScratchpadWindowSystem &system,
                                                       ScratchpadDesktopEvents &desktop, const MakeContent &makeContent,
                                                       EditorView editorView, QObject *parent)
    : ScratchpadWindowPort(parent), m_model(std::move(model)), m_system(system), m_editorView(std::move(editorView)),
      m_panel(std::make_unique<ScratchpadPanel>(ScratchpadPanel::Role::Note, compactSize.toSize(), desktop))
{
    m_panel->installEventFilter(this);
    // The root view fills the panel and follows its size; it never sizes the window itself.
    auto *layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget *content = makeContent ? makeContent(*this) : nullptr;
    if (!content)
        content = new QWidget;
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(content);

    // A screen that goes, or shrinks, under a shown window takes the top bar (the tabs and the
    // strip the window is dragged by) with it: the window comes back onto the screens there are.
    constexpr int topBarHeight = 44;
    m_reach = new ReachableWindow(m_panel.get(), topBarHeight, this);
    m_reach->areas = [&system = m_system] {
        QList<QRect> areas;
        for (const ScratchpadWindowSystem::Screen &screen : system.screens())
            areas.append(ScratchpadPlacement::flip(screen.visible, system.mainBottom()).toRect());
        return areas;
    };
    // The outline is what must stay in reach: the shadow's room around it may run off a screen.
    m_reach->refit = [this, topBarHeight] {
        const QRect outline = m_panel->frame();
        const QSize minimum = m_panel->minimumSize().shrunkBy(ScratchpadPanel::shadowRoom());
        const QRect fitted = reachable_frame::fit(outline, m_reach->areas(), topBarHeight, minimum);
        if (fitted != outline)
            m_panel->setFrame(fitted);
    };

    QPointer<ScratchpadWindowController> self(this);
    m_panel->onHideRequest = [self] {
        if (self)
            self->hide();
    };
    m_panel->windowKeys = [self](QKeyEvent *event) { return self && self->handleKey(event); };
    m_panel->onCancel = [self] {
        if (self)
            self->cancelTransform();
    };
    m_model->onDetach = [self](const QUuid &sessionID) {
        if (self && self->manager)
            self->manager->detach(sessionID, self);
    };
    m_model->onMoveWindow = [self] {
        if (!self || !self->manager)
            return;
        const QRectF frame = self->frame();
        const QPointF pointer = self->manager->pointer();
        self->manager->beginDrag(self, QPointF(pointer.x() - frame.left(), frame.bottom() - pointer.y()));
    };
    m_model->onEmpty = [self] {
        if (self)
            self->end();
    };
}

ScratchpadWindowController::~ScratchpadWindowController()
{
    // Sessions go before the panel that shows their editors.
    m_model.reset();
    // Closing the window in ~QWidget deactivates it; by then the panel is only a QWidget and
    // this controller has no sessions, so it must no longer hear the panel's events.
    m_panel->removeEventFilter(this);
}

QRectF ScratchpadWindowController::frame() const
{
    return ScratchpadPlacement::flip(QRectF(m_panel->frame()), m_system.mainBottom());
}

void ScratchpadWindowController::setFrame(const QRectF &frame)
{
    m_panel->setFrame(ScratchpadPlacement::flip(frame, m_system.mainBottom()).toRect());
}

void ScratchpadWindowController::present(const std::optional<QRectF> &requested)
{
    const QList<ScratchpadWindowSystem::Screen> screens = m_system.screens();
    const QPointF mouse = m_system.pointer();
    std::optional<QRectF> preferred;
    for (const auto &screen : screens) {
        if (screen.frame.contains(mouse)) {
            preferred = screen.visible;
            break;
        }
    }
    if (!preferred && !screens.isEmpty())
        preferred = screens.first().visible;

    QList<QRectF> visibles;
    for (const auto &screen : screens)
        visibles.append(screen.visible);
    const QRectF current = frame();
    const QRectF fitted = ScratchpadPlacement::fit(requested.value_or(current), visibles, preferred);
    if (fitted != current)
        setFrame(fitted);

    // Only another application's window is recorded: coming up over our own keeps the first record.
    const auto front = m_system.frontWindow();
    if (!front || !front->process || *front->process != m_system.ownProcess())
        m_previousApp = front;

    if (m_panel->isVisible() && m_system.isKey(m_panel.get()) && !m_panel->inputFocus().claimed())
        m_system.orderOut(m_panel.get());
    m_system.orderFront(m_panel.get());
    const bool key = m_system.isKey(m_panel.get());
    if (key && m_panel->isVisible())
        m_panel->inputFocus().claim();
    if (m_panel->layout())
        m_panel->layout()->activate();
    focusActiveEditor();
    QWidget *editor = activeEditorView();
    // The panel's own focus widget: the window manager may hand the panel the keyboard a moment
    // later, and the note already holds the panel's focus then.
    const bool editorFocused = editor && m_panel->focusWidget() == editor;
    qCDebug(lcScratchpad, "Scratchpad presented level=3 key=%s editor=%s", key ? "true" : "false",
            editorFocused ? "true" : "false");
    if (key && onFocus)
        onFocus(this);
}

QWidget *ScratchpadWindowController::activeEditorView() const
{
    ScratchpadSession *session = m_model->activeSession();
    return session && m_editorView ? m_editorView(session) : nullptr;
}

void ScratchpadWindowController::focusActiveEditor()
{
    QWidget *view = activeEditorView();
    if (!view)
        return;
    if (view->window() == m_panel.get() && m_panel->isVisible()) {
        view->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (auto *text = qobject_cast<ScratchpadTextView *>(view))
        text->focusesWhenInWindow = true;
    else
        view->setFocus(Qt::OtherFocusReason);
}

void ScratchpadWindowController::toggleSize()
{
    const QRectF current = frame();
    // The window's screen is the one holding most of it (the earlier on a tie), else the main one:
    // a window that only reaches over onto another screen stays where it is.
    QRectF visible;
    qreal most = 0;
    const QList<ScratchpadWindowSystem::Screen> screens = m_system.screens();
    for (const auto &screen : screens) {
        const QRectF shared = screen.frame.intersected(current);
        const qreal area = shared.width() * shared.height();
        if (area > most) {
            most = area;
            visible = screen.visible;
        }
    }
    if (most <= 0 && !screens.isEmpty())
        visible = screens.first().visible;
    const QSizeF size = current.width() <= compactWidthLimit ? largeSize : compactSize;
    // The top-left corner stays where it is.
    QRectF target(current.left(), current.top() + current.height() - size.height(), size.width(), size.height());
    // With no screen at all there is nothing to keep it on: clamping into an empty rectangle
    // would shrink the window to nothing.
    if (!visible.isEmpty())
        target = ScratchpadPlacement::clamp(target, visible);
    const QRect qtTarget = ScratchpadPlacement::flip(target, m_system.mainBottom()).toRect();
    if (m_system.reduceMotion() || !m_panel->isVisible()) {
        m_panel->setFrame(qtTarget);
        return;
    }
    // The window's own geometry: the outline and its shadow's room move as one.
    auto *animation = new QPropertyAnimation(m_panel.get(), "geometry", m_panel.get());
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(qtTarget.marginsAdded(ScratchpadPanel::shadowRoom()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScratchpadWindowController::hide()
{
    m_model->flushSessions();
    m_panel->inputFocus().release();
    m_system.orderOut(m_panel.get());
    returnFocusToPreviousApp();
    if (onHide)
        onHide(this);
}

void ScratchpadWindowController::end()
{
    m_ended = true;
    m_panel->inputFocus().release();
    m_system.orderOut(m_panel.get());
    returnFocusToPreviousApp();
    if (onEnd)
        onEnd(this);
}

void ScratchpadWindowController::returnFocusToPreviousApp()
{
    if (!m_previousApp || !m_system.applicationActive() || !m_system.isAlive(*m_previousApp))
        return;
    // With the main window (or another ordinary window of ours) showing, it keeps the keyboard.
    if (!m_system.ordinaryWindowShowing())
        m_system.activate(*m_previousApp);
    m_previousApp.reset();
}

bool ScratchpadWindowController::handleKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString key = ScratchpadPanel::baseCharacters(event).toLower();
    if (mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return key == u"w" ? (m_model->closeAllSessions(), true) : false;
    if (mods != Qt::ControlModifier)
        return false;
    if (key == u"t") {
        m_model->openSession(std::nullopt);
        focusActiveEditor();
        return true;
    }
    if (key == u"w") {
        if (const auto active = m_model->activeID())
            m_model->closeSession(*active);
        return true;
    }
    if (key == u"c") {
        auto *text = qobject_cast<QTextEdit *>(activeEditorView());
        if (!text || !text->hasFocus() || text->textCursor().hasSelection())
            return false;
        m_model->copyActiveNote();
        return true;
    }
    if (key == u"e") {
        Q_EMIT toggleSidebarRequested(m_panel.get());
        return true;
    }
    return false;
}

void ScratchpadWindowController::cancelTransform()
{
    ScratchpadSession *session = m_model->activeSession();
    if (!session || !session->transforms() || !session->transforms()->isWorking())
        return;
    session->transforms()->cancelTransform();
}

void ScratchpadWindowController::becameKey()
{
    if (m_panel->isVisible())
        m_panel->inputFocus().claim();
    if (onFocus)
        onFocus(this);
}

bool ScratchpadWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel.get()) {
        if (event->type() == QEvent::WindowActivate)
            becameKey();
        else if (event->type() == QEvent::WindowDeactivate)
            m_panel->inputFocus().release();
    }
    return false;
}

ScratchpadWindowPort::Role ScratchpadWindowController::role() const
{
    return m_panel->role() == ScratchpadPanel::Role::Note ? Role::Note : Role::MessagePreview;
}

bool ScratchpadWindowController::isVisible() const
{
    return m_panel->isVisible();
}

bool ScratchpadWindowController::isKeyWindow() const
{
    return m_system.isKey(m_panel.get());
}

bool ScratchpadWindowController::inputFocusClaimed() const
{
    return m_panel->inputFocus().claimed();
}

QList<ScratchpadSessionPort *> ScratchpadWindowController::sessions() const
{
    QList<ScratchpadSessionPort *> out;
    for (ScratchpadSession *session : m_model->sessions())
        out.append(session);
    return out;
}

ScratchpadSessionPort *ScratchpadWindowController::activeSession() const
{
    return m_model->activeSession();
}

void ScratchpadWindowController::removeSession(const QUuid &sessionID)
{
    // The tab of a deleted note goes without a save; a window left empty ends (the model's onEmpty).
    m_model->removeSession(sessionID);
}

} // namespace qh

#include "moc_ScratchpadWindowController.cpp"
