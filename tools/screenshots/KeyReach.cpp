#include "KeyReach.h"

#include "ui/screens/ShortcutAudit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace qh::key_reach {

namespace {

bool takesPointer(const QWidget *w)
{
    return w->isVisible() && !w->testAttribute(Qt::WA_TransparentForMouseEvents) && !w->geometry().isEmpty();
}

// The first shown sibling stacked above `w` that holds its whole rectangle.
const QWidget *coveredBySibling(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    if (!parent || w->isWindow())
        return nullptr;
    const QObjectList &siblings = parent->children();
    const qsizetype at = siblings.indexOf(const_cast<QWidget *>(w));
    for (qsizetype i = at + 1; i < siblings.size(); ++i) {
        const auto *above = qobject_cast<const QWidget *>(siblings.at(i));
        if (above && !above->isWindow() && takesPointer(above) && above->geometry().contains(w->geometry()))
            return above;
    }
    return nullptr;
}

QString describe(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(w->objectName());
    else if (!w->accessibleName().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(w->accessibleName());
    return name;
}

const QList<int> &ownKeys()
{
    static const QList<int> keys{Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right,
                                 Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
    return keys;
}

// Stops each key press at the first view under a card it reaches, and names it.
class Catcher : public QObject {
public:
    Catcher(const QWidget *window) : m_window(window) {}
    QStringList reached;
    QSet<const QWidget *> cards; // the cards shown before the keys were pressed
    int key = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (w == m_window || w->window() != m_window->window())
            return false;
        // A card the keys themselves opened (a menu that Down shows) is no card of the screen.
        const QWidget *card = cardOver(w, m_window);
        if (!card || !cards.contains(card))
            return false;
        // Handed to the covered view here, to see whether it takes the key; one it leaves goes
        // on up as Qt would send it.
        event->accept();
        static_cast<QObject *>(w)->event(event);
        if (event->isAccepted())
            reached.append(QStringLiteral("%1 reaches %2 under a card (%3)")
                               .arg(QKeySequence(key).toString(QKeySequence::NativeText), describe(w),
                                    describe(card)));
        return true;
    }

private:
    const QWidget *m_window;
};

} // namespace

const QWidget *cardAbove(const QWidget *view, const QWidget *window)
{
    for (const QWidget *w = view; w && w != window && !w->isWindow(); w = w->parentWidget())
        if (const QWidget *card = coveredBySibling(w))
            return card;
    return nullptr;
}

const QWidget *cardOver(const QWidget *view, const QWidget *window)
{
    if (view == window)
        return nullptr;
    if (const QWidget *card = cardAbove(view, window))
        return card;
    // A view that holds a card over some of its own content.
    const QObjectList &children = view->children();
    for (qsizetype i = 0; i < children.size(); ++i) {
        const auto *below = qobject_cast<const QWidget *>(children.at(i));
        if (below && !below->isWindow() && below->isVisible() && !below->geometry().isEmpty())
            if (const QWidget *card = coveredBySibling(below))
                return card;
    }
    return nullptr;
}

bool underCard(const QWidget *view, const QWidget *window)
{
    return cardOver(view, window) != nullptr;
}

QStringList keysUnderCardsHere(QWidget *window)
{
    Catcher catcher(window);
    for (const QWidget *w : window->findChildren<QWidget *>())
        if (w->isVisible())
            if (const QWidget *card = cardOver(w, window))
                catcher.cards.insert(card);
    if (catcher.cards.isEmpty())
        return {};
    // The shortcuts that apply here, of views a card lies over: the kit's own stays off only
    // where it was told it is covered. The view that holds the card (the window's own commands)
    // is not weighed here: its shortcuts are the shortcut audit's.
    for (const shortcut_audit::Binding &binding : shortcut_audit::applying()) {
        if (!binding.view || binding.view->window() != window->window())
            continue;
        if (const QWidget *card = cardAbove(binding.view, window); card && catcher.cards.contains(card))
            catcher.reached.append(QStringLiteral("%1 acts under a card (%2): %3")
                                       .arg(binding.key.toString(QKeySequence::NativeText), describe(card), binding.describe()));
    }
    qApp->installEventFilter(&catcher);
    QPointer<QWidget> target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    for (const int key : ownKeys()) {
        if (!target)
            break;
        catcher.key = key;
        QTest::keyClick(target.data(), Qt::Key(key));
    }
    qApp->removeEventFilter(&catcher);
    return catcher.reached;
}

QStringList walk(QWidget *window)
{
    QStringList problems;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return {QStringLiteral("the window never became active, so no key was pressed")};
    QList<QPointer<QWidget>> controls;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->isVisible() && w->focusPolicy() != Qt::NoFocus && w->isEnabled() && !underCard(w, window))
            controls.append(w);
    controls.prepend(nullptr);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QPointer<QWidget> &control = controls.at(i);
        if (i > 0 && control.isNull())
            continue; // gone since the walk began
        if (control) {
            if (!control->isVisible() || underCard(control, window))
                continue;
            control->setFocus(Qt::TabFocusReason);
        } else if (QWidget *focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        const QString at = control ? describe(control) : QStringLiteral("no control");
        for (const QString &found : keysUnderCardsHere(window)) {
            const QString problem = QStringLiteral("%1 (focus on %2)").arg(found, at);
            const QString told = found;
            if (std::none_of(problems.begin(), problems.end(), [&](const QString &p) { return p.startsWith(told); }))
                problems.append(problem);
        }
    }
    return problems;
}

} // namespace qh::key_reach
