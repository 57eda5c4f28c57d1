/*
 * Answers a menu row's id and whether the keyboard may land on it by looking at which alternative
 * its variant holds.
 */
#include "ui/design/overlays/QHMenuItem.h"

namespace qh {

QString QHMenuItem::id() const
{
    struct Visitor {
        QString operator()(const Action &a) const { return a.id; }
        QString operator()(const Choice &c) const { return c.id; }
        QString operator()(const Submenu &s) const { return s.id; }
        QString operator()(const Header &h) const { return QStringLiteral("header.") + h.title; }
        QString operator()(const Divider &d) const { return QStringLiteral("divider.") + d.id; }
    };
    // The visitor needs an overload for each alternative: a new kind of row does not compile until
    // it has an id here.
    return std::visit(Visitor{}, row);
}

bool QHMenuItem::isNavigable() const
{
    if (const auto *a = std::get_if<Action>(&row))
        return a->isEnabled;
    if (const auto *s = std::get_if<Submenu>(&row))
        return s->isEnabled;
    return std::holds_alternative<Choice>(row);
}

} // namespace qh
