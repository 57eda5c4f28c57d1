#include "sentinel/Sentinel.h"

#include "sentinel/KnownFaults.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTextEdit>
#include <QWidget>

#include <QtTest/qtestspontaneevent.h>

#include <QtCore/private/qhooks_p.h>
#include <QtCore/private/qobject_p.h>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QtWidgets/private/qwidget_p.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qh::sentinel {

QString Fault::text() const
{
    return QStringLiteral("%1 %2 %3 while it held %4; delivering: %5").arg(view, removed, how, held, route);
}

namespace {

// What a widget holds for the user.
enum Hold : unsigned {
    Focus = 1,
    Press = 2,
    Hover = 4,
    Menu = 8,
    Tooltip = 16,
    Reader = 32,
    Selection = 64,
};

QString heldText(unsigned held)
{
    QStringList parts;
    if (held & Focus)
        parts << QStringLiteral("the keyboard focus");
    if (held & Press)
        parts << QStringLiteral("a press");
    if (held & Hover)
        parts << QStringLiteral("the pointer's hover");
    if (held & Menu)
        parts << QStringLiteral("an open menu or popover");
    if (held & Tooltip)
        parts << QStringLiteral("a shown tooltip");
    if (held & Reader)
        parts << QStringLiteral("the screen reader's focus");
    if (held & Selection)
        parts << QStringLiteral("a text selection");
    return parts.join(QStringLiteral(", "));
}

bool ours(const QMetaObject *type) { return type && qstrncmp(type->className(), "qh::", 4) == 0; }

// The design kit's own parts (a transition frame, a collapsible, a scroll area) carry out what a
// view asks of them: the view that asked is the one named.
bool kitPart(const QMetaObject *type) { return qstrncmp(type->className(), "qh::QH", 6) == 0; }

QString describe(QWidget *w)
{
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        text += QStringLiteral(" #") + w->objectName();
    QString label;
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        label = button->text();
    else if (auto *l = qobject_cast<QLabel *>(w))
        label = l->text();
    else if (auto *line = qobject_cast<QLineEdit *>(w))
        label = line->text().isEmpty() ? line->placeholderText() : line->text();
    if (label.isEmpty())
        label = w->accessibleName();
    label = label.simplified();
    if (label.size() > 40)
        label = label.left(39) + QChar(0x2026);
    if (!label.isEmpty())
        text += QStringLiteral(" \u201c%1\u201d").arg(label);
    return text;
}

bool inDestructor(const QWidget *w)
{
    return QWidgetPrivate::get(const_cast<QWidget *>(w))->data.in_destructor;
}

// The widget or one of its parents is being deleted.
bool dying(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (inDestructor(p))
            return true;
    return false;
}

// Hidden by itself or by a parent below its window (its window hiding is no removal).
bool hiddenInWindow(const QWidget *w)
{
    for (const QWidget *p = w; p && !p->isWindow(); p = p->parentWidget())
        if (p->isHidden())
            return true;
    return false;
}

QWidget *overlayOf(QWidget *w)
{
    // Panels and cards that come and go over a window, and the layers that show them: each of a
    // layer's children is one.
    static const char *const panels[] = {"qh::QHPopoverPanelFrame", "qh::QHMenuPanel", "qh::QHDialogCard",
                                         "qh::QHPopupCard",         "qh::ToastView",   "qh::TooltipBubble"};
    static const char *const layers[] = {"qh::QHPopoverLayer", "qh::QHDialogLayer", "qh::ModalLayer", "qh::CoachMarkOverlay"};
    for (QWidget *p = w; p && !p->isWindow(); p = p->parentWidget()) {
        for (const char *name : panels)
            if (p->inherits(name))
                return p;
        for (const char *name : layers)
            if (p->inherits(name) || (p->parentWidget() && p->parentWidget()->inherits(name)))
                return p;
    }
    return nullptr;
}

bool showsHover(QWidget *w)
{
    if (w->testAttribute(Qt::WA_Hover) || qobject_cast<QAbstractButton *>(w))
        return true;
    for (QObject *child : w->children())
        if (child->inherits("qh::QHHoverTracker") || child->inherits("qh::QHHoverFill"))
            return true;
    return false;
}

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

// Delivered only by the event loop (or a test's own turn of it): what starts a publish.
bool isLoopEvent(QEvent::Type type)
{
    return type == QEvent::Timer || type == QEvent::MetaCall || type == QEvent::DeferredDelete
        || type == QEvent::SockAct || type == QEvent::SockClose || type >= QEvent::User;
}

// The signal of a signal index (the signals of each class counted from the base class up, as the
// spy callbacks number them).
QMetaMethod signalAt(const QMetaObject *type, int index)
{
    std::vector<const QMetaObject *> chain;
    for (const QMetaObject *m = type; m; m = m->superClass())
        chain.push_back(m);
    int base = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const QMetaObject *m = *it;
        int local = 0;
        for (int i = m->methodOffset(); i < m->methodCount(); ++i)
            if (m->method(i).methodType() == QMetaMethod::Signal)
                ++local;
        if (index < base + local) {
            int k = index - base;
            for (int i = m->methodOffset(); i < m->methodCount(); ++i)
                if (m->method(i).methodType() == QMetaMethod::Signal && k-- == 0)
                    return m->method(i);
        }
        base += local;
    }
    return {};
}

QString signalName(const QMetaObject *type, int index)
{
    const QMetaMethod method = signalAt(type, index);
    return QStringLiteral("%1::%2").arg(QLatin1String(type->className()),
                                       method.isValid() ? QString::fromLatin1(method.methodSignature())
                                                        : QStringLiteral("signal %1").arg(index));
}

QString eventName(int type)
{
    const char *key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return key ? QString::fromLatin1(key) : QStringLiteral("event %1").arg(type);
}

// One delivery in progress: a signal being emitted or an event being delivered.
struct Step {
    bool signal = false;
    bool user = false;
    const QMetaObject *type = nullptr; // the sender's or the receiver's class
    const QObject *object = nullptr;   // not read: a key for origins
    int index = 0;                     // the signal's index or the event's type
    bool singleShot = false;
    bool queuedWithoutSender = false;
    std::shared_ptr<const std::vector<Step>> origin; // a single-shot timer: what started it
    QString after;                                   // a queued call: the publish before it
    QPointer<QObject> watched;                       // a selection's or a popover's signal
    bool presented = false;
};

QString routeText(const std::vector<Step> &steps, int depth = 0)
{
    QStringList parts;
    for (const Step &step : steps) {
        if (step.signal) {
            parts << signalName(step.type, step.index);
            continue;
        }
        QString part;
        if (step.singleShot) {
            part = QStringLiteral("a single-shot timer");
            if (step.origin && depth < 2)
                part += QStringLiteral(" (started while delivering %1)").arg(routeText(*step.origin, depth + 1));
        } else if (step.index == QEvent::MetaCall) {
            part = QStringLiteral("a queued call to %1").arg(QLatin1String(step.type->className()));
            if (step.queuedWithoutSender)
                part += QStringLiteral(" (a zero-time single shot or invokeMethod)");
            if (!step.after.isEmpty())
                part += QStringLiteral(" posted after %1").arg(step.after);
        } else if (step.index == QEvent::DeferredDelete) {
            part = QStringLiteral("the deferred deletion of a %1").arg(QLatin1String(step.type->className()));
            if (!step.after.isEmpty())
                part += QStringLiteral(" asked after %1").arg(step.after);
        } else if (step.index == QEvent::Timer) {
            part = QStringLiteral("a timer of %1").arg(QLatin1String(step.type->className()));
        } else {
            part = QStringLiteral("%1 to %2").arg(eventName(step.index), QLatin1String(step.type->className()));
        }
        if (step.user)
            part += QStringLiteral(" (the user's)");
        parts << part;
    }
    return parts.join(QStringLiteral(" \u2192 "));
}

struct HeldWidget {
    QPointer<QWidget> widget;
    unsigned held = 0;
    QString description;
    // The parents when it came to hold something, with their classes then: a parent being deleted
    // has lost its class by the time its child goes.
    std::vector<std::pair<QWidget *, const QMetaObject *>> parents;
    QPointer<QWidget> window;
    // The kit's overlay that holds it (a menu, a popover, a dialog or popup card, a toast): one
    // closing is its own window closing.
    QPointer<QWidget> overlay;
    QMetaObject::Connection destroyed;
};

struct HeldRow {
    QPointer<QWidget> list;
    QAccessible::Id id = 0;
    bool hot = false;
    QString description;
};

struct HeldSelection {
    QPointer<QWidget> widget;
    QString text;
    QString selected;
};

struct KnownFault {
    QString view;
    QString test;
    QString line;
    bool met = false;
    bool sometimes = false;
};

struct Watcher;
Watcher *watcher = nullptr;
// Whether the bus events go on to the platform's bridge: not while the sentinel alone turned
// accessibility on (no reader on the bus, nothing would listen).
bool forwardToPlatform = true;
QPlatformAccessibility *heardPlatform = nullptr;
// Set while the sentinel itself switches the platform's accessibility, which its observer ignores.
bool switching = false;

void switchOn()
{
    switching = true;
    heardPlatform->setActive(true);
    switching = false;
}

// Every switch of the platform's accessibility but the sentinel's own: a reader that comes on the
// bus (the bridge turns it on), or one that leaves, after which the sentinel still hears.
class Activation final : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (switching)
            return;
        forwardToPlatform = active;
        if (!active && heardPlatform)
            switchOn();
    }
};
Activation activation;
thread_local bool onMainThread = false;

struct Watcher : QObject {
    std::function<void(const Fault &)> report;
    std::vector<Step> steps;
    const QEvent *bracketing = nullptr; // the event being sent again by the callback
    QHash<QWidget *, HeldWidget> held;
    QHash<QWidget *, QPointer<QWidget>> menuPanels; // a shown menu or tooltip window → its owner
    HeldRow readerRow;
    HeldRow hoverRow;
    QPointer<QWidget> readerWidget;
    QList<HeldSelection> selections;
    QPointer<QWidget> lastInputReceiver;
    int lastInputType = 0;
    QHash<const QObject *, std::shared_ptr<const std::vector<Step>>> origins;
    std::shared_ptr<const std::vector<Step>> snapshot;
    quint64 stepsVersion = 0, snapshotVersion = ~quint64(0);
    QString lastPublish;
    QString lastInput;
    bool loopSinceInput = true;
    // The application's event loop has ended: it takes its windows down, nothing a user holds.
    bool quitting = false;
    QHash<const QMetaObject *, std::pair<int, int>> specialSignals; // selectionChanged, presentedChanged
    QList<Fault> *capture = nullptr;
    int allowances = 0;
    std::function<bool()> allowedElsewhere; // another process's allowance (the end-to-end test's)
    bool allowed() const { return allowances > 0 || (allowedElsewhere && allowedElsewhere()); }
    QList<KnownFault> known;
    std::function<void(const QString &)> knownMet;
    QString testClass = qEnvironmentVariable("QUILLHAVEN_TEST_CLASS");
    bool checking = false;

    QSignalSpyCallbackSet spies{};
    QSignalSpyCallbackSet *previousSpies = nullptr;
    quintptr previousAdd = 0, previousRemove = 0;
    QAccessible::UpdateHandler previousUpdate = nullptr;

    // Deliveries.

    void pushStep(Step step)
    {
        steps.push_back(std::move(step));
        ++stepsVersion;
    }

    void popStep()
    {
        if (steps.empty())
            return;
        steps.pop_back();
        ++stepsVersion;
    }

    QString route() const
    {
        // Nothing the event loop delivered started it: a call from the test (or the program's
        // start) did.
        if (steps.empty() || steps.front().signal) {
            const char *function = currentTestFunction ? currentTestFunction() : nullptr;
            QString call = function ? QStringLiteral("a direct call from %1()").arg(QLatin1String(function))
                                    : QStringLiteral("a direct call");
            if (!lastInput.isEmpty())
                call += QStringLiteral(" (after %1)").arg(lastInput);
            return steps.empty() ? call : call + QStringLiteral(" \u2192 ") + routeText(steps);
        }
        return routeText(steps);
    }
    const char *(*currentTestFunction)() = nullptr;

    // What the user holds.

    HeldWidget &entry(QWidget *w)
    {
        auto it = held.find(w);
        if (it != held.end())
            return *it;
        HeldWidget h;
        h.widget = w;
        h.description = describe(w);
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            h.parents.emplace_back(p, p->metaObject());
        h.window = w->window();
        h.overlay = overlayOf(w);
        h.destroyed = QObject::connect(w, &QObject::destroyed, this, [this](QObject *object) {
            widgetDestroyed(static_cast<QWidget *>(object));
        });
        return *held.insert(w, std::move(h));
    }

    void hold(QWidget *w, unsigned what)
    {
        if (!w || dying(w))
            return;
        entry(w).held |= what;
    }

    void drop(QWidget *w, unsigned what)
    {
        auto it = held.find(w);
        if (it == held.end())
            return;
        if (dying(w) && (it->held & what)) {
            lost(w, it->held, QStringLiteral("deleted"));
            return;
        }
        it->held &= ~what;
        if (it->held == 0)
            forget(w);
    }

    void forget(QWidget *w)
    {
        auto it = held.find(w);
        if (it == held.end())
            return;
        QObject::disconnect(it->destroyed);
        held.erase(it);
    }

    void widgetDestroyed(QWidget *w)
    {
        auto it = held.find(w);
        if (it == held.end())
            return;
        if (it->held)
            lost(w, it->held, QStringLiteral("deleted"));
        else
            forget(w);
    }

    void widgetHidden(QWidget *w)
    {
        auto it = held.find(w);
        if (it == held.end() || !it->held)
            return;
        if (w->isWindow()) {
            // A window that hides takes nothing from a view; what it held there is let go.
            forget(w);
            return;
        }
        unsigned what = it->held;
        // Qt hands the focus on before it tells the widget that had it: one that goes as it hears
        // its focus-out holds the keyboard no longer, and the reader follows the keyboard there.
        if ((what & Focus) && QApplication::focusWidget() && QApplication::focusWidget() != w)
            what &= ~unsigned(Focus | Reader);
        if (what && hiddenInWindow(w))
            lost(w, what, QStringLiteral("hidden"));
    }

    // The view that took `w` away: the nearest of our widgets that stays, above the part that went.
    // The chain is read as it is now (a parent kept from before may have gone since); a parent
    // being deleted has lost its class, which it had when `w` came to hold something.
    static QString viewOf(QWidget *w, const HeldWidget &h)
    {
        // A parent whose class is no longer the one it had is in its own destructor, before
        // QWidget's (a page deleting its parts as it goes).
        std::vector<std::pair<QWidget *, const QMetaObject *>> chain;
        std::vector<bool> going;
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            const QMetaObject *type = p->metaObject();
            bool destroyed = inDestructor(p);
            for (const auto &[kept, keptType] : h.parents) {
                if (kept == p && keptType != type) {
                    type = keptType;
                    destroyed = true;
                }
            }
            chain.emplace_back(p, type);
            going.push_back(destroyed);
        }
        int top = -1; // the topmost part that went
        for (int i = 0; i < int(chain.size()); ++i) {
            QWidget *p = chain[std::size_t(i)].first;
            if (p->isWindow())
                break;
            if (going[std::size_t(i)] || p->isHidden())
                top = i;
        }
        for (bool kit : {false, true})
            for (int i = top + 1; i < int(chain.size()); ++i)
                if (const QMetaObject *type = chain[std::size_t(i)].second; ours(type) && (kit || !kitPart(type)))
                    return QString::fromLatin1(type->className());
        // None of our views stays above what went: its owner (a test, a window closing down) took
        // it away, not a view.
        return {};
    }

    // The user's input being delivered to `w` or to a part of it, or a click on the control `w` is
    // a part of (a label that lets the click through to its button). A key reaches the focus: a
    // key to a page that holds `w` is no key on `w`.
    bool inUsersOwnInput(QWidget *w) const
    {
        // A click or a key: a move over a control acts on nothing.
        const auto acts = [](int type) {
            return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick
                || type == QEvent::KeyPress || type == QEvent::KeyRelease;
        };
        std::vector<std::pair<const QObject *, int>> inputs; // receiver, event type
        for (const Step &step : steps)
            if (step.user && !step.signal && step.object && acts(step.index))
                inputs.emplace_back(step.object, step.index);
        // An input sent straight to the widget (as a test's QTest clicks are) passes no bracket:
        // its delivery is the emission of the receiver's own signal, with nothing from the loop
        // since.
        if (inputs.empty() && !steps.empty() && !loopSinceInput && lastInputReceiver
            && steps.front().object == static_cast<const QObject *>(lastInputReceiver.data()) && acts(lastInputType))
            inputs.emplace_back(lastInputReceiver.data(), lastInputType);
        const QList<QWidget *> parts = w->findChildren<QWidget *>();
        for (const auto &[receiver, type] : inputs) {
            if (receiver == static_cast<const QObject *>(w)
                || std::any_of(parts.begin(), parts.end(), [r = receiver](const QWidget *p) { return static_cast<const QObject *>(p) == r; }))
                return true;
            if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
                continue;
            // The click goes to the first parent that does not let it through.
            bool through = w->testAttribute(Qt::WA_TransparentForMouseEvents);
            for (QWidget *p = w->parentWidget(); through && p && !p->isWindow(); p = p->parentWidget()) {
                if (static_cast<const QObject *>(p) == receiver)
                    return true;
                through = p->testAttribute(Qt::WA_TransparentForMouseEvents);
            }
        }
        return false;
    }

    void lost(QWidget *w, unsigned what, const QString &how)
    {
        const HeldWidget h = held.value(w);
        forget(w);
        if (quitting || !h.window || h.window == w || dying(h.window) || !h.window->isVisible()
            || hiddenInWindow(h.window) || (h.overlay && (dying(h.overlay) || hiddenInWindow(h.overlay))))
            return;
        // The user's own click or key on the control ends it: the pointer's hover goes with the
        // control it asked to go. The focus and the reader's still must go somewhere.
        if ((what & Hover) && inUsersOwnInput(w))
            what &= ~unsigned(Hover);
        if (what == 0 || allowed())
            return;
        Fault fault;
        fault.view = viewOf(w, h);
        if (fault.view.isEmpty())
            return;
        fault.removed = h.description;
        fault.held = heldText(what);
        fault.how = how;
        fault.route = route();
        deliver(fault);
    }

    void deliver(const Fault &fault)
    {
        for (KnownFault &line : known) {
            if (line.view == fault.view && line.test == testClass) {
                if (!std::exchange(line.met, true) && knownMet)
                    knownMet(line.line);
                return;
            }
        }
        if (capture) {
            capture->append(fault);
            return;
        }
        if (report)
            report(fault);
    }

    // Rows of painted lists and selections, looked at after each delivery.

    void checkpoint()
    {
        if (checking)
            return;
        checking = true;
        checkRow(readerRow, QStringLiteral("the screen reader's focus"));
        checkRow(hoverRow, QStringLiteral("the pointer's hover"));
        checkSelections();
        checking = false;
    }

    bool listStays(QWidget *list) const
    {
        return list && !dying(list) && list->isVisible() && list->window()->isVisible();
    }

    void checkRow(HeldRow &row, const QString &what)
    {
        if (!row.list || !row.id)
            return;
        if (!listStays(row.list)) {
            row = {};
            return;
        }
        if (&row == &hoverRow && !row.list->underMouse()) {
            row = {};
            return;
        }
        QAccessibleInterface *iface = QAccessible::accessibleInterface(row.id);
        QString how;
        if (!iface)
            how = QStringLiteral("dropped its row %1 (the row's accessible interface deleted)").arg(row.description);
        else if (row.hot && !iface->state().hotTracked)
            how = QStringLiteral("dropped the hover of its row %1").arg(row.description);
        if (how.isEmpty())
            return;
        QPointer<QWidget> list = row.list;
        row = {};
        if (allowed() || quitting)
            return;
        Fault fault;
        fault.view = nearestOurs(list);
        fault.removed = describe(list);
        fault.held = what;
        fault.how = how;
        fault.route = route();
        deliver(fault);
    }

    static QString nearestOurs(QWidget *w)
    {
        for (bool kit : {false, true})
            for (QWidget *p = w; p; p = p->parentWidget())
                if (ours(p->metaObject()) && (kit || !kitPart(p->metaObject())))
                    return QString::fromLatin1(p->metaObject()->className());
        return QString::fromLatin1(w->metaObject()->className());
    }

    static QString selectedText(QWidget *w)
    {
        if (auto *label = qobject_cast<QLabel *>(w))
            return label->selectedText();
        if (auto *line = qobject_cast<QLineEdit *>(w))
            return line->selectedText();
        if (auto *edit = qobject_cast<QTextEdit *>(w))
            return edit->textCursor().selectedText();
        if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
            return edit->textCursor().selectedText();
        return {};
    }

    static QString fullText(QWidget *w)
    {
        if (auto *label = qobject_cast<QLabel *>(w))
            return label->text();
        if (auto *line = qobject_cast<QLineEdit *>(w))
            return line->text();
        if (auto *edit = qobject_cast<QTextEdit *>(w))
            return edit->toPlainText();
        if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
            return edit->toPlainText();
        return {};
    }

    // Whether a text is selected, without reading it (a long document's selection is long).
    static bool hasSelection(QWidget *w)
    {
        if (auto *label = qobject_cast<QLabel *>(w))
            return label->hasSelectedText();
        if (auto *line = qobject_cast<QLineEdit *>(w))
            return line->hasSelectedText();
        if (auto *edit = qobject_cast<QTextEdit *>(w))
            return edit->textCursor().hasSelection();
        if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
            return edit->textCursor().hasSelection();
        return false;
    }

    // The text is kept as it was when the selection began: a selection that goes while the text
    // is the same is the text set again.
    void selectionChanged(QWidget *w)
    {
        const bool selected = hasSelection(w);
        for (int i = 0; i < selections.size(); ++i) {
            if (selections[i].widget != w)
                continue;
            if (!selected)
                loseSelection(i);
            return;
        }
        if (!selected || dying(w))
            return;
        selections.append({w, fullText(w), selectedText(w).left(40)});
        hold(w, Selection);
    }

    void checkSelections()
    {
        for (int i = selections.size() - 1; i >= 0; --i) {
            QWidget *w = selections[i].widget;
            if (!w) {
                selections.removeAt(i);
                continue;
            }
            if (!hasSelection(w))
                loseSelection(i);
        }
    }

    void loseSelection(int i)
    {
        const HeldSelection s = selections.takeAt(i);
        QWidget *w = s.widget;
        if (!w)
            return;
        drop(w, Selection);
        // A text that changed took its selection with it; the same text set again is the fault.
        if (dying(w) || fullText(w) != s.text || !w->isVisible() || !w->window()->isVisible())
            return;
        // The user's own key or click in the text (an arrow, a click elsewhere in it) ends a
        // selection: nothing the loop delivered came after it.
        if (!loopSinceInput && lastInputReceiver
            && (lastInputReceiver == w || w->isAncestorOf(lastInputReceiver) || lastInputReceiver->isAncestorOf(w)))
            return;
        if (allowed() || quitting)
            return;
        Fault fault;
        fault.view = nearestOurs(w);
        fault.removed = describe(w);
        fault.held = QStringLiteral("a text selection (\u201c%1\u201d)").arg(s.selected.left(40));
        fault.how = QStringLiteral("set its text again");
        fault.route = route();
        deliver(fault);
    }

    // Events.

    void recordHoverRow(const QPoint &global)
    {
        QWidget *under = QApplication::widgetAt(global);
        int levels = 0;
        for (QWidget *w = under; w && levels < 3; w = w->parentWidget(), ++levels) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            if (!iface)
                continue;
            QAccessibleInterface *child = iface->childAt(global.x(), global.y());
            if (!child || child == iface)
                continue;
            QObject *object = child->object();
            if (object && object != w && object->isWidgetType())
                return; // a child widget: held as a widget
            const QAccessible::Id id = QAccessible::uniqueId(child);
            if (hoverRow.list == w && hoverRow.id == id)
                return;
            hoverRow = {w, id, bool(child->state().hotTracked), QStringLiteral("\u201c%1\u201d").arg(child->text(QAccessible::Name).left(40))};
            return;
        }
        hoverRow = {};
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (!object->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(object);
        const QEvent::Type type = event->type();
        if (isInput(type)) {
            if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::KeyPress
                || type == QEvent::KeyRelease || type == QEvent::ContextMenu) {
                // The first receiver of an input, not the parents it propagates to.
                const quint64 serial = inputSerial(event);
                if (serial != lastInputSerial) {
                    lastInputSerial = serial;
                    lastInputReceiver = w;
                    lastInputType = type;
                    loopSinceInput = false;
                    lastInput = QStringLiteral("the user's %1 on %2").arg(eventName(type), QLatin1String(w->metaObject()->className()));
                    lastPublish = lastInput;
                }
            }
            if (type == QEvent::MouseButtonPress) {
                const quint64 serial = inputSerial(event);
                if (serial != pressSerial) {
                    pressSerial = serial;
                    hold(w, Press);
                }
            } else if (type == QEvent::MouseButtonRelease) {
                const QList<QWidget *> widgets = held.keys();
                for (QWidget *h : widgets)
                    drop(h, Press);
            } else if (type == QEvent::MouseMove) {
                recordHoverRow(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            }
            return false;
        }
        switch (type) {
        case QEvent::FocusOut:
            // A line edit leaves its selection with the focus, whoever moved the focus.
            if (qobject_cast<QLineEdit *>(w))
                for (int i = selections.size() - 1; i >= 0; --i)
                    if (selections[i].widget == w) {
                        selections.removeAt(i);
                        drop(w, Selection);
                    }
            break;
        case QEvent::Enter:
            if (showsHover(w))
                hold(w, Hover);
            break;
        case QEvent::Leave:
            drop(w, Hover);
            if (hoverRow.list == w && !dying(w))
                hoverRow = {};
            break;
        case QEvent::Show:
            if (w->windowType() == Qt::ToolTip) {
                QPointer<QWidget> owner = QApplication::widgetAt(QCursor::pos());
                if (owner && owner->window() != w) {
                    menuPanels.insert(w, owner);
                    hold(owner, Tooltip);
                    watchPanel(w);
                }
            } else if (w->isWindow() && (w->windowType() == Qt::Popup || w->inherits("qh::QHMenuPanel")
                                         || w->inherits("qh::QHPopoverPanelFrame"))) {
                // A menu's window; a panel of the window's popover layer is its anchor's, read from
                // the anchor's presentedChanged (it fades out after it closed, still shown).
                QPointer<QWidget> owner = lastInputReceiver ? lastInputReceiver.data() : QApplication::focusWidget();
                if (owner && owner != w && !w->isAncestorOf(owner)) {
                    menuPanels.insert(w, owner);
                    hold(owner, Menu);
                    watchPanel(w);
                }
            }
            break;
        case QEvent::Hide:
            panelClosed(w);
            widgetHidden(w);
            if (w->isWindow())
                letGoIn(w);
            break;
        default:
            break;
        }
        return false;
    }

    quint64 pressSerial = 0;
    quint64 lastInputSerial = 0;
    // One input and the copies it propagates to the parents share a timestamp.
    static quint64 inputSerial(QEvent *event)
    {
        const ulong stamp = event->isInputEvent() ? static_cast<QInputEvent *>(event)->timestamp() : 0;
        return (quint64(stamp) << 16) ^ quint64(event->type());
    }

    void watchPanel(QWidget *panel)
    {
        if (watchedPanels.contains(panel))
            return;
        watchedPanels.insert(panel);
        QObject::connect(panel, &QObject::destroyed, this, [this](QObject *o) {
            watchedPanels.remove(o);
            panelClosed(static_cast<QWidget *>(o));
        });
    }
    QSet<QObject *> watchedPanels;

    void panelClosed(QWidget *panel)
    {
        auto it = menuPanels.find(panel);
        if (it == menuPanels.end())
            return;
        QPointer<QWidget> owner = *it;
        const bool tooltip = panel->windowType() == Qt::ToolTip;
        menuPanels.erase(it);
        if (owner)
            drop(owner, tooltip ? Tooltip : Menu);
    }

    // A window hidden: what was held in it by the pointer is let go (it no longer lies under it).
    void letGoIn(QWidget *window)
    {
        const QList<QWidget *> widgets = held.keys();
        for (QWidget *h : widgets) {
            auto found = held.find(h);
            if (found == held.end() || found->window != window)
                continue;
            found->held &= ~unsigned(Hover | Press | Tooltip);
            if (found->held == 0)
                forget(h);
        }
    }

    void focusChanged(QWidget *old, QWidget *now)
    {
        if (old)
            drop(old, Focus);
        if (now)
            hold(now, Focus);
    }

    // The accessibility bus.

    void accessibilityEvent(QAccessibleEvent *event)
    {
        // The bus bridge reads every state change as a QAccessibleStateChangeEvent: a bare event
        // of that type has it read past the object, and the reader hears nothing or garbage.
        if (event->type() == QAccessible::StateChanged && !dynamic_cast<QAccessibleStateChangeEvent *>(event)) {
            QObject *object = event->object();
            Fault fault;
            fault.view = object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("(no object)");
            fault.removed = QStringLiteral("its state change");
            fault.held = QStringLiteral("the screen reader's hearing");
            fault.how = QStringLiteral("told as a bare QAccessibleEvent, without the states that changed");
            fault.route = route();
            deliver(fault);
            return;
        }
        if (event->type() == QAccessible::NameChanged || event->type() == QAccessible::DescriptionChanged) {
            toldAgain(event);
            return;
        }
        if (event->type() != QAccessible::Focus)
            return;
        QAccessibleInterface *iface = event->accessibleInterface();
        if (!iface)
            return;
        QObject *object = iface->object();
        if (readerWidget)
            drop(readerWidget, Reader);
        readerWidget = nullptr;
        readerRow = {};
        if (object && object->isWidgetType() && QAccessible::queryAccessibleInterface(object) == iface) {
            readerWidget = static_cast<QWidget *>(object);
            hold(readerWidget, Reader);
            return;
        }
        // A row a list paints: held by its interface.
        for (QAccessibleInterface *p = iface->parent(); p; p = p->parent()) {
            if (p->object() && p->object()->isWidgetType()) {
                readerRow = {static_cast<QWidget *>(p->object()), QAccessible::uniqueId(iface), false,
                             QStringLiteral("\u201c%1\u201d").arg(iface->text(QAccessible::Name).left(40))};
                return;
            }
        }
    }

    // Qt tells the bus of every name or description set, the same or not: a reader on the control
    // hears it again at each refresh. The last text told of each object is kept to compare (a row
    // a list paints is told with its list, not here).
    struct Told {
        QString name, description;
        bool hasName = false, hasDescription = false;
    };
    QHash<const QObject *, Told> told;

    void toldAgain(QAccessibleEvent *event)
    {
        QObject *object = event->object();
        if (!object || !object->isWidgetType() || event->child() >= 0)
            return;
        QAccessibleInterface *iface = event->accessibleInterface();
        if (!iface)
            return;
        const bool name = event->type() == QAccessible::NameChanged;
        const QString text = iface->text(name ? QAccessible::Name : QAccessible::Description);
        Told &last = told[object];
        bool &has = name ? last.hasName : last.hasDescription;
        QString &before = name ? last.name : last.description;
        const bool again = has && before == text;
        has = true;
        before = text;
        auto *w = static_cast<QWidget *>(object);
        // Nothing to compare the first time; no reader is on a hidden control.
        if (!again || quitting || !w->isVisible() || dying(w))
            return;
        Fault fault;
        fault.view = nearestOurs(w);
        fault.removed = describe(w);
        fault.held = QStringLiteral("the screen reader's hearing");
        fault.how = QStringLiteral("told its %1 again unchanged (\u201c%2\u201d)")
                        .arg(name ? QStringLiteral("name") : QStringLiteral("description"), text.simplified().left(40));
        fault.route = route();
        deliver(fault);
    }

    // Signals.

    std::pair<int, int> special(const QMetaObject *type)
    {
        auto it = specialSignals.constFind(type);
        if (it != specialSignals.constEnd())
            return *it;
        std::pair<int, int> found{-1, -1};
        const bool text = type->inherits(&QLineEdit::staticMetaObject) || type->inherits(&QTextEdit::staticMetaObject)
            || type->inherits(&QPlainTextEdit::staticMetaObject) || qstrcmp(type->className(), "QWidgetTextControl") == 0;
        bool toggle = false;
        for (const QMetaObject *m = type; m; m = m->superClass())
            toggle = toggle || qstrcmp(m->className(), "qh::QHPopoverToggle") == 0;
        if (text || toggle) {
            for (int i = 0;; ++i) {
                const QMetaMethod method = signalAt(type, i);
                if (!method.isValid())
                    break;
                if (text && method.name() == "selectionChanged" && found.first < 0)
                    found.first = i;
                if (toggle && method.name() == "presentedChanged")
                    found.second = i;
            }
        }
        specialSignals.insert(type, found);
        return found;
    }

    void signalBegin(QObject *sender, int index, void **argv)
    {
        Step step;
        step.signal = true;
        step.type = sender->metaObject();
        step.object = sender;
        step.index = index;
        const std::pair<int, int> s = special(step.type);
        if (s.first == index || s.second == index) {
            step.watched = sender;
            if (s.second == index && argv && argv[1])
                step.presented = *static_cast<bool *>(argv[1]);
        }
        // A popover that closes holds nothing from then on: its owner may hide as it hears so (a
        // cell's actions button shown only while its menu is open).
        if (s.second == index && !step.presented)
            if (QObject *parent = sender->parent(); parent && parent->isWidgetType())
                drop(static_cast<QWidget *>(parent), Menu);
        pushStep(std::move(step));
    }

    // The sender may be gone by the end of its emission (a slot deleted it): only what the start
    // of the emission kept is read.
    void signalEnd(QObject *, int)
    {
        // Events started inside the emission ended with it.
        while (!steps.empty() && !steps.back().signal)
            popStep();
        if (steps.empty())
            return;
        const Step step = steps.back();
        const bool outermost = std::none_of(steps.begin(), steps.end() - 1, [](const Step &s) { return s.signal; });
        // What the emission took is looked at while the route still names it.
        if (outermost)
            checkpoint();
        popStep();
        if (outermost && ours(step.type))
            lastPublish = signalName(step.type, step.index);
        if (QObject *sender = step.watched.data()) {
            const std::pair<int, int> s = special(step.type);
            if (s.first == step.index) {
                QWidget *w = sender->isWidgetType() ? static_cast<QWidget *>(sender) : nullptr;
                if (!w && sender->parent() && sender->parent()->isWidgetType())
                    w = static_cast<QWidget *>(sender->parent());
                if (w)
                    selectionChanged(w);
            } else if (QObject *parent = sender->parent(); parent && parent->isWidgetType()) {
                auto *view = static_cast<QWidget *>(parent);
                if (step.presented)
                    hold(view, Menu);
                else
                    drop(view, Menu);
            }
        }
    }

    void objectMade(QObject *object)
    {
        // A single-shot timer is made with the event dispatcher as its parent: it keeps the
        // deliveries that started it.
        if (steps.empty() || object->parent() == nullptr || object->parent() != QAbstractEventDispatcher::instance())
            return;
        if (snapshotVersion != stepsVersion) {
            snapshot = std::make_shared<const std::vector<Step>>(steps);
            snapshotVersion = stepsVersion;
        }
        origins.insert(object, snapshot);
    }

    // The callback that brackets what the event loop delivers: it sends the event again, so it
    // knows when the delivery ends.
    bool notify(QObject *receiver, QEvent *event, bool *result)
    {
        if (event == bracketing) {
            bracketing = nullptr;
            if (spontaneous)
                QSpontaneKeyEvent::setSpontaneous(event);
            return false;
        }
        const QEvent::Type type = event->type();
        const bool input = isInput(type);
        if (!input && !isLoopEvent(type))
            return false;
        if (isLoopEvent(type)) {
            loopSinceInput = true;
            // The loop delivers one thing at a time: what it delivered before has ended.
            while (!steps.empty() && !steps.back().signal && !steps.back().user)
                popStep();
        }
        checkpoint();
        Step step;
        step.type = receiver->metaObject();
        step.object = receiver;
        step.index = type;
        step.user = input;
        if (type == QEvent::Timer && qstrcmp(step.type->className(), "QSingleShotTimer") == 0) {
            step.singleShot = true;
            step.origin = origins.value(receiver);
        } else if (type == QEvent::MetaCall) {
            auto *call = static_cast<QAbstractMetaCallEvent *>(event);
            step.queuedWithoutSender = call->sender() == nullptr;
            step.after = lastPublish;
        } else if (type == QEvent::DeferredDelete) {
            step.after = lastPublish;
        }
        const std::size_t depth = steps.size();
        pushStep(std::move(step));
        bracketing = event;
        spontaneous = event->spontaneous();
        *result = QCoreApplication::sendEvent(receiver, event);
        while (steps.size() > depth)
            popStep();
        checkpoint();
        return true;
    }
    bool spontaneous = false;
};

void signalBeginCallback(QObject *caller, int index, void **argv)
{
    if (watcher && onMainThread)
        watcher->signalBegin(caller, index, argv);
    if (watcher && watcher->previousSpies && watcher->previousSpies->signal_begin_callback)
        watcher->previousSpies->signal_begin_callback(caller, index, argv);
}

void signalEndCallback(QObject *caller, int index)
{
    if (watcher && onMainThread)
        watcher->signalEnd(caller, index);
    if (watcher && watcher->previousSpies && watcher->previousSpies->signal_end_callback)
        watcher->previousSpies->signal_end_callback(caller, index);
}

void slotBeginCallback(QObject *caller, int index, void **argv)
{
    if (watcher && watcher->previousSpies && watcher->previousSpies->slot_begin_callback)
        watcher->previousSpies->slot_begin_callback(caller, index, argv);
}

void slotEndCallback(QObject *caller, int index)
{
    if (watcher && watcher->previousSpies && watcher->previousSpies->slot_end_callback)
        watcher->previousSpies->slot_end_callback(caller, index);
}

void addObjectHook(QObject *object)
{
    if (watcher && onMainThread)
        watcher->objectMade(object);
    if (watcher && watcher->previousAdd)
        reinterpret_cast<QHooks::AddQObjectCallback>(watcher->previousAdd)(object);
}

void removeObjectHook(QObject *object)
{
    if (watcher && onMainThread && !watcher->origins.isEmpty())
        watcher->origins.remove(object);
    // A new object at the same address has told nothing yet.
    if (watcher && onMainThread && !watcher->told.isEmpty())
        watcher->told.remove(object);
    if (watcher && watcher->previousRemove)
        reinterpret_cast<QHooks::RemoveQObjectCallback>(watcher->previousRemove)(object);
}

bool notifyCallback(void **data)
{
    if (!watcher || !onMainThread)
        return false;
    return watcher->notify(static_cast<QObject *>(data[0]), static_cast<QEvent *>(data[1]), static_cast<bool *>(data[2]));
}

void updateHandler(QAccessibleEvent *event)
{
    if (watcher && onMainThread)
        watcher->accessibilityEvent(event);
    // Kept from the bridge, which would read past it.
    if (event->type() == QAccessible::StateChanged && !dynamic_cast<QAccessibleStateChangeEvent *>(event))
        return;
    if (watcher && watcher->previousUpdate) {
        watcher->previousUpdate(event);
        return;
    }
    if (!forwardToPlatform)
        return;
    if (QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration())
        if (QPlatformAccessibility *accessibility = integration->accessibility())
            accessibility->notifyAccessibilityUpdate(event);
}

void uninstall()
{
    if (!watcher)
        return;
    QInternal::unregisterCallback(QInternal::EventNotifyCallback, notifyCallback);
    qt_register_signal_spy_callbacks(watcher->previousSpies);
    qtHookData[QHooks::AddQObject] = watcher->previousAdd;
    qtHookData[QHooks::RemoveQObject] = watcher->previousRemove;
    QAccessible::installUpdateHandler(watcher->previousUpdate);
    if (heardPlatform) {
        QAccessible::removeActivationObserver(&activation);
        heardPlatform = nullptr;
        forwardToPlatform = true;
    }
    Watcher *w = watcher;
    watcher = nullptr;
    w->held.clear();
    delete w;
}

const char *noTestFunction() { return nullptr; }

} // namespace

void install(std::function<void(const Fault &)> report)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (watcher || !app)
        return;
    onMainThread = true;
    watcher = new Watcher;
    watcher->report = std::move(report);
    watcher->currentTestFunction = noTestFunction;
    app->installEventFilter(watcher);
    QObject::connect(app, &QApplication::focusChanged, watcher,
                     [](QWidget *old, QWidget *now) { watcher->focusChanged(old, now); });
    QObject::connect(app, &QCoreApplication::aboutToQuit, watcher, [] { watcher->quitting = true; });
    QInternal::registerCallback(QInternal::EventNotifyCallback, notifyCallback);
    watcher->previousSpies = qt_signal_spy_callback_set.loadRelaxed();
    watcher->spies = {signalBeginCallback, slotBeginCallback, signalEndCallback, slotEndCallback};
    qt_register_signal_spy_callbacks(&watcher->spies);
    watcher->previousAdd = qtHookData[QHooks::AddQObject];
    watcher->previousRemove = qtHookData[QHooks::RemoveQObject];
    qtHookData[QHooks::AddQObject] = reinterpret_cast<quintptr>(&addObjectHook);
    qtHookData[QHooks::RemoveQObject] = reinterpret_cast<quintptr>(&removeObjectHook);
    watcher->previousUpdate = QAccessible::installUpdateHandler(updateHandler);
    qAddPostRoutine(uninstall);
}

bool isInstalled() { return watcher != nullptr; }

void hearAccessibility()
{
    if (!watcher || heardPlatform)
        return;
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    QPlatformAccessibility *platform = integration ? integration->accessibility() : nullptr;
    if (!platform)
        return;
    QAccessible::installActivationObserver(&activation);
    heardPlatform = platform;
    forwardToPlatform = platform->isActive();
    switchOn();
}

bool forwardsToPlatform() { return forwardToPlatform; }

void setTestFunctionSource(const char *(*current)())
{
    if (watcher)
        watcher->currentTestFunction = current ? current : noTestFunction;
}

void loadKnownFaults(const QString &path)
{
    if (!watcher)
        return;
    for (const KnownFaultLine &line : readKnownFaults(path))
        watcher->known.append({line.view, line.test, line.line, false, line.sometimes});
}

void setKnownFaultMetHandler(std::function<void(const QString &line)> met)
{
    if (watcher)
        watcher->knownMet = std::move(met);
}

QStringList knownFaultsNotMet()
{
    QStringList lines;
    if (!watcher)
        return lines;
    for (const KnownFault &line : std::as_const(watcher->known))
        if (line.test == watcher->testClass && !line.met && !line.sometimes)
            lines << line.line;
    return lines;
}

QStringList knownFaultsMet()
{
    QStringList lines;
    if (!watcher)
        return lines;
    for (const KnownFault &line : std::as_const(watcher->known))
        if (line.test == watcher->testClass && line.met)
            lines << line.line;
    return lines;
}

void noteKnownFaultMet(const QString &line)
{
    if (!watcher)
        return;
    for (KnownFault &known : watcher->known)
        if (known.line == line.trimmed())
            known.met = true;
}

void setAllowanceSource(std::function<bool()> allowed)
{
    if (watcher)
        watcher->allowedElsewhere = std::move(allowed);
}

Allowance::Allowance(const char *)
{
    if (watcher)
        ++watcher->allowances;
}

Allowance::~Allowance()
{
    if (watcher)
        --watcher->allowances;
}

namespace {
QList<Fault> &captured()
{
    static QList<Fault> faults;
    return faults;
}
} // namespace

Capture::Capture()
{
    captured().clear();
    if (watcher)
        watcher->capture = &captured();
}

Capture::~Capture()
{
    if (watcher)
        watcher->capture = nullptr;
}

const QList<Fault> &Capture::faults() const { return captured(); }

QString Capture::texts() const
{
    QStringList lines;
    for (const Fault &fault : captured())
        lines << fault.text();
    return lines.join(QLatin1Char('\n'));
}

void Capture::clear() { captured().clear(); }

} // namespace qh::sentinel
