/*
 * Decides which scratchpad window answers a request and keeps the list of windows that the other
 * steps work from. A request first drops a pending deferred opening, then picks a listed window or
 * takes a new one through takeController, fills its model with a session and hands it to
 * presentWindow. The callbacks wired in makeController carry focus, edits, copies, hides and
 * endings back here, where they update the last focused window, the resume point and the copy
 * watch. Drags run through m_drag, whose handler moves the dragged window and marks a merge target
 * until the release merges or drops it.
 */
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"

#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadLogging.h"
#include "scratchpad/session/ScratchpadCopyWatch.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "scratchpad/session/ScratchpadSession.h"
#include "scratchpad/session/ScratchpadSessionLibrary.h"
#include "scratchpad/session/ScratchpadWindowModel.h"

namespace qh {

namespace {

// In the placement coordinates a frame holds [left, right) x [top, bottom) with y up: a point on
// the edge two screens share, or two windows, belongs to the one that starts there.
bool holds(const QRectF &frame, QPointF p)
{
    // With screens spanning x 0 to 1920 and 1920 to 3840, a point at x = 1920 fails the first test
    // and passes the second, so two adjoining frames never both claim it.
    return p.x() >= frame.left() && p.x() < frame.right() && p.y() >= frame.top() && p.y() < frame.bottom();
}

// The visible frame of the screen the point is on, else of the main screen (listed first).
QRectF visibleFrameAt(const QList<ScratchpadWindowSystem::Screen> &screens, QPointF p)
{
    // The match is made on the full frame, so a point outside the visible part still finds its
    // screen; what comes back is the visible part. With no screens listed the result is an empty
    // rectangle.
    for (const auto &screen : screens) {
        if (holds(screen.frame, p))
            return screen.visible;
    }
    return screens.isEmpty() ? QRectF() : screens.first().visible;
}

} // namespace

// The clock, system and desktop pointers are dereferenced here or in makeController and must be
// set; the copy watch may be null. m_drag takes its clock from m_deps, which works because m_deps
// is declared before it and so is built first.
ScratchpadWindowManager::ScratchpadWindowManager(Dependencies deps, QObject *parent)
    : ScratchpadWindowManagerPort(parent), m_deps(std::move(deps)), m_drag(*m_deps.clock)
{
    ScratchpadWindowSystem *system = m_deps.system;
    // The lambda holds the plain system pointer, so the system has to outlive this manager.
    pointer = [system] { return system->pointer(); };
    presentHook = [](ScratchpadWindowController *controller, const Frame &frame) { controller->present(frame); };
    if (m_deps.copyWatch) {
        QPointer<ScratchpadWindowManager> self(this);
        m_deps.copyWatch->onPasted = [self](const QUuid &sessionID, const QUuid &noteID) {
            if (self)
                self->pasted(sessionID, noteID);
        };
    }
}

ScratchpadWindowManager::~ScratchpadWindowManager()
{
    // The drag goes first because ending it still walks the windows to clear their merge marks.
    endDrag();
    if (m_deps.copyWatch)
        m_deps.copyWatch->onPasted = nullptr;
    // Windows going with the application leave the resume point as the quit left it.
    m_deps.notes.remember = nullptr;
    // Windows go while the library they save into is still there.
    const QList<ScratchpadWindowController *> all = m_controllers;
    // The list is emptied before the windows are deleted: this object still exists while they go,
    // so a callback fired from a window's destruction reaches it and must not find half-deleted
    // windows in the list.
    m_controllers.clear();
    qDeleteAll(all);
    m_spare.reset();
}

QList<ScratchpadWindowPort *> ScratchpadWindowManager::controllers() const
{
    QList<ScratchpadWindowPort *> out;
    for (ScratchpadWindowController *c : m_controllers)
        out.append(c);
    return out;
}

QList<ScratchpadWindowController *> ScratchpadWindowManager::visibleWindows() const
{
    QList<ScratchpadWindowController *> out;
    for (ScratchpadWindowController *c : m_controllers) {
        if (c->isVisible())
            out.append(c);
    }
    return out;
}

// An empty frame means that no position is requested for the window; a filled one gives it a
// place. With no hook set nothing is shown.
void ScratchpadWindowManager::presentWindow(ScratchpadWindowController *controller, const Frame &frame)
{
    if (presentHook)
        presentHook(controller, frame);
}

// The pointer is only compared, so a window that has ended or was never listed is ignored. A
// visible window is brought up where it stands, a hidden one is placed by the pointer.
void ScratchpadWindowManager::present(ScratchpadWindowPort *window)
{
    for (ScratchpadWindowController *c : std::as_const(m_controllers)) {
        if (c == window) {
            presentWindow(c, c->isVisible() ? Frame() : Frame(frame(c, std::nullopt)));
            return;
        }
    }
}

// ---- showing ------------------------------------------------------------------------------------

void ScratchpadWindowManager::showWindows(const std::optional<Origin> &origin)
{
    // A request made while an opening waits for the notes is the user asking again: it shows at once.
    const bool mayWait = m_deferred == 0;
    // Clearing the pending id has to come after mayWait was read, since it sets m_deferred to 0
    // and the test would then always pass.
    cancelDeferredOpening();
    QList<ScratchpadWindowController *> hidden;
    for (ScratchpadWindowController *c : std::as_const(m_controllers)) {
        if (!c->isVisible())
            hidden.append(c);
    }
    // This branch covers two cases: no window exists, or those that exist are all on screen
    // already. In the second a further window opens, and resumePoint gives nothing.
    if (hidden.isEmpty()) {
        // Which note comes back is known once the notes are in: until then a blank note would
        // stand in for it, and be remembered in its place.
        if (mayWait && resumeWaitsForNotes()) {
            // When the wait ends m_notesAwaited is set, so the repeated call gets past this test
            // and opens a window even if the notes did not load.
            QPointer<ScratchpadWindowManager> self(this);
            openWhenLoaded([self, origin] {
                if (self)
                    self->showWindows(origin);
            });
            return;
        }
        // The resume point must be read before takeController, which adds a window to the list;
        // resumePoint answers only while that list is empty.
        const std::optional<ScratchpadResumePoint> resume = resumePoint();
        ScratchpadWindowController *controller = takeController();
        controller->model().openSession(resume ? std::optional(resume->noteID) : std::nullopt);
        // The remembered frame is used only when no origin was given; a request from a particular
        // place puts the window there, though the remembered note still opens in it.
        presentWindow(controller, resume && !origin ? resume->frame : frame(controller, origin));
        qCInfo(lcScratchpad, "Scratchpad window shown new=1");
        return;
    }
    // The last focused window is preferred if it is among the hidden ones, else the one added last
    // is taken.
    ScratchpadWindowController *chosen = m_lastFocused && hidden.contains(m_lastFocused.data()) ? m_lastFocused.data() : hidden.last();
    ScratchpadWindowController *target = chosen;
    // A new tab is added only if the active one has text; an empty editor already serves as the
    // blank tab. If the chosen window is full, openNewTab answers with another window, and the
    // chosen one is then shown by the loop below with the rest.
    const bool newTab = m_deps.notes.openBehavior && m_deps.notes.openBehavior() == ScratchpadOpenBehavior::OpenInNewTab;
    ScratchpadSession *active = chosen->model().activeSession();
    if (newTab && active && active->editor() && !active->editor()->isEmpty()) {
        if (const auto opened = openNewTab(chosen))
            target = opened->first;
    }
    for (ScratchpadWindowController *c : std::as_const(hidden)) {
        if (c != target)
            presentWindow(c, std::nullopt);
    }
    // The target comes last so that it ends up key; a given origin moves even a reappearing window.
    if (target == chosen && !origin)
        presentWindow(target, std::nullopt);
    else
        presentWindow(target, frame(target, origin));
    qCInfo(lcScratchpad, "Scratchpad windows shown total=%lld", qlonglong(m_controllers.size()));
}

void ScratchpadWindowManager::open(const QUuid &noteID, const std::optional<Origin> &origin)
{
    // A deleted note is turned away before the pending opening is cancelled, so such a request
    // leaves an earlier one waiting.
    ScratchpadSessionLibrary *library = m_deps.notes.library;
    if (library && library->deleted().contains(noteID))
        return;
    cancelDeferredOpening();
    // A note already open in some tab is activated there, not opened twice. The origin matters
    // only if that window is hidden; a visible one stays where the user has it.
    for (ScratchpadWindowController *c : std::as_const(m_controllers)) {
        for (ScratchpadSession *s : c->model().sessions()) {
            if (s->noteID() != noteID)
                continue;
            c->model().activate(s->id());
            presentWindow(c, !c->isVisible() && origin ? Frame(frame(c, origin)) : Frame());
            return;
        }
    }
    // An unknown note is given up once the notes are loaded. Before that the request waits, and
    // the deferred action looks the note up again first, so a note still absent after the wait
    // ends the matter and does not start another wait.
    if (!library || !library->note(noteID)) {
        if (m_deps.notes.isLoaded && m_deps.notes.isLoaded())
            return;
        QPointer<ScratchpadWindowManager> self(this);
        openWhenLoaded([self, library, noteID, origin] {
            if (self && library && library->note(noteID))
                self->open(noteID, origin);
        });
        return;
    }
    // The last focused window is reused even when hidden, else the newest one; a full window is
    // passed over and a new one taken.
    ScratchpadWindowController *reuse = m_lastFocused ? m_lastFocused.data() : (m_controllers.isEmpty() ? nullptr : m_controllers.last());
    if (reuse && reuse->model().sessions().size() < ScratchpadWindowModel::maximumSessions) {
        ScratchpadSession *active = reuse->model().activeSession();
        // An untouched blank tab is replaced rather than kept beside the note.
        if (active && !active->hasNote() && active->editor() && active->editor()->isEmpty())
            active->open(noteID);
        else
            reuse->model().openSession(noteID);
        presentWindow(reuse, !reuse->isVisible() && origin ? Frame(frame(reuse, origin)) : Frame());
        return;
    }
    ScratchpadWindowController *controller = takeController();
    controller->model().openSession(noteID);
    presentWindow(controller, frame(controller, origin));
}

// One visible window is enough to make this a hide, and then the origin is not used.
void ScratchpadWindowManager::toggle(const std::optional<Origin> &origin)
{
    const bool widget = origin && origin->kind == Origin::Kind::Widget;
    const bool visible = hasVisibleWindows();
    qCDebug(lcScratchpad, "Scratchpad toggle widget=%s visible=%s", widget ? "true" : "false", visible ? "true" : "false");
    if (visible)
        hideWindows();
    else
        showWindows(origin);
}

void ScratchpadWindowManager::hideWindows()
{
    cancelDeferredOpening();
    // The loop runs over a separate list built beforehand, so what the hide callbacks do to
    // m_controllers does not disturb it.
    for (ScratchpadWindowController *c : visibleWindows())
        c->hide();
}

// Hidden windows are not brought back here: with none on screen, the call does no more than cancel
// the pending opening.
void ScratchpadWindowManager::focusLastWindow()
{
    cancelDeferredOpening();
    ScratchpadWindowController *target = m_lastFocused && m_lastFocused->isVisible() ? m_lastFocused.data() : nullptr;
    if (!target) {
        const QList<ScratchpadWindowController *> visible = visibleWindows();
        target = visible.isEmpty() ? nullptr : visible.last();
    }
    if (target)
        presentWindow(target, std::nullopt);
}

// A key window counts first, provided it is a message preview or has claimed the input focus.
// Failing that comes the last focused window if visible, then the newest visible one, and null if
// none is on screen.
ScratchpadWindowController *ScratchpadWindowManager::activeWindow() const
{
    for (ScratchpadWindowController *c : m_controllers) {
        if (c->isVisible() && c->isKeyWindow() && (c->role() == ScratchpadWindowPort::Role::MessagePreview || c->inputFocusClaimed()))
            return c;
    }
    if (m_lastFocused && m_lastFocused->isVisible() && m_controllers.contains(m_lastFocused.data()))
        return m_lastFocused;
    const QList<ScratchpadWindowController *> visible = visibleWindows();
    return visible.isEmpty() ? nullptr : visible.last();
}

// ---- deferred opening ---------------------------------------------------------------------------

void ScratchpadWindowManager::cancelDeferredOpening()
{
    m_deferred = 0;
}

// The coroutine starts running inside this call. If there is nothing to load, the action has
// already run by the return and m_deferred is normally 0; otherwise the result is the id of the
// waiting request.
quint64 ScratchpadWindowManager::deferOpening(std::function<void()> action)
{
    openWhenLoaded(std::move(action));
    return m_deferred;
}

void ScratchpadWindowManager::openWhenLoaded(std::function<void()> action)
{
    // The latest request wins; an earlier waiter finds its id replaced and does nothing.
    const quint64 id = ++m_nextDeferred;
    m_deferred = id;
    // The lambda captures nothing and takes its values as parameters, because those are kept in
    // the coroutine's frame, while captures would go with the temporary lambda at the first
    // suspension.
    [](QPointer<ScratchpadWindowManager> self, std::function<QCoro::Task<void>()> load, std::function<void()> action,
       quint64 id) -> QCoro::Task<void> {
        if (load) {
            auto loading = load();
            co_await std::move(loading);
        }
        // This is recorded even when the request was replaced or cancelled meanwhile, as the wait
        // itself is over. For example, request 1 replaced by request 2 still sets the flag, then
        // stops at the id test.
        if (self)
            self->m_notesAwaited = true;
        if (!self || self->m_deferred != id)
            co_return;
        // The id is cleared before the action runs, so an opening that the action itself defers
        // keeps its new id.
        self->m_deferred = 0;
        action();
    }(this, m_deps.notes.loadIfNeeded, std::move(action), id);
}

// ---- windows ------------------------------------------------------------------------------------

ScratchpadWindowController *ScratchpadWindowManager::takeController()
{
    // Ownership passes from the unique_ptr to m_controllers here; from then on the window is freed
    // by onEnd or by the destructor. The result is listed but neither filled nor shown: the caller
    // does both.
    std::unique_ptr<ScratchpadWindowController> controller = m_spare ? std::move(m_spare) : makeController();
    ScratchpadWindowController *taken = controller.release();
    m_controllers.append(taken);
    Q_EMIT controllersChanged();
    // A new spare a second later, off the path of the window being shown now.
    QPointer<ScratchpadWindowManager> self(this);
    // The spare is tested again when the second has passed, since makeSpare may have built one in
    // between.
    m_spareRefill = m_deps.clock->callAfter(spareDelay, this, [self] {
        if (self && !self->m_spare)
            self->m_spare = self->makeController();
    });
    return taken;
}

void ScratchpadWindowManager::makeSpare()
{
    if (!m_spare)
        m_spare = makeController();
}

// The callbacks are wired before the window is listed, so a spare has them too. Each holds a
// guarded pointer to the manager and does nothing once that is gone.
std::unique_ptr<ScratchpadWindowController> ScratchpadWindowManager::makeController()
{
    auto controller = std::make_unique<ScratchpadWindowController>(m_deps.makeModel(), *m_deps.system, *m_deps.desktop, makeContent,
                                                                   m_deps.editorView, nullptr);
    ScratchpadWindowController *raw = controller.get();
    ScratchpadWindowModel &model = controller->model();
    QPointer<ScratchpadWindowManager> self(this);
    // Choosing a tab counts as a user action, so a waiting opening is dropped and cannot cover it
    // later.
    model.onActivate = [self](ScratchpadSession *session) {
        if (!self)
            return;
        self->cancelDeferredOpening();
        if (!session || !self->m_deps.notes.library)
            return;
        const auto note = self->m_deps.notes.library->note(session->noteID());
        if (note && note->pinned && self->m_deps.notes.pinnedActivated)
            self->m_deps.notes.pinnedActivated(note->id);
        self->rememberFront();
    };
    // Answers whether a window may open the note in its own tab. If the note is already open
    // somewhere, that tab is brought forward instead and the answer is false, which keeps a note
    // in one tab.
    model.canOpenDocument = [self](const QUuid &noteID) {
        if (!self)
            return true;
        for (ScratchpadWindowController *c : std::as_const(self->m_controllers)) {
            for (ScratchpadSession *s : c->model().sessions()) {
                if (s->noteID() == noteID) {
                    self->open(noteID, std::nullopt);
                    return false;
                }
            }
        }
        return true;
    };
    controller->onFocus = [self](ScratchpadWindowController *c) {
        if (!self)
            return;
        self->m_lastFocused = c;
        self->rememberFront();
    };
    controller->onHide = [self](ScratchpadWindowController *) {
        if (!self)
            return;
        self->rememberFront();
        if (!self->hasVisibleWindows())
            Q_EMIT self->putAway();
    };
    controller->manager = this;
    // Text edited after a copy disarms the watch for that session, so a later paste does not close
    // a tab holding newer changes.
    model.onSessionEdited = [self](const QUuid &sessionID) {
        if (!self)
            return;
        self->cancelDeferredOpening();
        if (self->m_deps.copyWatch)
            self->m_deps.copyWatch->disarm(std::optional<QUuid>(sessionID));
    };
    // The session and note ids handed over here are the pair that pasted() later compares.
    model.onCopied = [self](ScratchpadSession *session, qint64 changeCount) {
        if (self && self->m_deps.noteCopied)
            self->m_deps.noteCopied();
        if (self && self->m_deps.copyWatch && session)
            self->m_deps.copyWatch->arm(changeCount, session->id(), session->noteID());
    };
    controller->onEnd = [self](ScratchpadWindowController *c) {
        if (!self)
            return;
        self->cancelDeferredOpening();
        // The removal doubles as a guard: a second call for the same window finds nothing to
        // remove and stops, so the signals and the deletion happen once.
        if (!self->m_controllers.removeOne(c))
            return;
        // It is deleted only later: until then it must not be taken for the window to reuse.
        if (self->m_lastFocused == c)
            self->m_lastFocused = nullptr;
        Q_EMIT self->controllersChanged();
        // With the last window gone nothing is resumed: its notes were closed.
        self->rememberFront();
        if (!self->hasVisibleWindows())
            Q_EMIT self->putAway();
        // Dropped once the call that emptied it has unwound.
        c->deleteLater();
    };
    connect(raw, &ScratchpadWindowController::toggleSidebarRequested, this, &ScratchpadWindowManager::toggleSidebar);
    return controller;
}

// A null or full window beside leads to a new window, so the returned window may differ from the
// one passed in.
std::optional<std::pair<ScratchpadWindowController *, ScratchpadSession *>> ScratchpadWindowManager::openNewTab(ScratchpadWindowController *beside)
{
    ScratchpadWindowController *target = beside;
    if (!target || target->model().sessions().size() >= ScratchpadWindowModel::maximumSessions)
        target = takeController();
    ScratchpadSession *session = target->model().openSession(std::nullopt);
    if (!session)
        return std::nullopt;
    return std::make_pair(target, session);
}

std::optional<std::pair<ScratchpadWindowPort *, ScratchpadSessionPort *>> ScratchpadWindowManager::openSession(ScratchpadWindowPort *beside)
{
    ScratchpadWindowController *window = nullptr;
    for (ScratchpadWindowController *c : std::as_const(m_controllers)) {
        if (c == beside)
            window = c;
    }
    // A port that matches no listed window leaves the pointer null, and the tab then opens in a
    // new window.
    const auto opened = openNewTab(window);
    if (!opened)
        return std::nullopt;
    return std::make_pair(static_cast<ScratchpadWindowPort *>(opened->first), static_cast<ScratchpadSessionPort *>(opened->second));
}

ScratchpadSession *ScratchpadWindowManager::findSession(const QUuid &sessionID) const
{
    for (ScratchpadWindowController *c : m_controllers) {
        if (ScratchpadSession *s = c->model().session(sessionID))
            return s;
    }
    return nullptr;
}

ScratchpadSessionPort *ScratchpadWindowManager::session(const QUuid &sessionID) const
{
    return findSession(sessionID);
}

ScratchpadWindowController *ScratchpadWindowManager::owner(const QUuid &sessionID) const
{
    for (ScratchpadWindowController *c : m_controllers) {
        if (c->model().session(sessionID))
            return c;
    }
    return nullptr;
}

void ScratchpadWindowManager::flushAllSessions()
{
    for (ScratchpadWindowController *c : std::as_const(m_controllers)) {
        for (ScratchpadSession *s : c->model().sessions())
            s->flush();
    }
    // The application may be about to quit: where a visible window stands now counts.
    rememberFront();
}

// ---- resuming -----------------------------------------------------------------------------------

ScratchpadWindowController *ScratchpadWindowManager::frontWindow() const
{
    // Visibility is not asked for, unlike in activeWindow: a hidden window can still be the one to
    // resume.
    if (m_lastFocused && m_controllers.contains(m_lastFocused.data()))
        return m_lastFocused;
    return m_controllers.isEmpty() ? nullptr : m_controllers.last();
}

void ScratchpadWindowManager::rememberFront()
{
    if (!m_deps.notes.remember)
        return;
    ScratchpadWindowController *front = frontWindow();
    ScratchpadSession *session = front ? front->model().activeSession() : nullptr;
    if (!session) {
        m_deps.notes.remember(std::nullopt);
        return;
    }
    if (!session->hasNote()) {
        // A blank tab never saved is nothing to come back to: the note remembered before stays,
        // where this window stands when it is one of its tabs.
        const std::optional<ScratchpadResumePoint> kept = m_deps.notes.resume ? m_deps.notes.resume() : std::nullopt;
        if (!kept)
            return;
        // Say note N was remembered with its window at x = 100, the window now stands at x = 300
        // and its blank tab is active. If N is one of its tabs, N is stored again with x = 300; if
        // not, the stored point is left alone.
        for (ScratchpadSession *s : front->model().sessions()) {
            if (s->noteID() == kept->noteID) {
                m_deps.notes.remember(ScratchpadResumePoint{kept->noteID, front->frame()});
                return;
            }
        }
        return;
    }
    m_deps.notes.remember(ScratchpadResumePoint{session->noteID(), front->frame()});
}

bool ScratchpadWindowManager::resumeWaitsForNotes() const
{
    // Once a wait for the notes has ended (loaded or failed), nothing waits for them again.
    if (m_notesAwaited || !m_controllers.isEmpty() || !m_deps.notes.isLoaded || m_deps.notes.isLoaded()
        || !m_deps.notes.resume || !m_deps.notes.openBehavior
        || m_deps.notes.openBehavior() != ScratchpadOpenBehavior::ResumeLastNote)
        return false;
    // Without a remembered note there is nothing to wait for, so a blank window can open at once.
    return m_deps.notes.resume().has_value();
}

std::optional<ScratchpadResumePoint> ScratchpadWindowManager::resumePoint() const
{
    // Only while no window is left: hidden windows keep their own tabs and places.
    if (!m_controllers.isEmpty() || !m_deps.notes.resume || !m_deps.notes.openBehavior
        || m_deps.notes.openBehavior() != ScratchpadOpenBehavior::ResumeLastNote)
        return std::nullopt;
    const std::optional<ScratchpadResumePoint> point = m_deps.notes.resume();
    ScratchpadSessionLibrary *library = m_deps.notes.library;
    // A note never saved, or deleted since, is not brought back.
    if (!point || !library || library->deleted().contains(point->noteID) || !library->note(point->noteID))
        return std::nullopt;
    return point;
}

// Both ids must match, because the tab may have moved on to another note since the copy. The loop
// is left right after the close, which can end the window and so change the list being walked.
void ScratchpadWindowManager::pasted(const QUuid &sessionID, const QUuid &noteID)
{
    for (ScratchpadWindowController *c : std::as_const(m_controllers)) {
        ScratchpadSession *s = c->model().session(sessionID);
        if (s && s->noteID() == noteID) {
            c->model().closeSession(sessionID);
            return;
        }
    }
}

QRectF ScratchpadWindowManager::frame(ScratchpadWindowController *controller, const std::optional<Origin> &origin) const
{
    // Without an origin the pointer is the anchor. Only the size is taken from the window's
    // current frame; the position is worked out anew within the visible part of the anchor's
    // screen.
    const Origin anchor = origin.value_or(Origin::pointer(pointer ? pointer() : QPointF()));
    const QRectF visible = visibleFrameAt(m_deps.system->screens(), anchor.referencePoint());
    return ScratchpadPlacement::origin(anchor, controller->frame().size(), visible);
}

// ---- drags --------------------------------------------------------------------------------------

void ScratchpadWindowManager::detach(const QUuid &sessionID, ScratchpadWindowController *from)
{
    // The only tab of a window is not detached, as that would just leave an emptied window beside
    // a new one.
    if (!from || from->model().sessions().size() < 2)
        return;
    // The session is taken out before a window is made for it, so an unknown id costs no window.
    // The same session object moves across, and the unique_ptr owns it in between.
    std::unique_ptr<ScratchpadSession> session = from->model().removeSession(sessionID);
    if (!session)
        return;
    ScratchpadWindowController *window = takeController();
    window->model().insertSession(std::move(session), 0, true);
    presentWindow(window, detachedFrame(window, pointer ? pointer() : QPointF()));
    beginDrag(window, QPointF(ScratchpadPlacement::detachedInset, ScratchpadPlacement::detachedDrop));
}

// The offset is the pointer's distance from the window's left edge and downward from its upper
// edge, and it stays fixed for the whole drag.
void ScratchpadWindowManager::beginDrag(ScratchpadWindowController *controller, QPointF offset)
{
    // Starting m_drag again would replace the old handler by itself, but the merge marks left by
    // an earlier drag are cleared only by endDrag.
    endDrag();
    QPointer<ScratchpadWindowManager> self(this);
    QPointer<ScratchpadWindowController> dragged(controller);
    m_drag.begin(
        [self, dragged, offset](bool released) {
            if (!self || !dragged)
                return;
            // The platform's pointer, not the replaceable one: the panel follows the real mouse.
            const QPointF p = self->m_deps.system->pointer();
            if (released) {
                self->dragEnded(dragged, p);
                return;
            }
            // With y up, the rectangle's top() is the lower edge on screen, hence the height is
            // subtracted. For a pointer at (500, 400), an offset of (20, 10) and a height of 300,
            // the corner is (480, 110) and the upper edge lies at 410, 10 above the pointer.
            QRectF frame = dragged->frame();
            frame.moveTopLeft(QPointF(p.x() - offset.x(), p.y() + offset.y() - frame.height()));
            dragged->setFrame(frame);
            self->dragMoved(dragged, p);
        },
        [self] {
            // Running into the time limit clears the drag and its marks without merging; the
            // window stays where the last move put it.
            if (self)
                self->endDrag();
        });
}

void ScratchpadWindowManager::endDrag()
{
    m_drag.end();
    for (ScratchpadWindowController *c : std::as_const(m_controllers))
        c->model().setMergeCandidate(std::nullopt);
}

ScratchpadWindowController *ScratchpadWindowManager::mergeTarget(ScratchpadWindowController *dragged, QPointF p) const
{
    // With y up, a frame's "top" is its lower edge: the strip is the 40 points below bottom().
    QList<ScratchpadWindowController *> candidates;
    for (ScratchpadWindowController *c : visibleWindows()) {
        if (c != dragged && holds(c->frame(), p))
            candidates.append(c);
    }
    if (candidates.isEmpty())
        return nullptr;
    ScratchpadWindowController *chosen = nullptr;
    if (candidates.size() == 1) {
        chosen = candidates.first();
    } else {
        // Where several windows overlap under the pointer, the frontmost decides alone: if its
        // strip is missed, the strip of a window behind it is not tried. If the stacking list
        // names none of them, there is no target.
        for (quint64 id : m_deps.system->stackingFrontToBack()) {
            for (ScratchpadWindowController *c : std::as_const(candidates)) {
                if (quint64(c->panel().winId()) == id) {
                    chosen = c;
                    break;
                }
            }
            if (chosen)
                break;
        }
        if (!chosen)
            return nullptr;
    }
    const QRectF f = chosen->frame();
    // A frame from y = 100 to 400 has its strip from 360 up to, but not including, 400.
    const QRectF strip(f.left(), f.bottom() - 40, f.width(), 40);
    if (!holds(strip, p))
        return nullptr;
    // The tabs of both windows are added up: 3 and 2 can merge, 3 and 3 cannot.
    if (chosen->model().sessions().size() + dragged->model().sessions().size() >= 6)
        return nullptr;
    return chosen;
}

void ScratchpadWindowManager::dragMoved(ScratchpadWindowController *dragged, QPointF p)
{
    ScratchpadWindowController *target = mergeTarget(dragged, p);
    ScratchpadSession *active = dragged->model().activeSession();
    for (ScratchpadWindowController *c : std::as_const(m_controllers)) {
        if (c == dragged)
            continue;
        // Windows other than the target get no mark, so moving from one target to the next clears
        // the first. The comparison below leaves a model alone while its mark is unchanged, as
        // this runs for each pointer move.
        const std::optional<QString> wanted = c == target && active ? std::optional<QString>(active->title()) : std::nullopt;
        if (c->model().mergeCandidate() != wanted)
            c->model().setMergeCandidate(wanted);
    }
}

void ScratchpadWindowManager::dragEnded(ScratchpadWindowController *dragged, QPointF p)
{
    // The target is looked up afresh at the release point, so the result does not hang on the last
    // move event. Ending the drag then removes the marks before the real tabs arrive.
    ScratchpadWindowController *target = mergeTarget(dragged, p);
    endDrag();
    if (!target)
        return;
    // Moving sessions can set off callbacks that end windows, so the target is held by a guarded
    // pointer and tested again for each tab. The session list is a copy, as the dragged model
    // shrinks during the loop.
    QPointer<ScratchpadWindowController> keep(target);
    const QList<ScratchpadSession *> moving = dragged->model().sessions();
    for (ScratchpadSession *s : moving) {
        std::unique_ptr<ScratchpadSession> removed = dragged->model().removeSession(s->id());
        if (removed && keep)
            keep->model().insertSession(std::move(removed), 0, true);
    }
    if (keep)
        presentWindow(keep, std::nullopt);
}

// Works like frame(), but with the detached kind of anchor, and the screen is looked up from the
// point itself.
QRectF ScratchpadWindowManager::detachedFrame(ScratchpadWindowController *controller, QPointF p) const
{
    return ScratchpadPlacement::origin(Origin::detached(p), controller->frame().size(), visibleFrameAt(m_deps.system->screens(), p));
}

} // namespace qh

#include "moc_ScratchpadWindowManager.cpp"
