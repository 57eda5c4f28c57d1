/*
 * Paints and arranges the parts of a list page: its texts, the frame with a scrolling content, the
 * header row and the toolbar. ListPageLayout and ListToolbar place their children by hand in
 * relayout(), which runs again when an event filter or a resize reports a changed size. User input
 * leaves the toolbar through callbacks and signals, and followModel() ties its search text and
 * sort order to a ListPageModel. The small accessible classes at the top are registered by class
 * name in the constructors and read the live state of their widgets when asked.
 */
#include "ui/design/lists/ListPage.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/design/controls/QHShortcut.h"
#include "ui/design/controls/QHPageFocus.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// The role is picked once, when the interface is created, so setHeading() has to be called before
// assistive technology first asks for this widget. The casts hold because the factory is
// registered for ListText.
class ListTextAccessible : public QAccessibleWidget {
public:
    explicit ListTextAccessible(QWidget *w)
        : QAccessibleWidget(w, static_cast<ListText *>(w)->isHeading() ? QAccessible::Heading : QAccessible::StaticText)
    {
    }
    // What it shows, unless its owner says more than that (a time read as "Taking notes · 05:07").
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? static_cast<ListText *>(widget())->text() : name;
        }
        return QAccessibleWidget::text(t);
    }
};

// The summary and its info icon read as one element, with the help as its description.
class SummaryAccessible : public QAccessibleWidget {
public:
    explicit SummaryAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::StaticText)
    {
    }
    // Reporting no children hides the inner text and the icon from a reader, which would otherwise
    // meet the summary a second time. child() has to agree with this count.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        // There is no fallback to the painted text here: the name is whatever
        // ListToolbar::setSummary() last put on the group.
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        if (t == QAccessible::Description || t == QAccessible::Help)
            return widget()->accessibleDescription();
        return QAccessibleWidget::text(t);
    }
};

// Adds nothing to QWidget but a class name of its own, which is what SummaryAccessible is
// registered under. Q_OBJECT in a .cpp file is also why ListPage.moc is included at the end.
class SummaryGroup : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class SortButtonAccessible : public QHButtonAccessible {
public:
    using QHButtonAccessible::QHButtonAccessible;
    QString text(QAccessible::Text t) const override
    {
        // The bus carries no text value for a button: the order travels as the description
        // too, which a reader says after the name.
        if (t == QAccessible::Value || t == QAccessible::Description)
            return listSortOrderTitle(static_cast<ListSortButton *>(widget())->sortOrder());
        return QHButtonAccessible::text(t);
    }
};

// The info icon beside a summary with help: 14 px in the summary's colour.
class InfoIcon : public QWidget {
public:
    explicit InfoIcon(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The context is read at each paint, so a changed appearance shows at the next repaint
        // without any state kept here.
        const QHDrawContext context = QHDrawContext::of(this);
        QHIcon::paint(p, rect(), QHIconName::info, QHColor::foregroundTertiary.resolve(context.appearance), {14, {}, false},
                      context.iconSize, context.iconStroke, context.textShift);
    }
};

// Height a widget wants at a given width. One that doesn't trade height for width answers with its
// size hint, whatever the width.
int heightFor(QWidget *w, int width)
{
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

} // namespace

// --- ListText ---

ListText::ListText(const QString &text, const QHTextStyle &style, const QHColorValue &color, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(&style)
    , m_color(&color)
{
    // The factory makes the interface on demand, so the text and heading flag it reads are those
    // of that moment, not of construction.
    registerControlAccessible("qh::ListText", [](QObject *o) -> QAccessibleInterface * {
        return new ListTextAccessible(static_cast<QWidget *>(o));
    });
    // Layouts ask heightForWidth() only when the size policy says so; without the flag wrapped
    // text would get the height of its unwrapped hint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ListText::setText(const QString &text)
{
    if (text == m_text)
        return;
    // Stored before the name change is announced, because ListTextAccessible answers with text()
    // when a reader asks for the new name.
    m_text = text;
    // A name its owner gave stays the name.
    if (accessibleName().isEmpty())
        qhAccessibleNameChanged(this);
    // New text can need another width or number of lines, so the parent's layout has to measure
    // again; a repaint alone would keep the old box.
    updateGeometry();
    update();
}

void ListText::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void ListText::setMaximumLines(int lines)
{
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    // The limit caps heightForWidth(), so this is a change of size as well as of painting.
    updateGeometry();
    update();
}

void ListText::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    // Alignment moves lines inside the given width and leaves the size alone, so a repaint is
    // enough.
    update();
}

int ListText::heightForWidth(int width) const
{
    // Rounded up so that the last line isn't cut: 40.8 px of text asks for 41.
    const int full = int(std::ceil(QHTextLayout(m_text, *m_style).size(width).height()));
    if (m_maxLines <= 0)
        return full;
    // The limit only ever lowers the height. With 20 px lines and a limit of 2, text that needs 60
    // px gets 40, and text that needs 20 px keeps 20.
    return std::min(full, int(std::ceil(m_maxLines * m_style->lineBoxHeight())));
}

QSize ListText::sizeHint() const
{
    const double ideal = QHTextLayout(m_text, *m_style).idealWidth();
    // Rounding down would make the hint narrower than the text: an ideal width of 99.2 has to
    // become 100, or the text could wrap at its own preferred width.
    const int w = int(std::ceil(ideal));
    return QSize(w, heightForWidth(w));
}

QSize ListText::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the text as far as it likes, while the height never asks
    // for less than one line.
    return QSize(0, int(std::ceil(m_style->lineBoxHeight())));
}

void ListText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    // Style and colour are held as pointers to the objects given to the constructor, so those must
    // outlive the widget. Resolving the colour here follows the current appearance.
    const QColor color = m_color->resolve(QHDrawContext::of(this).appearance);
    const QHTextLayout layout(m_text, *m_style, m_alignment);
    // Given less height than its lines need, the text shows the lines that fit whole, the last
    // ending in an ellipsis, rather than a line cut through.
    if (height() < int(std::ceil(layout.size(width()).height()))) {
        // The half pixel makes up for whole-pixel heights: two lines of 20.2 px in a height of 40
        // give 40.5 / 20.2, so 2 lines rather than 1. At least one line is drawn even when the
        // height is less than a line.
        int fitting = std::max(1, int(std::floor((height() + 0.5) / m_style->lineBoxHeight())));
        if (m_maxLines > 0)
            fitting = std::min(fitting, m_maxLines);
        layout.draw(p, QPointF(0, 0), width(), fitting, color);
        return;
    }
    layout.draw(p, QPointF(0, 0), width(), color);
}

// --- ListPageLayout ---

ListPageLayout::ListPageLayout(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_scrolled(new QWidget)
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    // relayout() sizes the scrolled widget itself; a resizable one would be resized by the scroll
    // area as well.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHScrollBar::attach(m_scroll);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The scroll area takes ownership here, which is why the widget was created without a parent.
    m_scroll->setWidget(m_scrolled);
    // setWidget() makes it fill with the palette; the page's background shows through instead.
    m_scrolled->setAutoFillBackground(false);
    // The viewport changes width when the vertical scroll bar comes or goes, with no resize of the
    // page itself, so resizeEvent() alone would miss it.
    m_scroll->viewport()->installEventFilter(this);
    // Content without a layout of its own sends its layout requests to its parent, which is this
    // widget.
    m_scrolled->installEventFilter(this);
}

void ListPageLayout::setHeader(QWidget *header)
{
    // The layout owns its header. The old one is deleted from the event loop, so code still
    // running inside it can finish first. Passing null removes the header, and the content moves
    // up into its place.
    if (m_header)
        m_header->deleteLater();
    m_header = header;
    if (header) {
        // Besides taking ownership, setParent() hides the widget, hence the show() below.
        header->setParent(this);
        header->installEventFilter(this);
        header->show();
    }
    relayout();
}

void ListPageLayout::setContent(QWidget *content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content) {
        // Parented to the scrolled widget rather than to the page, so it moves with the scroll
        // bar. Ownership and replacement work as in setHeader().
        content->setParent(m_scrolled);
        content->installEventFilter(this);
        content->show();
    }
    relayout();
}

void ListPageLayout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QHColor::background.resolve(QHDrawContext::of(this).appearance));
}

void ListPageLayout::resizeEvent(QResizeEvent *)
{
    relayout();
}

bool ListPageLayout::eventFilter(QObject *watched, QEvent *event)
{
    // Children are placed by hand, without a QLayout, so their layout requests have to be picked
    // up here or a content that grows would keep its old height.
    if (event->type() == QEvent::LayoutRequest && (watched == m_header || watched == m_content || watched == m_scrolled))
        relayout();
    else if (event->type() == QEvent::Resize && watched == m_scroll->viewport())
        relayout();
    // The events are only observed; the base returns false, so the watched widgets still receive
    // them.
    return QWidget::eventFilter(watched, event);
}

void ListPageLayout::relayout()
{
    const ListColumnLayout column = this->column();
    // Rounded down and kept from going negative, since it becomes a widget's width: 700.6 gives
    // 700.
    const int c = std::max(0, int(std::floor(column.contentWidth)));
    const int m = int(std::round(column.margin));
    // With a header 32 px high the scroll area starts at 40 + 32 + 24 = 96; without a header it
    // starts at 40.
    int top = 40;
    if (m_header) {
        const int h = heightFor(m_header, c);
        m_header->setGeometry(m, top, c, h);
        top += h + 24;
    }
    m_scroll->setGeometry(0, top, width(), std::max(0, height() - top));
    // Read after setGeometry(), because the viewport's width follows from it. For a 700 px column
    // with a margin of 150, a viewport of 1000 leaves the full 700, while one of 840 gives
    // min(700, 840 - 150) = 690.
    const int viewportWidth = m_scroll->viewport()->width();
    // The column keeps the page's margin; a scroll bar only narrows the space to its right.
    const int contentWidth = std::min(c, std::max(0, viewportWidth - m));
    // Measured at the final width, as wrapped content gets taller when a scroll bar narrows it.
    const int contentHeight = m_content ? heightFor(m_content, contentWidth) : 0;
    if (m_content)
        m_content->setGeometry(m, 0, contentWidth, contentHeight);
    // As wide as the viewport, so there is nothing to scroll sideways. If the new height brings or
    // removes the scroll bar, the viewport's resize leads back here through the event filter.
    m_scrolled->resize(viewportWidth, contentHeight + 40);
}

// --- ListPageHeader ---

ListPageHeader::ListPageHeader(const QString &title, const QString &addHelp, std::function<void()> onAdd,
                               std::function<void()> onImport, QWidget *parent)
    : QWidget(parent)
    , m_title(new ListText(title, QHTextStyle::pageTitle, QHColor::foreground, this))
    , m_onAdd(std::move(onAdd))
    , m_onImport(std::move(onImport))
{
    // Set before anything can ask for the accessible interface, which fixes its role on creation.
    m_title->setHeading(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const QHButtonStyle style{QHButtonStyle::Variant::primary, QHButtonStyle::Size::md, QHButtonStyle::Shape::rounded};
    // Decided once, at construction: without an action there is neither a button nor a shortcut,
    // and importButton() stays null. The lambdas below can therefore call m_onImport unchecked.
    if (m_onImport) {
        m_import = new QHButton(tr("Import"), style, this);
        TooltipModifier::attach(m_import, {tr("Import from a file (Ctrl+O)"), std::nullopt});
        connect(m_import, &QAbstractButton::clicked, this, [this] { m_onImport(); });
        auto *shortcut = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), m_import);
        connect(shortcut, &QShortcut::activated, this, [this] { m_onImport(); });
        buttons->addWidget(m_import);
    }
    m_add = new QHButton(tr("Add new"), style, this);
    TooltipModifier::attach(m_add, {addHelp, std::nullopt});
    // This button exists even without an action, so the callback is tested when it fires; an empty
    // one makes the click do nothing.
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (m_onAdd)
            m_onAdd();
    });
    auto *shortcut = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), m_add);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (m_onAdd)
            m_onAdd();
    });
    buttons->addWidget(m_add);
    row->addLayout(buttons);
}

// --- ListSortButton ---

ListSortButton::ListSortButton(QWidget *parent)
    : QHIconButton(QHIconName::arrowUpDown, tr("Sort"), {QHIconButtonStyle::Variant::utility, QHIconButtonStyle::Size::md},
                   parent)
{
    registerControlAccessible("qh::ListSortButton", [](QObject *o) -> QAccessibleInterface * {
        return new SortButtonAccessible(static_cast<QWidget *>(o));
    });
    // No size of its own: the icon takes the size around it.
    const double around = QHDrawContext::of(parent).iconSize;
    // Taken from the parent once, at construction; a later change of the surrounding icon size
    // isn't picked up here.
    setIconSizeOverride(around);
    TooltipModifier::attach(this, {tr("Sort"), std::nullopt});
}

void ListSortButton::setSortOrder(ListSortOrder order)
{
    if (order == m_order)
        return;
    // Stored before the events go out, since SortButtonAccessible reads sortOrder() when a reader
    // reacts to them. Both events are sent because the order is offered both as value and as
    // description.
    m_order = order;
    QAccessibleValueChangeEvent changed(this, listSortOrderTitle(order));
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

// --- ListToolbar ---

ListToolbar::ListToolbar(const QString &summary, const std::optional<QString> &summaryHelp,
                         const QString &searchPlaceholder, QWidget *parent)
    : QWidget(parent)
    , m_summaryGroup(new SummaryGroup(this))
    , m_searchGroup(new QWidget(this))
    , m_selectionFade(new QHAnimator(this, 1))
{
    registerControlAccessible("qh::SummaryGroup", [](QObject *o) -> QAccessibleInterface * {
        return new SummaryAccessible(static_cast<QWidget *>(o));
    });
    m_summary = new ListText(summary, QHTextStyle::bodyMedium, QHColor::foregroundTertiary, m_summaryGroup);
    m_info = new InfoIcon(m_summaryGroup);
    auto *summaryRow = new QHBoxLayout(m_summaryGroup);
    summaryRow->setContentsMargins(0, 0, 0, 0);
    summaryRow->setSpacing(4);
    summaryRow->addWidget(m_summary, 0, Qt::AlignVCenter);
    summaryRow->addWidget(m_info, 0, Qt::AlignVCenter);
    summaryRow->addStretch(1);

    m_search = new QHExpandingSearchField(searchPlaceholder, tr("Search (Ctrl+F)"), 200, m_searchGroup);
    m_sortButton = new ListSortButton(m_searchGroup);
    auto *searchRow = new QHBoxLayout(m_searchGroup);
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(8);
    searchRow->addWidget(m_search, 0, Qt::AlignVCenter);
    searchRow->addWidget(m_sortButton, 0, Qt::AlignVCenter);

    // The callback is looked up at each key press, so the owner may set or replace it after
    // construction.
    m_search->setOnMoveDown([this] {
        if (onMoveDown)
            onMoveDown();
    });
    connect(m_search, &QHExpandingSearchField::textChanged, this, &ListToolbar::searchTextChanged);
    // The field's width slides while it opens and closes; the group follows it.
    m_search->installEventFilter(this);
    m_searchGroup->installEventFilter(this);
    // A click only flips the state; setSorting() then opens or closes the menu and lights the
    // button.
    connect(m_sortButton, &QAbstractButton::clicked, this, [this] { setSorting(!m_sorting); });

    m_sortMenu = new QHPopoverAnchor(m_sortButton, QHPopoverAlignment::Trailing, 220, nullptr);
    // The list is built from m_sortOrder when this function runs, so the marked choice is the
    // order of that moment.
    m_sortMenu->setMenu([this] {
        QHPopoverPresentation::Menu menu;
        menu.items.append(QHMenuItem{QHMenuItem::Header{tr("Sort by")}});
        for (ListSortOrder order : allListSortOrders) {
            const QString title = listSortOrderTitle(order);
            // The choice's action may be kept by the menu, so it holds a guarded pointer and does
            // nothing once the toolbar is gone.
            QPointer<ListToolbar> self(this);
            menu.items.append(QHMenuItem{QHMenuItem::Choice{title, title, std::nullopt, order == m_sortOrder, [self, order] {
                                                                 if (self) {
                                                                     // The order is set before the signal, so a slot that
                                                                     // calls sortOrder() sees the new one. The signal
                                                                     // comes from this choice and not from
                                                                     // setSortOrder().
                                                                     self->setSortOrder(order);
                                                                     Q_EMIT self->sortOrderChanged(order);
                                                                 }
                                                             }}});
        }
        return menu;
    });
    // Covers a menu that closes by itself, which would otherwise leave the button lit and make the
    // next click close instead of open.
    connect(m_sortMenu, &QHPopoverAnchor::presentedChanged, this, [this](bool presented) { setSorting(presented); });
    // The selection group is made at the first selection, so there may be nothing yet to fade.
    connect(m_selectionFade, &QHAnimator::valueChanged, this, [this](double v) {
        if (m_selectionGroup)
            static_cast<QGraphicsOpacityEffect *>(m_selectionGroup->graphicsEffect())->setOpacity(v);
    });

    // Runs last because it ends in relayout(), which measures both groups and so needs their rows
    // filled.
    setSummary(summary, summaryHelp);
    setFixedHeight(32);
}

void ListToolbar::setSummary(const QString &summary, const std::optional<QString> &summaryHelp)
{
    m_summary->setText(summary);
    const QString help = summaryHelp.value_or(QString());
    // Having help is what counts, not its text: an empty string that is present still shows the
    // icon.
    m_info->setVisible(summaryHelp.has_value());
    // Told only on a change: every name and description set is told to a reader, and the owner
    // gives its summary again at each change of its rows.
    if (m_summaryGroup->accessibleName() != summary)
        m_summaryGroup->setAccessibleName(summary);
    if (m_summaryGroup->accessibleDescription() != help)
        m_summaryGroup->setAccessibleDescription(help);
    // Each call attaches a new tooltip, so the previous one has to go first or they would pile up
    // on the group. The guarded pointer is null when there is none, and deleting null does
    // nothing.
    delete m_summaryTooltip;
    m_summaryTooltip = TooltipModifier::attach(m_summaryGroup, {help, std::nullopt});
    relayout();
}

bool ListToolbar::showsSummaryInfo() const
{
    // isHidden() reports the icon's own flag, so the answer is right even before the toolbar is on
    // screen, when isVisible() would be false.
    return !m_info->isHidden();
}

void ListToolbar::setSearchText(const QString &text)
{
    m_search->setText(text);
}

QString ListToolbar::searchText() const
{
    return m_search->text();
}

void ListToolbar::setSortOrder(ListSortOrder order)
{
    // The order is kept twice: here for the mark in the menu, in the button for what a reader
    // hears. No signal is sent, which ends the round trip when the model reports an order that
    // came from here.
    m_sortOrder = order;
    m_sortButton->setSortOrder(order);
}

void ListToolbar::followModel(ListPageModel *model)
{
    // Only later changes travel; nothing is copied at the call, so the two sides should already
    // agree or be set by the caller.
    connect(this, &ListToolbar::searchTextChanged, model, &ListPageModel::setSearchText);
    connect(this, &ListToolbar::sortOrderChanged, model, &ListPageModel::setSortOrder);
    connect(model, &ListPageModel::searchTextChanged, this, &ListToolbar::setSearchText);
    connect(model, &ListPageModel::sortOrderChanged, this, &ListToolbar::setSortOrder);
}

void ListToolbar::setSearching(bool searching)
{
    m_search->setSearching(searching);
}

bool ListToolbar::isSearching() const
{
    return m_search->isSearching();
}

void ListToolbar::setSorting(bool sorting)
{
    if (sorting == m_sorting)
        return;
    // Stored before setPresented(), because the menu's presentedChanged comes back into this
    // method; it then finds the same value and stops at the check above.
    m_sorting = sorting;
    // The current style is copied and one flag changed, so the button keeps its variant and size.
    QHIconButtonStyle style = m_sortButton->buttonStyle();
    style.isActive = sorting;
    m_sortButton->setButtonStyle(style);
    m_sortMenu->setPresented(sorting);
}

QHButton *ListToolbar::deleteButton() const
{
    // The button outlives the selection while hidden, so the count decides, not the pointer.
    return m_selectionCount > 0 ? m_delete : nullptr;
}

QWidget *ListToolbar::selectionActions() const
{
    return m_selectionCount > 0 ? m_selectionGroup : nullptr;
}

void ListToolbar::setSelectionCount(qint64 count)
{
    if (count == m_selectionCount)
        return;
    // Remembered before the count is overwritten: the fade belongs to the step from none to some.
    const bool had = m_selectionCount > 0;
    m_selectionCount = count;
    if (count <= 0) {
        // Leaves without a transition. The group is made once and only hidden, so a count that
        // comes and goes never remakes the Delete button.
        m_searchGroup->show();
        // A keyboard on Delete stays in the toolbar, on the search that takes its place.
        if (m_selectionGroup) {
            // The order matters: the search group is shown first, since a hidden widget can't take
            // the focus, and Delete is hidden last, since hiding a focused widget makes Qt move
            // the focus by itself.
            handFocusOver(m_selectionGroup, m_searchGroup);
            m_selectionGroup->hide();
        }
    } else {
        if (!m_selectionGroup) {
            m_selectionGroup = new QWidget(this);
            m_selectionGroup->setAccessibleName(tr("Selection actions"));
            auto *row = new QHBoxLayout(m_selectionGroup);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            m_delete = new QHButton(QString(), {QHButtonStyle::Variant::destructive, QHButtonStyle::Size::sm,
                                                QHButtonStyle::Shape::rounded},
                                    m_selectionGroup);
            // A click leaves the keyboard in the list: the page counts its selection only while
            // the list has the focus, so a press that took the focus would hide the button under
            // the pointer before its release.
            m_delete->setFocusPolicy(Qt::TabFocus);
            m_delete->setLeadingIcon(QHIconName::trash);
            connect(m_delete, &QAbstractButton::clicked, this, [this] {
                if (onDeleteSelection)
                    onDeleteSelection();
            });
            row->addWidget(m_delete);
            // The widget owns the effect. The casts of graphicsEffect() elsewhere in this class
            // rely on it being this type.
            m_selectionGroup->setGraphicsEffect(new QGraphicsOpacityEffect(m_selectionGroup));
        }
        // Translated in the context "ListPage", where tr() would use the class name. A count of 3
        // reads "Delete 3".
        m_delete->setText(QCoreApplication::translate("ListPage", "Delete %1", "Deletes the selected rows of a list")
                              .arg(count));
        // Going from 0 to 3 fades the group in; going from 3 to 4 only changes the label.
        if (!had) {
            m_selectionFade->setValue(0);
            static_cast<QGraphicsOpacityEffect *>(m_selectionGroup->graphicsEffect())->setOpacity(0);
            m_selectionFade->animateTo(1, QHMotion::ease130(), QHReducedMotion::Fade);
            // If no animation is under way, no further values are sure to arrive, so the end state
            // is set here; otherwise the group could stay at opacity 0.
            if (!m_selectionFade->isRunning())
                static_cast<QGraphicsOpacityEffect *>(m_selectionGroup->graphicsEffect())->setOpacity(1);
        }
        m_selectionGroup->show();
        // A keyboard on the search or the sort button moves to Delete, which takes their place.
        handFocusOver(m_searchGroup, m_selectionGroup);
        // Present but invisible: it keeps its place and takes no clicks.
        m_searchGroup->hide();
        // The menu hangs on the sort button, which has just been hidden, so it closes too.
        if (m_sorting)
            setSorting(false);
    }
    relayout();
}

QSize ListToolbar::sizeHint() const
{
    // The 8 px gap matches the one relayout() keeps: a summary of 150 and a search group of 240
    // ask for 398.
    return QSize(m_summaryGroup->sizeHint().width() + 8 + m_searchGroup->sizeHint().width(), 32);
}

void ListToolbar::resizeEvent(QResizeEvent *)
{
    relayout();
}

bool ListToolbar::eventFilter(QObject *watched, QEvent *event)
{
    // The field's resize covers its sliding width; the layout request covers any other change
    // within the group.
    if ((watched == m_search && event->type() == QEvent::Resize)
        || (watched == m_searchGroup && event->type() == QEvent::LayoutRequest))
        relayout();
    return QWidget::eventFilter(watched, event);
}

void ListToolbar::relayout()
{
    // The hint is used even while the group is hidden, so its place is ready when it returns.
    const QSize search = m_searchGroup->sizeHint();
    m_searchGroup->setGeometry(width() - search.width(), (height() - search.height()) / 2, search.width(),
                               search.height());
    QWidget *selection = selectionActions();
    if (selection) {
        const QSize s = selection->sizeHint();
        selection->setGeometry(width() - s.width(), (height() - s.height()) / 2, s.width(), s.height());
    }
    // The wider of the two groups is reserved, so the summary doesn't grow over the hidden search
    // group's place when a narrower Delete appears.
    const int trailing = std::max(search.width(), selection ? selection->sizeHint().width() : 0);
    // The summary takes what it wants up to what is left: 300 px wide with 72 trailing leaves 220,
    // so a hint of 250 is cut to 220. A toolbar narrower than the trailing group gives 0 instead
    // of a negative width.
    const int summaryWidth = std::max(0, std::min(m_summaryGroup->sizeHint().width(), width() - trailing - 8));
    m_summaryGroup->setGeometry(0, 0, summaryWidth, height());
}

} // namespace qh

#include "ListPage.moc"

#include "moc_ListPage.cpp"
