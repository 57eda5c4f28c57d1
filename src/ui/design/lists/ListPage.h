#pragma once

#include "ui/design/lists/ListPageModel.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace qh {

class QHAnimator;
class QHButton;
class QHExpandingSearchField;
class QHPopoverAnchor;

// A painted text in a text style and colour token that wraps onto every line it needs. Assistive
// technology reads it as static text, or as a heading.
class ListText : public QWidget {
    Q_OBJECT
public:
    ListText(const QString &text, const QHTextStyle &style, const QHColorValue &color, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    const QHColorValue &color() const { return *m_color; }
    const QHTextStyle &style() const { return *m_style; }
    void setHeading(bool heading) { m_heading = heading; }
    bool isHeading() const { return m_heading; }
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    // At most `lines` lines, the last ending in an ellipsis when text is left out; none or a
    // non-positive count: as many as the text needs.
    void setMaximumLines(int lines);
    // Where each line sits in the width the text is given (leading by default).
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    const QHTextStyle *m_style;
    const QHColorValue *m_color;
    bool m_heading = false;
    double m_opacity = 1;
    int m_maxLines = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

// The frame of a list page: the header above a vertically scrolling content, both laid out in
// the centred column of ListColumnLayout, 40 px below the top and 24 px apart, on the
// background colour; the scrolled content ends 40 px above the bottom.
class ListPageLayout : public QWidget {
    Q_OBJECT
public:
    explicit ListPageLayout(QWidget *parent = nullptr);

    void setHeader(QWidget *header);
    void setContent(QWidget *content);
    QWidget *header() const { return m_header; }
    QWidget *content() const { return m_content; }
    QScrollArea *scrollArea() const { return m_scroll; }
    ListColumnLayout column() const { return ListColumnLayout::forWidth(width()); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();

    QPointer<QWidget> m_header;
    QPointer<QWidget> m_content;
    QScrollArea *m_scroll;
    QWidget *m_scrolled;
};

// The header row: the page title (a heading) and at the trailing end "Import" (only with an
// import action; Ctrl+O) and "Add new" (Ctrl+N), both primary buttons.
class ListPageHeader : public QWidget {
    Q_OBJECT
public:
    ListPageHeader(const QString &title, const QString &addHelp, std::function<void()> onAdd,
                   std::function<void()> onImport = nullptr, QWidget *parent = nullptr);

    ListText *titleView() const { return m_title; }
    QHButton *addButton() const { return m_add; }
    // None without an import action.
    QHButton *importButton() const { return m_import; }

private:
    ListText *m_title;
    QHButton *m_add;
    QHButton *m_import = nullptr;
    std::function<void()> m_onAdd;
    std::function<void()> m_onImport;
};

// The sort button: assistive technology reads the current order as its value.
class ListSortButton : public QHIconButton {
    Q_OBJECT
public:
    explicit ListSortButton(QWidget *parent = nullptr);
    ListSortOrder sortOrder() const { return m_order; }
    // A reader on the button hears the new order.
    void setSortOrder(ListSortOrder order);

private:
    ListSortOrder m_order = ListSortOrder::newestFirst;
};

// The toolbar row (32 px): the summary (with an info icon and tooltip when it has help) at the
// leading edge; at the trailing edge the search field and the sort button with its menu, or,
// while rows are selected, "Delete N" in their place (they keep their space, invisible).
class ListToolbar : public QWidget {
    Q_OBJECT
public:
    ListToolbar(const QString &summary, const std::optional<QString> &summaryHelp, const QString &searchPlaceholder,
                QWidget *parent = nullptr);

    // Plain setters for what the page owns.
    void setSummary(const QString &summary, const std::optional<QString> &summaryHelp);
    void setSearchText(const QString &text);
    QString searchText() const;
    void setSortOrder(ListSortOrder order);
    ListSortOrder sortOrder() const { return m_sortOrder; }
    void setSelectionCount(qint64 count);
    qint64 selectionCount() const { return m_selectionCount; }
    void setSearching(bool searching);
    bool isSearching() const;
    void setSorting(bool sorting);
    bool isSorting() const { return m_sorting; }
    // Keeps the search text and the sort order the same here and in the model, whichever changes.
    void followModel(ListPageModel *model);

    std::function<void()> onMoveDown;
    std::function<void()> onDeleteSelection;

    ListText *summaryView() const { return m_summary; }
    QWidget *summaryGroup() const { return m_summaryGroup; }
    bool showsSummaryInfo() const;
    QHExpandingSearchField *searchField() const { return m_search; }
    ListSortButton *sortButton() const { return m_sortButton; }
    QWidget *searchAndSortGroup() const { return m_searchGroup; }
    // None while nothing is selected.
    QHButton *deleteButton() const;
    // The Delete button's group while rows are selected; none otherwise.
    QWidget *selectionActions() const;
    QHPopoverAnchor *sortMenu() const { return m_sortMenu; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void searchTextChanged(const QString &text);
    void sortOrderChanged(ListSortOrder order);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();

    ListText *m_summary;
    QWidget *m_summaryGroup;
    QWidget *m_info;
    QHExpandingSearchField *m_search;
    ListSortButton *m_sortButton;
    QWidget *m_searchGroup;
    QPointer<QWidget> m_selectionGroup;
    QPointer<QHButton> m_delete;
    QHAnimator *m_selectionFade;
    QHPopoverAnchor *m_sortMenu;
    QPointer<QObject> m_summaryTooltip;
    ListSortOrder m_sortOrder = ListSortOrder::newestFirst;
    qint64 m_selectionCount = 0;
    bool m_sorting = false;
};

} // namespace qh
