#pragma once

#include "ui/design/controls/ListClick.h"

#include <QList>
#include <QSet>

#include <optional>

namespace qh {

// The row `offset` places from `current` in `order`, clamped to the ends (never wrapping). With
// no current row, or one the order lacks, a negative offset gives the last row and any other the
// first. None for an empty order.
template <typename Id>
std::optional<Id> neighbour(const std::optional<Id> &current, int offset, const QList<Id> &order)
{
    if (order.isEmpty())
        return std::nullopt;
    const qsizetype index = current ? order.indexOf(*current) : -1;
    if (index < 0)
        return offset < 0 ? order.last() : order.first();
    const qsizetype target = qBound<qsizetype>(0, index + offset, order.size() - 1);
    return order.at(target);
}

// The multi-selection of a list page: the selected rows and an anchor, the fixed end of a
// Shift-click range and the start of keyboard moves. It never stores the list's order: every
// operation that needs positions takes the rows as displayed, top to bottom. The anchor may name
// a row that is not selected (a Ctrl-click that deselects leaves it there). A plain value.
template <typename Id>
class ListSelection {
public:
    QSet<Id> ids;
    std::optional<Id> anchor;

    bool isEmpty() const { return ids.isEmpty(); }
    bool contains(const Id &id) const { return ids.contains(id); }

    void click(const Id &id, ListClick kind, const QList<Id> &order)
    {
        switch (kind) {
        case ListClick::Plain:
            if (ids.size() == 1 && ids.contains(id)) {
                clear();
            } else {
                selectOnly(id);
            }
            return;
        case ListClick::Command:
            if (ids.contains(id))
                ids.remove(id);
            else
                ids.insert(id);
            anchor = id;
            return;
        case ListClick::Shift: {
            const qsizetype from = anchor ? order.indexOf(*anchor) : -1;
            const qsizetype to = order.indexOf(id);
            if (from < 0 || to < 0) {
                selectOnly(id);
                return;
            }
            ids.clear();
            for (qsizetype i = qMin(from, to); i <= qMax(from, to); ++i)
                ids.insert(order.at(i));
            return;
        }
        }
    }

    // The selected rows in list order; selected rows the order lacks are left out.
    QList<Id> orderedIDs(const QList<Id> &order) const
    {
        QList<Id> out;
        for (const Id &id : order) {
            if (ids.contains(id))
                out.append(id);
        }
        return out;
    }

    void clear()
    {
        ids.clear();
        anchor.reset();
    }

    void selectOnly(const Id &id)
    {
        ids = {id};
        anchor = id;
    }

    // Moves a one-row selection by `step` from the anchor (when selected) or the last selected
    // row; a selection of several rows collapses to the target.
    void move(int step, const QList<Id> &order)
    {
        std::optional<Id> cursor;
        if (anchor && ids.contains(*anchor)) {
            cursor = anchor;
        } else {
            const QList<Id> selected = orderedIDs(order);
            if (!selected.isEmpty())
                cursor = selected.last();
        }
        const std::optional<Id> target = neighbour(cursor, step, order);
        if (target)
            selectOnly(*target);
    }

    // Forgets what the new order no longer shows: hidden rows are deselected for good, and an
    // anchor that is gone is removed.
    void prune(const QList<Id> &order)
    {
        const QSet<Id> shown(order.cbegin(), order.cend());
        ids.intersect(shown);
        if (anchor && !shown.contains(*anchor))
            anchor.reset();
    }

    // The row to select once the selected rows are deleted: the first unselected row at or after
    // the first selected one, else the row just before it.
    std::optional<Id> nextAfterDeletion(const QList<Id> &order) const
    {
        const QList<Id> selected = orderedIDs(order);
        if (selected.isEmpty())
            return std::nullopt;
        const QSet<Id> doomed(selected.cbegin(), selected.cend());
        qsizetype first = -1;
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (doomed.contains(order.at(i))) {
                first = i;
                break;
            }
        }
        for (qsizetype i = first; i < order.size(); ++i) {
            if (!doomed.contains(order.at(i)))
                return order.at(i);
        }
        if (first > 0)
            return order.at(first - 1);
        return std::nullopt;
    }

    friend bool operator==(const ListSelection &a, const ListSelection &b)
    {
        return a.ids == b.ids && a.anchor == b.anchor;
    }
};

} // namespace qh
