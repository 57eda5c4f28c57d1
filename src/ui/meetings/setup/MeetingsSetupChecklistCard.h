#pragma once

#include "core/Clock.h"
#include "meetings/feature/MeetingsSetupChecklist.h"
#include "ui/design/overlays/QHDialogCenter.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace qh {

class MeetingsSetup;
class PageText;
class QHAnimator;
class QHHoverTracker;
class QHIconButton;
class QHProgressBar;
class QHSpinner;

// The part of a step row that does the step: state icon and title. A button only while the step
// is to do or needs attention; otherwise plain content that takes no focus. Assistive technology
// reads the title with the state as its value.
// Not a kit control: part of a step row that is a button only while the step is to do.
class MeetingsSetupChecklistRowMain : public QAbstractButton {
    Q_OBJECT
public:
    using State = MeetingsSetupChecklist::State;
    MeetingsSetupChecklistRowMain(const QString &title, const Clock &clock, QWidget *parent = nullptr);
    void setState(const State &state);
    const State &state() const { return m_state; }
    bool isActionable() const;
    QHSpinner *spinner() const { return m_spinner; }
    // The title's lines at `width` (one or two).
    int titleLines(int width) const;
    // A step that needs attention: what failed and what to do, drawn under the title.
    std::optional<QString> problemText() const;
    int problemLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    State m_state;
    QHSpinner *m_spinner;
};

// One step of the setup checklist: the main part, and at its end the skip or undo-skip button
// (shown only while the row is hovered or holds the keyboard focus, yet always reachable by
// keyboard) or a working step's detail. Main thread.
class MeetingsSetupChecklistRow : public QWidget {
    Q_OBJECT
public:
    using State = MeetingsSetupChecklist::State;
    enum class Focus { Main, RowAction };

    MeetingsSetupChecklistRow(const QString &title, const State &state, const Clock &clock = SystemClock::monotonic(),
                              QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const State &state() const { return m_main->state(); }
    void setState(const State &state);
    // What assistive technology reads as the step's value.
    static QString stateText(const State &state);

    bool isEngaged() const;
    // Engaged, and the state offers a skip or an undo.
    bool isHighlighted() const;
    std::optional<Focus> focus() const;
    MeetingsSetupChecklistRowMain *mainPart() const { return m_main; }
    // The skip (x) or undo (undo2) button; hidden while the state has neither.
    QHIconButton *rowActionButton() const { return m_action; }
    double rowActionOpacity() const;
    // The working step's detail shown at the end; none when not shown.
    std::optional<QString> detailText() const;
    QHHoverTracker *hover() const { return m_hover; }

Q_SIGNALS:
    void triggered();
    void skipRequested();
    void unskipRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateEngagement();

    QString m_title;
    MeetingsSetupChecklistRowMain *m_main;
    QHIconButton *m_action;
    PageText *m_detail;
    QGraphicsOpacityEffect *m_actionOpacity;
    QHHoverTracker *m_hover;
    QHAnimator *m_highlight;
    QHAnimator *m_reveal;
};

// A text that rises 24 into place and fades in, `delay` seconds after it is told to show;
// still (in place from the start) when motion is reduced or rendering is static.
class RiseIn : public QObject {
    Q_OBJECT
public:
    RiseIn(QWidget *owner, double delay, bool still, const Clock &clock);
    void setShows(bool shows);
    double opacity() const;
    double offset() const;

private:
    QHAnimator *m_visible;
    double m_delay;
};

// "All set!": the check badge pops in and the two lines rise in, once each time it is made.
class MeetingsSetupCelebration : public QWidget {
    Q_OBJECT
public:
    explicit MeetingsSetupCelebration(const Clock &clock = SystemClock::monotonic(), QWidget *parent = nullptr);
    bool shows() const { return m_shows; }
    bool isStill() const { return m_still; }
    double badgeScale() const;
    double badgeOpacity() const;
    const RiseIn &heading() const { return *m_heading; }
    const RiseIn &line() const { return *m_line; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_still;
    bool m_shows = false;
    QHAnimator *m_badge;
    RiseIn *m_heading;
    RiseIn *m_line;
};

// The title of the checklist card: "Set up Meetings" with an arrow that shows while it is
// hovered or focused; it opens the Meetings page.
// Not a kit control: a card title whose arrow shows while hovered or focused.
class MeetingsSetupTitleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MeetingsSetupTitleButton(const Clock &clock, QWidget *parent = nullptr);
    double arrowOpacity() const;
    QHHoverTracker *hover() const { return m_hover; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateArrow();
    QHHoverTracker *m_hover;
    QHAnimator *m_arrow;
};

// The "Set up Meetings" card: the title, the progress bar and one row per step, or, while the
// host celebrates, the title over "All set!". Row actions go to the setup state; skipping the
// calendar asks first in the window's dialog centre. While it is on screen the setup state knows
// the sidebar shows it. It keeps no step states of its own: the host hands it each new checklist.
class MeetingsSetupChecklistCard : public QWidget {
    Q_OBJECT
public:
    using Step = MeetingsSetupChecklist::Step;

    MeetingsSetupChecklistCard(MeetingsSetup &setup, QHDialogCenter &dialogs, const Clock &clock = SystemClock::monotonic(),
                               QWidget *parent = nullptr);
    ~MeetingsSetupChecklistCard() override;

    static QString title(Step step);
    // The confirmation before the calendar step is skipped.
    static QHDialogCenter::Dialog calendarSkipDialog(std::function<void()> connect, std::function<void()> skip);

    const MeetingsSetupChecklist &checklist() const { return m_checklist; }
    void setChecklist(const MeetingsSetupChecklist &checklist);
    bool isCelebrating() const { return m_celebration != nullptr; }
    void setCelebrating(bool celebrating);

    MeetingsSetupTitleButton *titleButton() const { return m_title; }
    QHProgressBar *progressBar() const { return m_progress; }
    MeetingsSetupChecklistRow *row(Step step) const;
    MeetingsSetupCelebration *celebration() const { return m_celebration; }

Q_SIGNALS:
    void openMeetings();
    void tour();
    void skip(MeetingsSetupChecklist::Step step);
    void unskip(MeetingsSetupChecklist::Step step);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void run(Step step);
    void askToSkip(Step step);

    QPointer<MeetingsSetup> m_setup;
    QHDialogCenter &m_dialogs;
    const Clock &m_clock;
    MeetingsSetupChecklist m_checklist;
    MeetingsSetupTitleButton *m_title;
    QHProgressBar *m_progress;
    QWidget *m_rows;
    QVBoxLayout *m_body;
    QList<QPair<Step, MeetingsSetupChecklistRow *>> m_rowList;
    MeetingsSetupCelebration *m_celebration = nullptr;
};

} // namespace qh
