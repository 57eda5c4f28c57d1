#pragma once

#include "ui/design/controls/QHLetterKeys.h"
#include "ui/design/lists/ListSelection.h"

#include <QKeyEvent>
#include <QList>

#include <functional>
#include <optional>

namespace qh {

// The keys a list reacts to. Arrows, Return, Space, Escape and Delete (or Backspace) count only without
// modifiers (Shift+Up is not a move); J and K are letter commands (isLetterCommand): the lower-case
// letter with no modifier at all, so Shift+J, Ctrl+K and J under Caps Lock go on untouched.
enum class ListKey { Other, Up, Down, J, K, Return, Space, Escape, Delete };

inline ListKey classifyListKey(const QKeyEvent &event)
{
    if (event.type() != QEvent::KeyPress)
        return ListKey::Other;
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return ListKey::Other;
    if (isLetterCommand(event, u'j'))
        return ListKey::J;
    if (isLetterCommand(event, u'k'))
        return ListKey::K;
    switch (event.key()) {
    case Qt::Key_Up:
        return ListKey::Up;
    case Qt::Key_Down:
        return ListKey::Down;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return ListKey::Return;
    case Qt::Key_Space:
        return ListKey::Space;
    case Qt::Key_Escape:
        return ListKey::Escape;
    // Backspace too: a laptop's delete key for most of its users (Delete may need Fn there).
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return ListKey::Delete;
    default:
        return ListKey::Other;
    }
}

// Keyboard handling of a multi-selection list. The page owns the selection and the displayed
// order; this works on them by reference, hands Return, Space and Delete to the page's
// callbacks, and asks the list to scroll a row into view whenever the anchor moves to a row
// (clicks included, when they go through click()). It acts only on keys the list receives, so
// a focused search field keeps its own keys. Main thread only.
template <typename Id>
class ListSelectionKeyboard {
public:
    explicit ListSelectionKeyboard(ListSelection<Id> &selection)
        : m_selection(selection)
    {
    }

    std::function<void(const Id &)> onReturn;
    std::function<void(const QList<Id> &)> onSpace;
    std::function<void(const QList<Id> &)> onDelete;
    std::function<void(const Id &)> scrollTo;

    const QList<Id> &order() const { return m_order; }

    // The rows as now displayed; a change after the first prunes the selection to them.
    void setOrder(const QList<Id> &order)
    {
        const bool first = !m_hasOrder;
        m_hasOrder = true;
        if (!first && order == m_order)
            return;
        m_order = order;
        if (!first)
            changeSelection([&] { m_selection.prune(m_order); });
    }

    void click(const Id &id, ListClick kind)
    {
        changeSelection([&] { m_selection.click(id, kind, m_order); });
    }

    // True when the key was used; false passes it on.
    bool handleKey(const QKeyEvent &event)
    {
        const QList<Id> selected = m_selection.orderedIDs(m_order);
        switch (classifyListKey(event)) {
        case ListKey::Up:
        case ListKey::K:
            changeSelection([&] { m_selection.move(-1, m_order); });
            return true;
        case ListKey::Down:
        case ListKey::J:
            changeSelection([&] { m_selection.move(+1, m_order); });
            return true;
        case ListKey::Return:
            if (selected.size() != 1 || !onReturn)
                return false;
            onReturn(selected.first());
            return true;
        case ListKey::Space:
            if (selected.isEmpty() || !onSpace)
                return false;
            onSpace(selected);
            return true;
        case ListKey::Escape:
            if (m_selection.ids.isEmpty())
                return false;
            changeSelection([&] { m_selection.clear(); });
            return true;
        case ListKey::Delete:
            if (!selected.isEmpty() && onDelete) {
                const std::optional<Id> next = m_selection.nextAfterDeletion(m_order);
                onDelete(selected);
                changeSelection([&] {
                    if (next)
                        m_selection.selectOnly(*next);
                    else
                        m_selection.clear();
                });
            }
            return true;
        case ListKey::Other:
            return false;
        }
        return false;
    }

private:
    template <typename Change>
    void changeSelection(Change change)
    {
        const std::optional<Id> before = m_selection.anchor;
        change();
        if (m_selection.anchor && m_selection.anchor != before && scrollTo)
            scrollTo(*m_selection.anchor);
    }

    ListSelection<Id> &m_selection;
    QList<Id> m_order;
    bool m_hasOrder = false;
};

// Keyboard handling of a single-selection list (no J, K or Escape). The page owns the selected
// row; an arrow in an empty list clears it.
template <typename Id>
class ListKeyboardNavigation {
public:
    explicit ListKeyboardNavigation(std::optional<Id> &selection)
        : m_selection(selection)
    {
    }

    std::function<void(const Id &)> onReturn;
    std::function<void(const Id &)> onSpace;
    std::function<void(const Id &)> onDelete;
    std::function<void(const Id &)> scrollTo;

    const QList<Id> &ids() const { return m_ids; }

    // The row kept when the rows change: the same row while it is still shown, else none.
    static std::optional<Id> validatedSelection(const std::optional<Id> &selection, const QList<Id> &ids)
    {
        return selection && ids.contains(*selection) ? selection : std::nullopt;
    }

    // The row to select after deleting `id`: the next one, else the one before, else none.
    static std::optional<Id> neighbourAfterRemoving(const Id &id, const QList<Id> &ids)
    {
        const qsizetype index = ids.indexOf(id);
        if (index < 0 || ids.size() == 1)
            return std::nullopt;
        return index + 1 < ids.size() ? ids.at(index + 1) : ids.at(index - 1);
    }

    void setIds(const QList<Id> &ids)
    {
        if (ids == m_ids && m_hasIds)
            return;
        m_hasIds = true;
        m_ids = ids;
        setSelection(validatedSelection(m_selection, m_ids));
    }

    void select(const std::optional<Id> &id) { setSelection(id); }

    bool handleKey(const QKeyEvent &event)
    {
        switch (classifyListKey(event)) {
        case ListKey::Up:
            setSelection(neighbour(m_selection, -1, m_ids));
            return true;
        case ListKey::Down:
            setSelection(neighbour(m_selection, +1, m_ids));
            return true;
        case ListKey::Return:
            if (!m_selection || !onReturn)
                return false;
            onReturn(*m_selection);
            return true;
        case ListKey::Space:
            if (!m_selection || !onSpace)
                return false;
            onSpace(*m_selection);
            return true;
        case ListKey::Delete:
            if (m_selection && onDelete) {
                const Id doomed = *m_selection;
                const std::optional<Id> next = neighbourAfterRemoving(doomed, m_ids);
                onDelete(doomed);
                setSelection(next);
            }
            return true;
        case ListKey::J:
        case ListKey::K:
        case ListKey::Escape:
        case ListKey::Other:
            return false;
        }
        return false;
    }

private:
    void setSelection(const std::optional<Id> &next)
    {
        const bool changed = next != m_selection;
        m_selection = next;
        if (changed && next && scrollTo)
            scrollTo(*next);
    }

    std::optional<Id> &m_selection;
    QList<Id> m_ids;
    bool m_hasIds = false;
};

} // namespace qh
