#pragma once

#include "ui/design/tokens/QHIcon.h"
#include "ui/meetings/search/MeetingSearchModel.h"

#include <QAbstractButton>

namespace qh {

class MeetingAppTile;

class QHHoverTracker;

// A filter button of the search dialog: icon, title and a chevron in a capsule that shows
// whether its menu is open.
// Not a kit control: a menu opener with icon, title and chevron that shows whether its menu is
// open.
class FilterPill : public QAbstractButton {
    Q_OBJECT
public:
    FilterPill(const QString &title, QHIconName icon, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setIcon(QHIconName icon);
    void setOpen(bool open);
    bool isOpen() const { return m_open; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHIconName m_icon;
    bool m_open = false;
    QHHoverTracker *m_hover;
};

// One result: the call's application tile, the title and detail with the query marked, and
// the meeting's day at the trailing edge (never cut; the two lines give way).
// Not a kit control: a whole result row pressed as one.
class SearchResultRow : public QAbstractButton {
    Q_OBJECT
public:
    SearchResultRow(MeetingSearchModel::Result result, QString detail, QString day, QString query, QWidget *parent = nullptr);

    const MeetingSearchModel::Result &result() const { return m_result; }
    // The same meeting found again: its texts as they are now, the row itself kept.
    void setContent(MeetingSearchModel::Result result, QString detail, QString day, QString query);
    QString title() const;
    const QString &detail() const { return m_detail; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The call's application, on the people views' tile.
    MeetingAppTile *appTile() const { return m_tile; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void pointerEntered();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    MeetingSearchModel::Result m_result;
    MeetingAppTile *m_tile;
    QString m_detail;
    QString m_day;
    QString m_query;
    bool m_selected = false;
};

// The dialog's last row: the star cluster and "Ask about “…”" at the leading edge, the whole row
// filled while the pointer is on it.
// Not a kit control: a whole dialog row pressed as one.
class AskAboutRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit AskAboutRow(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHHoverTracker *m_hover;
};

} // namespace qh
