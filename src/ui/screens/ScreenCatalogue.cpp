/*
 * Holds the list of named screens and the state a factory works with while it builds one. add()
 * checks each entry and ends the program on a bad one, so lookups can rely on unique names and
 * real sizes. find() and matching() return pointers into the list itself, which a later add() may
 * move, so registration has to be finished before such a pointer is kept.
 */
#include "ui/screens/ScreenCatalogue.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace qh {

ScreenContext::ScreenContext(AppAppearance appearance, bool live, ManualClock &clock)
    : m_appearance(appearance)
    , m_live(live)
    , m_clock(clock)
{
}

QDateTime ScreenContext::fixedNow()
{
    // A Tuesday morning, so that "today", "yesterday" and weekday labels all have something to show.
    return QDateTime(QDate(2026, 3, 10), QTime(9, 41), Qt::UTC);
}

QHAppearance ScreenContext::look() const
{
    return m_appearance == AppAppearance::dark ? QHAppearance::dark : QHAppearance::light;
}

void ScreenContext::afterShown(std::function<void()> step)
{
    m_shownSteps.push_back(std::move(step));
}

void ScreenContext::fail(const QString &message)
{
    m_failures.append(message);
}

// Hands the steps over and leaves the list empty, so none is handed out twice. A step that calls
// afterShown() while running adds to the new list, not to the one being run.
std::vector<std::function<void()>> ScreenContext::takeShownSteps()
{
    return std::exchange(m_shownSteps, {});
}

void ScreenCatalogue::add(const QString &name, QSize size, ScreenFactory build)
{
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
    // Registration mistakes are the developer's: stop at once rather than draw a wrong catalogue.
    if (!valid.match(name).hasMatch())
        qFatal("Screen name \"%s\" is not lower-case words joined by \"-\"", qPrintable(name));
    if (find(name))
        qFatal("Screen \"%s\" is registered twice", qPrintable(name));
    if (!size.isValid() || size.isEmpty())
        qFatal("Screen \"%s\" has no size", qPrintable(name));
    m_screens.push_back(Screen{name, size, std::move(build)});
}

const Screen *ScreenCatalogue::find(const QString &name) const
{
    for (const Screen &screen : m_screens) {
        if (screen.name == name)
            return &screen;
    }
    return nullptr;
}

// A pattern must cover the whole name: "menu" does not find "menu-open", "menu*" does. Results
// keep registration order, and a screen that fits several patterns appears once.
std::vector<const Screen *> ScreenCatalogue::matching(const QStringList &patterns) const
{
    std::vector<const Screen *> found;
    QList<QRegularExpression> expressions;
    for (const QString &pattern : patterns)
        expressions.append(QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive));
    for (const Screen &screen : m_screens) {
        bool matches = expressions.isEmpty();
        for (const QRegularExpression &e : expressions)
            matches = matches || e.match(screen.name).hasMatch();
        if (matches)
            found.push_back(&screen);
    }
    return found;
}

} // namespace qh
