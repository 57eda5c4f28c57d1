#pragma once

#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"

#include "core/Clock.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

// Drawing pieces shared by the My Tasks views.
namespace qh {
class QHAnimator;
}

namespace qh::tasks {

QHTextStyle textStyle(double size, double weight, double lineHeight = 20, double tracking = 0, bool uppercase = false,
                      bool tabular = false);
QHAppearance lookOf(const QWidget *widget);
double lineWidth(const QString &text, const QHTextStyle &style);
// Gives a control its one design-system tooltip, replacing the one it had (none for an empty text).
void setTooltip(QWidget *control, const QString &text, bool immediate = false);

// Starts or ends the editing of the task `id`, of which a view edits one at a time: the tasks
// whose rows change with it (the one edited before and the one edited now), none where nothing
// changes.
std::vector<QString> setEditedTask(std::optional<QString> &editingID, const QString &id, bool editing);

// Holds the place of a task's check box (a 16-point box in a 28-point target) in front of the
// task's text: the row's layout keeps 16 points for it, and the box stands over that place with
// its bottom 3 points below the first baseline of `text`, whose first line starts level with the
// slot's top. The target reaches 6 points past the place on every side, over its neighbours.
QWidget *taskCheckboxSlot(QWidget *checkbox, const QHTextStyle &text, QWidget *parent);
// The same place with the box's top `boxTop` points below the slot's top, for text that does
// not draw its first line centred in its line box; the slot is `height` tall in the layout.
QWidget *taskCheckboxSlot(QWidget *checkbox, int boxTop, int height, QWidget *parent);

// A task's line for assistive technology, read as it stands on screen: its check box first.
// The slot above stacks the box over the text beside it, which makes the box the line's last
// child widget, and children are read in the order they are stacked.
class TaskLineAccessible : public QAccessibleWidget {
public:
    explicit TaskLineAccessible(QWidget *widget, QAccessible::Role role = QAccessible::Client);

    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    QList<QAccessibleInterface *> readingOrder() const;
};

// A container of one task's line (its check box slot and its text) read with the box first.
class TaskLine : public QWidget {
    Q_OBJECT
public:
    explicit TaskLine(QWidget *parent = nullptr);
};

// One piece of a line of facts: a text in a style and colour.
struct TextRun {
    QString text;
    QHTextStyle style;
    const QHColorValue *color = &QHColor::foregroundTertiary;
};

// A plain button (no chrome) that draws a one-line row of runs, `gap` apart, optionally
// underlined.
// Not a kit control: a row of mixed runs (icons, names, dates) with no chrome.
class TaskFactButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TaskFactButton(QWidget *parent = nullptr);

    void setRuns(std::vector<TextRun> runs, double gap = 4);
    const std::vector<TextRun> &runs() const { return m_runs; }
    QString plainText() const;
    void setUnderlined(bool underlined);
    bool isUnderlined() const { return m_underlined; }
    // Words, not a control: clicks go through to what is under them, and assistive technology
    // reads them as text with nothing to press.
    void setWordsOnly(bool wordsOnly);
    bool isWordsOnly() const { return m_wordsOnly; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::vector<TextRun> m_runs;
    double m_gap = 4;
    bool m_underlined = false;
    bool m_hovered = false;
    bool m_wordsOnly = false;
};

// One line of text in a style and colour token, resolved when painted (so it follows the
// window's look). Read as static text, or as a heading.
class TaskLabel : public QWidget {
    Q_OBJECT
public:
    TaskLabel(const QHTextStyle &style, const QHColorValue &color, QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    void setHeading(bool heading) { m_heading = heading; }
    bool isHeading() const { return m_heading; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    bool m_heading = false;
    QHTextStyle m_style;
    const QHColorValue *m_color;
};

// A button of the design system's style with a `chevronDown` (12 points, stroke 2.5) `gap`
// after its title: the whose-tasks button and the selection bar's menu buttons.
QHButton *chevronButton(const QString &title, const QHButtonStyle &style, double gap, QWidget *parent = nullptr);

} // namespace qh::tasks
