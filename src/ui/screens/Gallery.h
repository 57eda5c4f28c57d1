#pragma once

#include "ui/screens/ScreenCatalogue.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

struct QHTextStyle;

namespace gallery {

// Lets every animation a window's views started in answer to events reach its last frame at once:
// the window stops rendering statically for a moment and starts again, and a view that turns
// static stops moving.
void settle(QWidget *window);

// How a state is reached with real input, on a control shown in a window of its own.
// `input` runs a state's own sequence of real events (clicks, typing) in the active window.
enum class Interaction { none, hover, press, focus, input };

// One state of a control: what input reaches it, or what setters make it (disabled, loading,
// error, selected), and which part of the control the input goes to.
struct State {
    QString name;
    Interaction interaction = Interaction::none;
    std::function<void(QWidget *control)> prepare;
    std::function<QWidget *(QWidget *control)> target; // the control itself when empty
    std::function<QPoint(QWidget *target)> point;       // the target's centre when empty
    std::function<bool(QWidget *control)> drive;        // `input`: false when the state was not reached

    // The same state with the input going to another part of the control, or another point.
    State on(std::function<QWidget *(QWidget *)> part) const;
    State at(std::function<QPoint(QWidget *)> where) const;
    State named(const QString &other) const;

    static State rest();
    static State hover();
    static State press();
    // Keyboard focus moved in with the Tab key.
    static State focus();
    static State disabled();
    static State with(const QString &name, std::function<void(QWidget *)> prepare);
    // Reached by `drive` with real events once the control's window is shown and active.
    static State input(const QString &name, std::function<bool(QWidget *)> drive);
};

// One control of a section: a label and a builder, drawn once per state of the section.
struct Row {
    QString label;
    std::function<QWidget *()> make;
};

// A block of the sheet: a title, the states as columns and the controls as rows (the other
// way round for wide controls).
struct Section {
    QString title;
    QList<State> states;
    QList<Row> rows;
    bool statesDown = false;
};

// The control of `row` in `state`, drawn in a window of its own with `padding` around it: it is
// shown, driven into the state with real events, settled and grabbed. A state that input could
// not reach is reported to the context.
QPixmap captureState(ScreenContext &context, const Row &row, const State &state, int padding);

// A sheet of controls in each of their states. For a picture every cell is a capture (one
// pointer and one focus cannot be in several places of one window); for a person's window the
// cells are the live controls, with the setters' states applied and the input states left to
// the person.
class Sheet : public QWidget {
    Q_OBJECT
public:
    Sheet(ScreenContext &context, const QString &title, QList<Section> sections, QWidget *parent = nullptr);

    QSize sizeHint() const override { return m_contentSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Cell {
        QRect rect;
        QPixmap picture;
    };
    struct Label {
        QRectF rect;
        QString text;
        const QHTextStyle *style;
        bool muted;
    };

    QList<Cell> m_cells;
    QList<Label> m_labels;
    QSize m_contentSize;
};

// A page of the gallery with a title over free-form content (banners, sheets drawn by hand).
class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(const QString &title, QWidget *parent = nullptr);
    // The area under the title.
    QWidget *body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QWidget *m_body;
};

// Runs the event loop until `done` holds or a generous second has passed.
bool waitFor(const std::function<bool()> &done);
// A left click at the centre of `w`, through its window.
void clickOn(QWidget *w);
// Grows or shrinks a captured control's window to the control's size now, for input that
// continues after the control changed size.
void fitWindow(QWidget *control);

// Page geometry shared by every gallery screen.
inline constexpr int pageMargin = 32;
inline constexpr int titleHeight = 32;
inline constexpr int titleGap = 24;

} // namespace gallery

// The design gallery: every control in each of its states, the colour, type and icon sheets,
// dialogs, menus, the open dropdown, toasts, tooltips, banners and the confetti's still frame.
void registerDesignGalleryScreens(ScreenCatalogue &catalogue);

} // namespace qh
