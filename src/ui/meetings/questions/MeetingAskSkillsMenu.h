#pragma once

#include "meetings/questions/MeetingAskSkill.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace qh {

class QHChip;
class QHHoverTracker;

// The list of the "/" menu and the skills picker: a "Suggested" header and one row per skill,
// or "No skills match …", and a footer with "Browse all Skills" and "Create Skill". The host
// owns the rows, the query and the highlight; the menu draws, scrolls the highlighted skill into
// view and reports the pointer and clicks. Rows: the skills, then browse, then create. A screen
// reader reads it as a list named "Skills" of those rows, the highlighted one selected.
class MeetingAskSkillsMenu final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingAskSkillsMenu)
public:
    explicit MeetingAskSkillsMenu(QWidget *parent = nullptr);

    void setContent(std::vector<MeetingAskSkill> skills, const QString &query, int highlighted, bool framed, bool footer);
    const std::vector<MeetingAskSkill> &skills() const { return m_skills; }
    int highlighted() const { return m_highlighted; }
    bool hasFooter() const { return m_footer; }
    // The rows: the skills, then the footer's two when it shows.
    int rowCount() const;
    // What a click on the row does (a pick, Browse or Create); also a screen reader's press.
    void activate(int row);
    // The row at a point (-1 for none).
    int rowAt(const QPoint &point) const;
    QRect rowRect(int row) const;
    int scrollOffset() const { return m_scroll; }
    // The scroll capsule at the list's right edge while the skills do not all fit; empty else.
    QRectF scrollIndicatorRect() const;
    QString emptyMessage() const;
    // A skill row's first line in `room` points: the name, then "/" and the command, 6 apart.
    // Both stay whole when they fit; else the shorter keeps up to half the room and the longer
    // is cut with an ellipsis.
    static std::pair<QString, QString> rowTitle(const MeetingAskSkill &skill, double room);

    std::function<void(int)> onHighlight;
    std::function<void()> onBrowse;
    std::function<void()> onCreate;
    std::function<void(const MeetingAskSkill &)> onPick;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    int listHeight() const;
    int contentHeight() const;
    static int firstRowTop();
    void keepHighlightInView();

    std::vector<MeetingAskSkill> m_skills;
    QString m_query;
    int m_highlighted = 0;
    // The row the pointer is in (-1: none), so that only entering a row highlights it.
    int m_pointerRow = -1;
    bool m_framed = true;
    bool m_footer = true;
    int m_scroll = 0;
};

// A picked skill in front of the question text: sparkles, the name and a remove button; outlined
// while the next Delete will remove it (setSelected). At most 240 wide.
QHChip *makeMeetingAskSkillChip(const MeetingAskSkill &skill, QWidget *parent = nullptr);

// The capsule with a skill's name shown in the bubble of a question asked with that skill.
class MeetingAskSkillBadge final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingAskSkillBadge(const QString &name, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
};

} // namespace qh
