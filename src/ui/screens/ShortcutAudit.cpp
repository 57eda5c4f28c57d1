/*
 * Works out which shortcuts would answer a key with the focus and active window as they are now,
 * and reports keys that conflict, act under a card or lead nowhere. applying() gathers the
 * bindings from the widgets of the whole application, and problemsHere() turns them into messages.
 * walk() moves the focus through one window and asks again at each stop. All of it reads Qt's live
 * state, so a result holds only until the focus, the active window or a modal window changes.
 */
#include "ui/screens/ShortcutAudit.h"

#include "ui/design/controls/QHShortcut.h"
#include "ui/design/controls/TooltipModifier.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QShortcut>
#include <QTest>
#include <QWidget>

namespace qh::shortcut_audit {

namespace {

QString contextName(Qt::ShortcutContext context)
{
    switch (context) {
    case Qt::WidgetShortcut: return QStringLiteral("widget");
    case Qt::WidgetWithChildrenShortcut: return QStringLiteral("widget with children");
    case Qt::WindowShortcut: return QStringLiteral("window");
    case Qt::ApplicationShortcut: return QStringLiteral("application");
    }
    return QStringLiteral("?");
}

// A widget named by its class, its object name when it has one, and the classes it sits in, so
// a report says which view of which page it is.
QString describeWidget(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    QStringList chain;
    // At most four names. A plain unnamed container is skipped before it is added, so it does not
    // use up one of them.
    for (const QWidget *w = widget; w && chain.size() < 4; w = w->parentWidget()) {
        QString name = QString::fromLatin1(w->metaObject()->className());
        if (!w->objectName().isEmpty())
            name += QStringLiteral(" \"%1\"").arg(w->objectName());
        else if (!w->accessibleName().isEmpty())
            name += QStringLiteral(" [%1]").arg(w->accessibleName());
        // Plain containers say little; the first named one and the classes above it say more.
        if (w != widget && name == QLatin1String("QWidget"))
            continue;
        chain.append(name);
        if (w->isWindow())
            break;
    }
    return chain.join(QStringLiteral(" in "));
}

// Whether a modal window keeps the keyboard from `w`'s window, as Qt's modal check does.
bool blockedByModal(const QWidget *w)
{
    const QWidget *modal = QApplication::activeModalWidget();
    return modal && modal != w->window() && !modal->isAncestorOf(w);
}

// Qt's active window for shortcuts: a popup counts as the active window while it is open.
QWidget *shortcutActiveWindow()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::activeWindow();
}

// Qt's rule for a shortcut owned by `w` with `context`, the focus and the active window as now.
bool widgetContextApplies(Qt::ShortcutContext context, const QWidget *w, QWidget *active)
{
    if (!w->isVisible() || !w->isEnabled())
        return false;
    // An application shortcut needs neither the focus nor the active window, only a visible,
    // enabled owner that no modal window blocks.
    if (context == Qt::ApplicationShortcut)
        return !blockedByModal(w);
    const QWidget *focus = QApplication::focusWidget();
    if (context == Qt::WidgetShortcut)
        return w == focus;
    if (context == Qt::WidgetWithChildrenShortcut) {
        // Climbs from the focus towards `w` and stops at other kinds of window: focus inside a
        // dialog does not reach a shortcut on the widget that is the dialog's parent. Without a
        // focus, `tw` is null and the answer is no.
        const QWidget *tw = focus;
        while (tw && tw != w
               && (tw->windowType() == Qt::Widget || tw->windowType() == Qt::Popup || tw->windowType() == Qt::SubWindow))
            tw = tw->parentWidget();
        return tw == w;
    }
    // A window shortcut: the owner's window must be the active one; a floating tool window
    // keeps its parent's window shortcuts working, a popup its focus proxy's.
    const QWidget *window = w->window();
    if (active && active != window) {
        if (active->windowType() == Qt::Tool && active->parentWidget())
            active = active->parentWidget()->window();
        else if (active->windowType() == Qt::Popup && active->focusProxy())
            active = active->focusProxy()->window();
    }
    if (active != window)
        return false;
    // Inside a sub-window only while the focus is in it.
    const QWidget *sub = w;
    // Ends at the nearest sub-window or at the top-level window; only in the first case does the
    // focus matter.
    while (sub && sub->windowType() != Qt::SubWindow && !sub->isWindow())
        sub = sub->parentWidget();
    if (sub && sub->windowType() == Qt::SubWindow) {
        const QWidget *f = focus;
        while (f && f != sub)
            f = f->parentWidget();
        return f == sub;
    }
    return !blockedByModal(w);
}

// The widget through which an action applies, none when it does not: its associated widgets,
// and for a menu the menu's own action, as Qt climbs them.
QWidget *actionAppliesVia(Qt::ShortcutContext context, const QAction *action, QWidget *active)
{
    // A menu is a widget too, so it has to be tested first: as a plain widget a closed menu is
    // invisible and its actions would never apply. Going through the menu's own action repeats the
    // question one level up, so an entry in a submenu applies through the menu bar only if each
    // menu on the way is visible and enabled. The first widget that fits is returned.
    for (QObject *object : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(object)) {
            const QAction *menuAction = menu->menuAction();
            if (menuAction->isVisible() && menuAction->isEnabled()) {
                if (QWidget *via = actionAppliesVia(context, menuAction, active))
                    return via;
            }
        } else if (auto *widget = qobject_cast<QWidget *>(object)) {
            if (widgetContextApplies(context, widget, active))
                return widget;
        }
    }
    return nullptr;
}

// Builds the question Qt puts to the focus before it tries shortcuts. Only the first stroke is
// used, so `key` must not be empty. The text imitates typing, for widgets that decide by it: A
// gives "a", Shift+A gives "A", and Ctrl+A gives none.
QKeyEvent overrideEvent(const QKeySequence &key)
{
    const QKeyCombination combination = key[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    const int code = int(combination.key());
    QString text;
    const bool commandKey = modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    if (code == Qt::Key_Return || code == Qt::Key_Enter)
        text = QStringLiteral("\r");
    else if (code == Qt::Key_Escape)
        text = QStringLiteral("\x1b");
    else if (!commandKey && code >= Qt::Key_Space && code <= Qt::Key_AsciiTilde)
        text = modifiers & Qt::ShiftModifier ? QString(QChar(code)) : QString(QChar(code)).toLower();
    return QKeyEvent(QEvent::ShortcutOverride, code, modifiers, text);
}

QString keyName(const QKeySequence &key)
{
    return key.toString(QKeySequence::PortableText);
}

} // namespace

QString Binding::describe() const
{
    QString kind;
    if (auto *s = qobject_cast<QShortcut *>(shortcut.data()))
        kind = QString::fromLatin1(s->metaObject()->className());
    else if (auto *a = qobject_cast<QAction *>(shortcut.data()))
        kind = a->text().isEmpty() ? QStringLiteral("QAction") : QStringLiteral("QAction \"%1\"").arg(a->text());
    // The three texts go in together, so a "%1" inside an action's text is left as it stands.
    return QStringLiteral("%1 (%2) of %3").arg(kind, contextName(context), describeWidget(view));
}

// Gives one entry for each key, so a shortcut with two keys appears twice. Without an active
// window or popup the list is empty.
QList<Binding> applying()
{
    QWidget *active = shortcutActiveWindow();
    QList<Binding> found;
    if (!active)
        return found;
    QSet<const QAction *> seenActions;
    for (QWidget *widget : QApplication::allWidgets()) {
        // Direct children only, so each shortcut is judged against the widget that owns it and is
        // not met again from a widget further up.
        for (QShortcut *shortcut : widget->findChildren<QShortcut *>(Qt::FindDirectChildrenOnly)) {
            if (!shortcut->isEnabled() || !widgetContextApplies(shortcut->context(), widget, active))
                continue;
            for (const QKeySequence &key : shortcut->keys()) {
                if (!key.isEmpty())
                    found.append({shortcut, key, shortcut->context(), widget});
            }
        }
        for (QAction *action : widget->actions()) {
            // An action may sit on several widgets, say a menu and a toolbar. One look is enough,
            // because actionAppliesVia() goes through all of them whichever widget led here.
            if (seenActions.contains(action))
                continue;
            seenActions.insert(action);
            if (action->shortcuts().isEmpty() || !action->isEnabled() || !action->isVisible())
                continue;
            QWidget *via = actionAppliesVia(action->shortcutContext(), action, active);
            if (!via)
                continue;
            for (const QKeySequence &key : action->shortcuts()) {
                if (!key.isEmpty())
                    found.append({action, key, action->shortcutContext(), via});
            }
        }
    }
    return found;
}

// Compares whole sequences: asking for Ctrl+K does not find a binding for "Ctrl+K, Ctrl+C".
QList<Binding> applying(const QKeySequence &key)
{
    QList<Binding> found;
    for (const Binding &binding : applying()) {
        if (binding.key == key)
            found.append(binding);
    }
    return found;
}

// Tells whether the focus would keep the key for itself, in which case Qt runs no shortcut for it.
// The event starts out ignored, so only a widget that accepts it counts as taking it. Qt offers an
// ignored key event to the parents as well, so an ancestor of the focus can also take it.
bool focusTakes(const QKeySequence &key)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || key.isEmpty())
        return false;
    QKeyEvent event = overrideEvent(key);
    event.ignore();
    QApplication::sendEvent(focus, &event);
    return event.isAccepted();
}

QList<QKeySequence> keysNamedInTooltips(const QWidget *window)
{
    // Finds combinations that begin with Ctrl. The boundary after a single letter or digit keeps
    // longer key names from being cut short: "Ctrl+Tab" is not read as Ctrl+T.
    static const QRegularExpression named(QStringLiteral(R"(\bCtrl\+(?:Shift\+|Alt\+)*(?:Return|Enter|Esc|[A-Za-z0-9]\b|[,./\[\]]))"));
    QList<QKeySequence> keys;
    for (const TooltipModifier *tooltip : window->findChildren<TooltipModifier *>()) {
        const auto *control = qobject_cast<const QWidget *>(tooltip->parent());
        // A control under a card promises nothing while the card shows.
        if (!control || !control->isVisible() || control->window() != window || keycover::isCovered(control))
            continue;
        QString text = tooltip->content().text;
        // The space matters: joined straight onto a word, "Ctrl" would not start at a word
        // boundary and the pattern would miss it.
        if (tooltip->content().shortcut)
            text += QLatin1Char(' ') + *tooltip->content().shortcut;
        auto matches = named.globalMatch(text);
        while (matches.hasNext()) {
            const QKeySequence key = QKeySequence::fromString(matches.next().captured(0), QKeySequence::PortableText);
            if (!key.isEmpty() && !keys.contains(key))
                keys.append(key);
        }
    }
    return keys;
}

// With a null `window` the tooltip check is left out; the other two cover the whole application in
// any case.
QStringList problemsHere(const QWidget *window, const Options &options)
{
    QStringList problems;
    const QList<Binding> bindings = applying();
    QList<QKeySequence> keys;
    for (const Binding &binding : bindings) {
        if (!keys.contains(binding.key))
            keys.append(binding.key);
        if (binding.view && keycover::isCovered(binding.view))
            problems.append(QStringLiteral("%1 acts under a card: %2").arg(keyName(binding.key), binding.describe()));
    }
    // Counts owners, not entries: a shortcut that lists the same key twice does not conflict with
    // itself, while a shortcut and an action on one key make two.
    const auto bindingsOf = [&bindings](const QKeySequence &key) {
        QList<Binding> of;
        QSet<const QObject *> owners;
        for (const Binding &binding : bindings) {
            if (binding.key == key && !owners.contains(binding.shortcut.data())) {
                owners.insert(binding.shortcut.data());
                of.append(binding);
            }
        }
        return of;
    };
    for (const QKeySequence &key : std::as_const(keys)) {
        const QList<Binding> of = bindingsOf(key);
        // When the focus keeps the key, no shortcut is tried, so two owners do no harm at this
        // focus position.
        if (of.size() < 2 || focusTakes(key))
            continue;
        QStringList who;
        for (const Binding &binding : of)
            who.append(binding.describe());
        // In one order whatever order Qt keeps its widgets in, so a report reads the same each run.
        who.sort();
        // The descriptions go in last, so a "%" sequence inside one cannot be replaced by a later
        // argument.
        problems.append(QStringLiteral("%1 matches %2 shortcuts, so none runs: %3")
                            .arg(keyName(key))
                            .arg(of.size())
                            .arg(who.join(QStringLiteral("; "))));
    }
    if (options.namedKeysReach && window) {
        for (const QKeySequence &key : keysNamedInTooltips(window)) {
            const qsizetype count = bindingsOf(key).size();
            if (count == 0 && !focusTakes(key))
                problems.append(QStringLiteral("%1, which a tooltip names, reaches no shortcut").arg(keyName(key)));
        }
    }
    return problems;
}

QStringList walk(QWidget *window, const Options &options)
{
    QStringList problems;
    // Must come first: without an active window applying() is empty, and each key named in a
    // tooltip would look as if it reached nothing.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return {QStringLiteral("%1 never became the active window").arg(describeWidget(window))};
    // Guarded pointers, because moving the focus and running events may delete widgets collected
    // here.
    QList<QPointer<QWidget>> candidates;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (widget->window() == window && widget->focusPolicy() != Qt::NoFocus)
            candidates.append(widget);
    }
    QSet<const QWidget *> visited;
    QSet<QString> reported;
    // Goes by where the focus really is, not by the candidate it was given to: a proxy or a card
    // may have moved it. Positions already seen are skipped, and no focus at all counts as one
    // position.
    const auto look = [&] {
        QWidget *focus = QApplication::focusWidget();
        if (visited.contains(focus))
            return;
        visited.insert(focus);
        for (const QString &problem : problemsHere(window, options)) {
            // One fault seen from many focus positions is told once, at the first.
            if (!reported.contains(problem)) {
                reported.insert(problem);
                problems.append(QStringLiteral("with the focus on %1: %2").arg(describeWidget(focus), problem));
            }
        }
    };
    // Starts with nothing focused, to catch what goes wrong before a control is chosen.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    QCoreApplication::processEvents();
    look();
    for (const QPointer<QWidget> &candidate : std::as_const(candidates)) {
        // Checked again at each turn, since earlier focus moves may have hidden, disabled or
        // reparented the widget.
        if (!candidate || !candidate->isVisible() || !candidate->isEnabled() || candidate->window() != window)
            continue;
        candidate->setFocus(Qt::OtherFocusReason);
        // Focus rules that run a turn later (a card pulling the focus back) settle first.
        QCoreApplication::processEvents();
        // Once no window is active, further looks would only produce false reports, so the walk
        // ends with what it has found.
        if (!QApplication::activeWindow())
            break;
        look();
    }
    return problems;
}

} // namespace qh::shortcut_audit
