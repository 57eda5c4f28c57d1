#pragma once

#include "core/Clock.h"
#include "ui/design/controls/QHPromptEdit.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QLineEdit;

namespace qh {

class QHAnimator;
class QHExpandingSearchField;
class QHHoverTracker;
class TooltipModifier;

// The field's 28-px magnifier button: the `search` icon at 20, muted; under the pointer while the
// field is closed it turns `foreground` on a `backgroundTertiary` rounded square.
class QHSearchMagnifierButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit QHSearchMagnifierButton(QHExpandingSearchField *field);
    bool isHovered() const;
    // The hover look shows only on the closed field's button.
    bool showsHover() const;
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHExpandingSearchField *m_field;
    QHHoverTracker *m_hover;
};

// The small clear button at the end of the open field: the `x` icon at 16 in a 24-px rounded
// square, tooltip "Clear", read as "Clear search".
class QHSearchClearButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit QHSearchClearButton(QWidget *parent = nullptr);
    bool isHovered() const;
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHHoverTracker *m_hover;
    double m_opacity = 1;
};

// The compact search control of list pages and toolbars: a magnifier button that slides a plain
// text field out to its right, focused, with a clear button at its end. Ctrl+F or the button
// opens it (or, when it holds text, puts the caret back in it); the button on an empty field,
// Escape (which also clears it) or focus leaving an empty field close it. Down Arrow in the
// field runs the caller's move-down action when there is one. The caller owns the open state and
// the text and may set either.
class QHExpandingSearchField : public QWidget {
    Q_OBJECT
public:
    static constexpr double buttonSide = 28;
    static constexpr double gap = 2;

    // `prompt` is the placeholder and the closed button's name; `openHelp` the closed button's
    // tooltip (callers name the shortcut in it: "Search transcripts (Ctrl+F)").
    QHExpandingSearchField(const QString &prompt, const QString &openHelp, double expandedWidth, QWidget *parent = nullptr,
                           const Clock &clock = SystemClock::monotonic());
    ~QHExpandingSearchField() override;

    bool isSearching() const { return m_searching; }
    // Opening also puts the caret in the field.
    void setSearching(bool searching);
    QString text() const;
    void setText(const QString &text);
    bool isFieldFocused() const;
    void setFieldFocused(bool focused);
    // None: Down Arrow takes its normal course.
    void setOnMoveDown(std::function<void()> action) { m_onMoveDown = std::move(action); }
    QString prompt() const { return m_prompt; }
    QString openHelp() const { return m_openHelp; }
    double expandedWidth() const { return m_expandedWidth; }

    // The magnifier button's action.
    void toggle();

    QHSearchMagnifierButton *magnifierButton() const { return m_magnifier; }
    QHSearchClearButton *clearButton() const { return m_clear; }
    QHPromptEdit *editor() const { return m_editor; }
    // The text area as shown now, in the control's coordinates.
    QRect textAreaRect() const;
    // 0 closed, 1 open (the area's width slides with it).
    double openAmount() const;
    double textAreaOpacity() const;
    // The tooltip the magnifier button shows now (empty: none).
    QString magnifierHelp() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void searchingChanged(bool searching);
    void textChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void closeAndClear();
    void layoutArea();
    void applyLook();
    void updateMagnifier();
    void updateClear();
    double areaOpacityTarget() const;

    QString m_prompt;
    QString m_openHelp;
    double m_expandedWidth;
    bool m_searching = false;
    bool m_shown = false;
    bool m_clearShows = false;
    std::function<void()> m_onMoveDown;
    QHSearchMagnifierButton *m_magnifier;
    QWidget *m_area;
    QHPromptEdit *m_editor;
    QHSearchClearButton *m_clear;
    QGraphicsOpacityEffect *m_areaEffect;
    QHAnimator *m_open;
    QHAnimator *m_areaOpacity;
    QHAnimator *m_clearOpacity;
    QPointer<TooltipModifier> m_tooltip;
    QString m_tooltipText;
};

} // namespace qh
