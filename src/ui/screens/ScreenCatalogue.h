#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/AppAppearance.h"

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace qh {

// What a screen is built with: the look it is drawn in, a clock that stands still at a fixed
// date, and whether a person will use it (`--window`) or it is drawn once into a picture.
class ScreenContext {
public:
    ScreenContext(AppAppearance appearance, bool live, ManualClock &clock);

    // The wall-clock time every screen shows (the fixed clock's start).
    static QDateTime fixedNow();

    AppAppearance appearance() const { return m_appearance; }
    QHAppearance look() const;
    bool isLive() const { return m_live; }
    ManualClock &clock() const { return m_clock; }

    // Runs `step` once the screen's window is shown and exposed, before its picture is taken:
    // where a state is an interaction, the step reaches it with real mouse and key events.
    // Steps run in the order given; a person's window (`isLive`) runs them too.
    void afterShown(std::function<void()> step);
    // Reports a state the screen could not reach; the renderer prints it and fails.
    void fail(const QString &message);

    // For the renderer.
    std::vector<std::function<void()>> takeShownSteps();
    const QStringList &failures() const { return m_failures; }

private:
    AppAppearance m_appearance;
    bool m_live;
    ManualClock &m_clock;
    std::vector<std::function<void()>> m_shownSteps;
    QStringList m_failures;
};

// Builds a screen's top-level widget (unparented; the renderer owns it, sizes it, gives it the
// context's look and shows it).
using ScreenFactory = std::function<QWidget *(ScreenContext &context)>;

struct Screen {
    QString name; // lower-case words joined by "-": the picture's file name
    QSize size;   // logical pixels; the picture is size × scale
    ScreenFactory build;
};

// Every screen the screenshot renderer draws: windows, pages and their states, and the design
// gallery. Each area registers its screens in a function of its own, one add() per screen,
// and the renderer's list of those functions (tools/screenshots) names each area once.
class ScreenCatalogue {
public:
    // Adds a screen; a name that is taken or not made of [a-z0-9-] is a programming error.
    void add(const QString &name, QSize size, ScreenFactory build);

    const std::vector<Screen> &screens() const { return m_screens; }
    const Screen *find(const QString &name) const;
    // The screens whose names match any of the wildcard patterns (all for none).
    std::vector<const Screen *> matching(const QStringList &patterns) const;

private:
    std::vector<Screen> m_screens;
};

using ScreenRegistration = void (*)(ScreenCatalogue &catalogue);

} // namespace qh
