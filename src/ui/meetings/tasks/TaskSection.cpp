/*
 * Lays out a titled group of task rows and draws the bar of actions for a selection. Content is
 * pushed in through setHeader, setRows and setState, and clicks go back out through callbacks, so
 * nothing here changes a task itself. The section sets its header button's opacity from two
 * sources, hover progress and keyboard focus, which meet in syncButton. The bar's callbacks are
 * fixed when it is built, while its two menus ask for their items through functions.
 */
#include "ui/meetings/tasks/TaskSection.h"

#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/meetings/tasks/TaskRow.h"
#include "ui/meetings/tasks/TaskViewKit.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace qh {


// ---- TaskSectionView

TaskSectionView::TaskSectionView(const QString &id, QWidget *parent)
    : QWidget(parent)
    , m_id(id)
    , m_header(new QWidget(this))
    , m_titleLabel(new tasks::TaskLabel(tasks::textStyle(12, 600, 20, 0.9, true), QHColor::neutral500, m_header))
    , m_countLabel(new tasks::TaskLabel(tasks::textStyle(12, 600, 20, 0.9, true, true), QHColor::foregroundTertiary, m_header))
    , m_archiveAll(new QHButton(QString(), {QHButtonStyle::Variant::linkSecondary, QHButtonStyle::Size::xs}, m_header))
    , m_archiveOpacity(new QGraphicsOpacityEffect(m_archiveAll))
    , m_hover(new QHHoverTracker(m_header, QHHoverMotion::Ease150))
    , m_rowsLayout(new QVBoxLayout)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(10, 4, 6, 4);
    header->setSpacing(8);
    m_titleLabel->setHeading(true);
    header->addWidget(m_titleLabel);
    header->addWidget(m_countLabel);
    header->addStretch(1);
    header->addWidget(m_archiveAll);
    layout->addWidget(m_header);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    layout->addLayout(m_rowsLayout);
    // At opacity 0 the button still holds its place in the layout and can still take clicks and
    // focus, so the header does not shift as it fades.
    m_archiveAll->setGraphicsEffect(m_archiveOpacity);
    // Focus changes do not come through the hover tracker, so the button's own events are watched
    // for them.
    m_archiveAll->installEventFilter(this);
    // The button fades in and out with the header's hover motion; focus shows it at once.
    connect(m_hover, &QHHoverTracker::progressChanged, this, &TaskSectionView::syncButton);
    // The callback is looked up at click time, so this one connection also serves each callback
    // that setHeader installs later.
    connect(m_archiveAll, &QAbstractButton::clicked, this, [this] {
        if (m_onArchiveAll)
            m_onArchiveAll();
    });
    // Sets the starting opacity before the first hover signal; a new opacity effect would
    // otherwise show the button at Qt's default of 0.7.
    syncButton();
}

// The count is shown as given and is not checked against the rows. `isArchived` changes the
// button's wording only, so the caller must pass a callback that does what the words say. An empty
// callback makes the click do nothing.
void TaskSectionView::setHeader(const QString &title, int count, bool isArchived, std::function<void()> onArchiveAll)
{
    m_title = title;
    m_count = count;
    m_onArchiveAll = std::move(onArchiveAll);
    m_titleLabel->setText(title);
    // Written the way the default locale writes numbers: 1234 reads "1,234" in US English.
    m_countLabel->setText(QLocale().toString(count));
    m_archiveAll->setText(isArchived ? tr("Restore All") : tr("Archive All"));
}

// Rows must not be null. Each one becomes a child of this section, which then deletes it on
// destruction unless it is moved or deleted first. A row left out of the new list is taken out of
// the layout but neither hidden nor deleted, so the caller has to deal with it.
void TaskSectionView::setRows(const QList<TaskRow *> &rows, const QList<int> &gapBefore)
{
    // Rows are compared by pointer, so new content in the same rows leaves the layout alone.
    if (rows == m_rows && gapBefore == m_gaps)
        return;
    // takeAt hands over the layout item and returns null once the layout is empty, which ends the
    // loop.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0))
        delete item; // the rows themselves stay; spacers go
    // With rows A, B, C and `gapBefore` {2}, the layout gets A, B, a 16-point spacer, then C.
    // Positions past the last row have no effect.
    for (int i = 0; i < rows.size(); ++i) {
        // A spacer gets no layout spacing of its own: 12 plus the one spacing gives 4 + 12 + 4.
        if (gapBefore.contains(i))
            m_rowsLayout->addSpacing(12 + m_rowsLayout->spacing());
        // Moving a shown widget to another parent hides it and polishes it again: only when needed.
        if (rows[i]->parentWidget() != this)
            rows[i]->setParent(this);
        m_rowsLayout->addWidget(rows[i]);
        // setParent hides a widget, so a row that has just moved here must be shown again.
        if (rows[i]->isHidden())
            rows[i]->show();
    }
    // Stored for the early return above, which relies on these two lists matching what is in the
    // layout.
    m_rows = rows;
    m_gaps = gapBefore;
}

double TaskSectionView::archiveAllOpacity() const
{
    return m_archiveOpacity->opacity();
}

bool TaskSectionView::isHeaderHovered() const
{
    return m_hover->isHovered();
}

bool TaskSectionView::eventFilter(QObject *watched, QEvent *event)
{
    // Qt changes the focus widget before it sends either event, so hasFocus() in syncButton
    // already gives the new answer. The event is not consumed; the button still handles it.
    if (watched == m_archiveAll && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        syncButton();
    return QWidget::eventFilter(watched, event);
}

void TaskSectionView::syncButton()
{
    // Focus wins over hover: at hover progress 0.4 the opacity is 0.4 without focus and 1 with it.
    m_archiveOpacity->setOpacity(m_archiveAll->hasFocus() ? 1.0 : std::clamp(m_hover->progress(), 0.0, 1.0));
}

// ---- BulkMenuButton

BulkMenuButton::BulkMenuButton(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_button(tasks::chevronButton(title, {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm}, 4, this))
    , m_anchor(new QHPopoverAnchor(m_button, QHPopoverAlignment::Leading, 220, {}))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    m_button->setAccessibleName(title);
    // The anchor gets a function rather than a list, so items set after construction are found,
    // and items() is asked again whenever the anchor calls it.
    m_anchor->setMenu([this] { return QHPopoverPresentation::Menu{items(), 0, false, std::nullopt}; });
    // Toggles on the anchor's own state; no second flag is kept here that could drift from it.
    connect(m_button, &QAbstractButton::clicked, this, [this] { setOpen(!isOpen()); });
}

bool BulkMenuButton::isOpen() const
{
    return m_anchor->isPresented();
}

void BulkMenuButton::setOpen(bool open)
{
    m_anchor->setPresented(open);
}

QAbstractButton *BulkMenuButton::button() const
{
    return m_button;
}

// ---- TaskSelectionBar

TaskSelectionBar::TaskSelectionBar(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_count(new tasks::TaskLabel(tasks::textStyle(15, 550, 20), QHColor::foreground, this))
    , m_done(new QHButton(QString(), {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm}, this))
    , m_assign(new BulkMenuButton(tr("Assign"), this))
    , m_date(new BulkMenuButton(tr("Date"), this))
    , m_archive(new QHButton(QString(), {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm}, this))
    , m_delete(new QHButton(QString(), {QHButtonStyle::Variant::destructive, QHButtonStyle::Size::sm}, this))
    , m_clear(new QHIconButton(QHIconName::x, tr("Clear the selection"), {QHIconButtonStyle::Variant::muted, QHIconButtonStyle::Size::sm}, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    // Spacers get no layout spacing of their own, so the count has 16 points on either side: 8 of
    // margin or spacing plus these 8.
    layout->addSpacing(8);
    layout->addWidget(m_count);
    layout->addSpacing(8);
    for (QWidget *w : std::initializer_list<QWidget *>{m_done, m_assign, m_date, m_archive, m_delete, m_clear})
        layout->addWidget(w, 0, Qt::AlignVCenter);
    // The corner radius of 12 has to match the one paintEvent fills, or the shadow would show a
    // different outline.
    m_shadow = new QHShadowBackdrop(this, QHShadow::lg, [](const QRectF &r) { return QHShapeTokens::roundedRect(r, 12); });
    TooltipModifier::attach(m_clear, {tr("Clear the selection (Esc)"), std::nullopt});
    // A missing provider gives an empty menu; calling an empty std::function would throw.
    m_assign->setItems([this] { return m_actions.assignItems ? m_actions.assignItems() : QList<QHMenuItem>(); });
    m_date->setItems([this] { return m_actions.dateItems ? m_actions.dateItems() : QList<QHMenuItem>(); });
    // Wraps an action in a slot that holds its own copy and does nothing when the action is empty.
    const auto run = [](const std::function<void()> &f) {
        return [f] {
            if (f)
                f();
        };
    };
    connect(m_done, &QAbstractButton::clicked, this, run(m_actions.toggleDone));
    connect(m_archive, &QAbstractButton::clicked, this, run(m_actions.archive));
    connect(m_delete, &QAbstractButton::clicked, this, run(m_actions.remove));
    connect(m_clear, &QAbstractButton::clicked, this, run(m_actions.clear));
}

// In English, setState(3, true, false) gives "3 selected", "Mark as Not Done", "Archive 3" and
// "Delete 3".
void TaskSelectionBar::setState(int count, bool allDone, bool archivedMode)
{
    m_count->setText(tr("%1 selected").arg(count));
    m_done->setText(allDone ? tr("Mark as Not Done") : tr("Mark as Done"));
    m_archive->setText(archivedMode ? tr("Restore %1").arg(count) : tr("Archive %1").arg(count));
    m_delete->setText(tr("Delete %1").arg(count));
    // The new texts change the width the bar needs; adjustSize takes it from sizeHint, which asks
    // the layout.
    adjustSize();
}

QString TaskSelectionBar::countText() const
{
    return m_count->text();
}

QSize TaskSelectionBar::sizeHint() const
{
    return layout()->sizeHint();
}

void TaskSelectionBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = tasks::lookOf(this);
    // A 1-point pen is centred on its path, so the path is moved in by half a point to keep the
    // whole line inside the widget. The radius shrinks by the same half, from 12 to 11.5, which
    // keeps the border parallel to the filled edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 12), QHColor::background.resolve(look));
    painter.setPen(QPen(QHColor::border.resolve(look), 1));
    painter.drawPath(QHShapeTokens::roundedRect(r, 11.5));
}

} // namespace qh

#include "moc_TaskSection.cpp"
