#pragma once

#include "ui/meetings/search/MeetingSearchModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPainterPath;
class QScrollArea;
class QVBoxLayout;

namespace qh {

class FilterPill;
class QHPopoverAnchor;
class SearchResultRow;

// The meeting search card (670 × 460) the main window shows in its modal layer: the query
// field with Close, the date and folder pills with their menus, the results or an empty state,
// and the row that asks about the words. Return opens the selected result, Up and Down move
// the selection, Escape closes.
class MeetingSearchDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{670, 460};
    static constexpr double kRadius = 26;

    // The card's rounded shape inside its border, in the coordinates of `inside` (the card or a
    // widget in it), for the fills that reach its edge: what is drawn is clipped to it.
    static QPainterPath shapeIn(const QWidget *inside);

    // The services name the library's question session (or say there is none), which the ask
    // row hands the words to.
    MeetingSearchDialog(MeetingSearchModel::Services services, MeetingSearchSeed seed, std::function<void()> onClose,
                        QWidget *parent = nullptr);
    ~MeetingSearchDialog() override;

    MeetingSearchModel &model() const { return *m_model; }
    QLineEdit *field() const { return m_field; }
    QList<SearchResultRow *> rows() const { return m_rows; }
    FilterPill *datePill() const { return m_datePill; }
    FilterPill *folderPill() const { return m_folderPill; }
    void openDateMenu();
    void openFolderMenu();

    QSize sizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void applyFieldColours();
    void rebuild();
    // Marks the selected row; `reveal` also scrolls it into view (when the selection moved).
    void updateSelection(bool reveal);
    void updateFilters();
    QWidget *emptyView(MeetingSearchModel::EmptyState state);

    MeetingSearchModel *m_model;
    bool m_seeded = false;
    QLineEdit *m_field = nullptr;
    FilterPill *m_datePill = nullptr;
    FilterPill *m_folderPill = nullptr;
    QHPopoverAnchor *m_dateMenu = nullptr;
    QHPopoverAnchor *m_folderMenu = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_askSection = nullptr;
    class QAbstractButton *m_askButton = nullptr;
    class QAbstractButton *m_closeButton = nullptr;
    QList<SearchResultRow *> m_rows;
    QLabel *m_heading = nullptr;
    // The empty state shown, kept while the state stays (its Clear Filters button, the
    // skeleton's shimmer).
    QWidget *m_empty = nullptr;
    std::optional<MeetingSearchModel::EmptyState> m_emptyState;
    QLabel *m_emptyMessage = nullptr;
};

} // namespace qh
