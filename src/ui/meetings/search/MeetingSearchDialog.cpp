/*
 * Builds the search card and keeps its widgets in step with a MeetingSearchModel, which holds the
 * query, the filters and the selected index. Typing, menu choices and arrow keys go to the model;
 * its changed signal leads to a full rebuild, while selectionChanged only moves the mark and
 * scrolls. Rows are matched to results by meeting id and m_rows follows the order of the results,
 * so the selected index counts into both. The first show applies the seed, and the destructor
 * clears the library's search.
 */
#include "ui/meetings/search/MeetingSearchDialog.h"

#include "ui/design/overlays/QHModalDialogAccessible.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/controls/TokenLabel.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/folders/FolderGlyph.h"
#include "ui/meetings/kit/MeetingSkeletons.h"
#include "ui/meetings/search/MeetingSearchViews.h"
#include "ui/design/tokens/AppAppearance.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace qh {

namespace {

// A line in a text style whose colour follows the look of the window it is drawn in: the
// dialog is made before it stands in its window, and an empty state that stays keeps its view
// through a change of look.
TokenLabel *styledLabel(const QString &text, const QHTextStyle &style, const QHColorValue &color, QWidget *parent)
{
    auto *label = new TokenLabel(text, color, parent);
    label->setTextStyle(style);
    return label;
}

// A small painted icon that follows the look.
class IconView final : public QWidget {
public:
    IconView(QHIconName icon, double size, double stroke, const QHColorValue &color, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_size(size), m_stroke(stroke), m_color(color)
    {
        // The widget takes whole pixels, so a fractional size is cut down here, while the painter
        // gets the size as given.
        setFixedSize(int(size), int(size));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved at each paint, so after a change of look a repaint is enough.
        QHIcon::paint(p, QRectF(rect()), m_icon, m_color.resolve(QHDrawContext::of(this).appearance), {m_size, m_stroke, false});
    }

private:
    QHIconName m_icon;
    double m_size;
    double m_stroke;
    // Held by reference: the colour passed in has to outlive the widget, so hand it a lasting
    // token and not a temporary.
    const QHColorValue &m_color;
};

} // namespace

// The model is a child of the dialog and is deleted with it, after the destructor body has run.
// The widgets are built before the model's signals are connected, since each of the slots writes
// to them.
MeetingSearchDialog::MeetingSearchDialog(MeetingSearchModel::Services services, MeetingSearchSeed seed, std::function<void()> onClose,
                                         QWidget *parent)
    : QWidget(parent), m_model(new MeetingSearchModel(std::move(services), std::move(seed), std::move(onClose), this))
{
    // A reader meets the card as a modal dialog that holds the field, the filters and the
    // results, and keeps to it while it is up.
    static const bool registered = [] {
        // The static initialiser runs this once per process, however many dialogs are made.
        registerControlAccessible("qh::MeetingSearchDialog", [](QObject *object) -> QAccessibleInterface * {
            return new QHModalDialogAccessible(static_cast<QWidget *>(object));
        });
        return true;
    }();
    Q_UNUSED(registered);
    setFixedSize(kSize);
    // The modal layer casts the xl shadow behind a card of this radius.
    setProperty("qhModalShadowRadius", kRadius);
    setAccessibleName(tr("Search your notes"));
    build();
    connect(m_model, &MeetingSearchModel::changed, this, &MeetingSearchDialog::rebuild);
    connect(m_model, &MeetingSearchModel::selectionChanged, this, [this] { updateSelection(true); });
    connect(m_model, &MeetingSearchModel::queryChanged, this, [this] {
        // While the user types, the field already holds these words. Setting them again would send
        // the cursor to the end and drop the undo history, so only a query that came from
        // elsewhere is written back.
        if (m_field->text() != m_model->query())
            m_field->setText(m_model->query());
    });
}

MeetingSearchDialog::~MeetingSearchDialog()
{
    // Clearing the search announces a change; a dialog on its way out must not rebuild for it.
    disconnect(m_model, nullptr, this, nullptr);
    // The model is still whole here, since child objects are deleted after this body. The call
    // also cancels a lookup that is still waiting.
    m_model->clearLibrarySearch();
}

// Lays the card out from top to bottom: header, filters, list, ask row. Only the list has a
// stretch factor, so it grows into the space when the ask row is hidden.
void MeetingSearchDialog::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(48);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 16, 0);
    headerRow->setSpacing(14);
    headerRow->addWidget(new IconView(QHIconName::search, 16, 2, QHColor::foregroundTertiary, header));
    m_field = new QLineEdit(header);
    m_field->setFrame(false);
    m_field->setFont(QHTextStyle::body.font());
    m_field->setPlaceholderText(tr("Search your notes…"));
    m_field->setAccessibleName(tr("Search your notes"));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // Return, Enter, the vertical arrows and Escape are taken in eventFilter before the line edit
    // sees them.
    m_field->installEventFilter(this);
    // The modal layer focuses the card once it is shown, after our own focusing of the field:
    // the keyboard has to end up in the field all the same, or typing finds nothing.
    setFocusProxy(m_field);
    // textEdited fires for the user's edits but not for setText, so words written back from the
    // model do not return to it as a new query.
    connect(m_field, &QLineEdit::textEdited, m_model, &MeetingSearchModel::setQuery);
    headerRow->addWidget(m_field, 1);
    auto *close = new QHIconButton(QHIconName::x, tr("Close"), {QHIconButtonStyle::Variant::muted, QHIconButtonStyle::Size::md}, header);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QAbstractButton::clicked, m_model, &MeetingSearchModel::close);
    headerRow->addWidget(close);
    column->addWidget(header);
    column->addWidget(new QHDivider(this));
    m_closeButton = close;

    auto *filters = new QWidget(this);
    auto *filterRow = new QHBoxLayout(filters);
    filterRow->setContentsMargins(16, 10, 16, 10);
    filterRow->setSpacing(8);
    m_datePill = new FilterPill(m_model->datePillTitle(), QHIconName::calendar, filters);
    m_folderPill = new FilterPill(m_model->folderPillTitle(), QHIconName::folder, filters);
    filterRow->addWidget(m_datePill);
    filterRow->addWidget(m_folderPill);
    filterRow->addStretch(1);
    column->addWidget(filters);

    m_dateMenu = new QHPopoverAnchor(m_datePill, QHPopoverAlignment::Leading, 200, nullptr);
    // Given as a function and not as a finished menu, so each call reads the model's present range
    // to flag the chosen item.
    m_dateMenu->setMenu([this] {
        QHPopoverPresentation::Menu menu;
        // The choices hold a guarded pointer: one that runs after the model is gone does nothing.
        QPointer<MeetingSearchModel> model(m_model);
        for (const auto range : MeetingSearchModel::allRanges) {
            const QString title = MeetingSearchModel::rangeTitle(range);
            menu.items.append(QHMenuItem{QHMenuItem::Choice{title, title, std::nullopt, range == m_model->range(), [model, range] {
                                                                if (model)
                                                                    model->setRange(range);
                                                            }}});
        }
        return menu;
    });
    m_folderMenu = new QHPopoverAnchor(m_folderPill, QHPopoverAlignment::Leading, 240, nullptr);
    m_folderMenu->setMenu([this] {
        QHPopoverPresentation::Menu menu;
        QPointer<MeetingSearchModel> model(m_model);
        const auto chosen = m_model->folderID();
        // Any folder stands for no folder filter and is flagged while none is chosen. Its id
        // cannot clash with a folder's, which is a UUID in text form.
        menu.items.append(QHMenuItem{QHMenuItem::Choice{QStringLiteral("any"), tr("Any folder"), std::nullopt, !chosen, [model] {
                                                            if (model)
                                                                model->setFolderID(std::nullopt);
                                                        }}});
        for (const auto &folder : m_model->folderChoices()) {
            const QUuid id = folder.id;
            // With no folder chosen, comparing the empty optional with an id gives false, so none
            // of the folder items is flagged.
            menu.items.append(QHMenuItem{QHMenuItem::Choice{id.toString(QUuid::WithoutBraces), folder.name,
                                                            QHIcon::identifier(folderSymbol(folder.appearance)), chosen == id, [model, id] {
                                                                if (model)
                                                                    model->setFolderID(id);
                                                            }}});
        }
        return menu;
    });
    connect(m_datePill, &QAbstractButton::clicked, this, [this] { m_dateMenu->setPresented(!m_dateMenu->isPresented()); });
    connect(m_folderPill, &QAbstractButton::clicked, this, [this] { m_folderMenu->setPresented(!m_folderMenu->isPresented()); });
    // The pills take their open look from the anchor's signal and not from the click, so a menu
    // opened by openDateMenu or openFolderMenu shows on its pill too.
    connect(m_dateMenu, &QHPopoverAnchor::presentedChanged, m_datePill, &FilterPill::setOpen);
    connect(m_folderMenu, &QHPopoverAnchor::presentedChanged, m_folderPill, &FilterPill::setOpen);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area and the list stay see-through so that the card's own background, drawn in
    // paintEvent, shows behind the rows.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 6, 0, 6);
    m_listLayout->setSpacing(0);
    m_scroll->setWidget(m_list);
    // The design's thin bar over the list, not the desktop's arrows beside it.
    QHScrollBar::attach(m_scroll);
    column->addWidget(m_scroll, 1);

    // The divider and the ask row share one container, so hiding it leaves no stray line at the
    // foot of the card.
    m_askSection = new QWidget(this);
    auto *askColumn = new QVBoxLayout(m_askSection);
    askColumn->setContentsMargins(0, 0, 0, 0);
    askColumn->setSpacing(0);
    askColumn->addWidget(new QHDivider(m_askSection));
    auto *ask = new AskAboutRow(m_askSection);
    ask->setObjectName(QStringLiteral("ask"));
    connect(ask, &QAbstractButton::clicked, m_model, &MeetingSearchModel::askAboutQuery);
    askColumn->addWidget(ask);
    m_askButton = ask;
    column->addWidget(m_askSection);
    // Comes last because a rebuild touches the pills, the list and the ask row. It is called by
    // hand since changed is not connected yet, and it shows the model as it is before the seed;
    // the seed is applied on the first show.
    rebuild();
}

void MeetingSearchDialog::applyFieldColours()
{
    // The line edit takes its ink from the palette, which knows nothing of the dark look.
    const QHAppearance look = QHDrawContext::of(this).appearance;
    // Starting from the field's present palette keeps the roles that are not set here.
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Text, QHColor::foreground.resolve(look));
    palette.setColor(QPalette::PlaceholderText, QHColor::foregroundTertiary.resolve(look));
    setSelectionColors(palette, look);
    m_field->setPalette(palette);
}

void MeetingSearchDialog::changeEvent(QEvent *event)
{
    // The colours go into the field's palette and not the dialog's, so setting them does not bring
    // the dialog back here with another PaletteChange.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyFieldColours();
    QWidget::changeEvent(event);
}

void MeetingSearchDialog::showEvent(QShowEvent *event)
{
    applyFieldColours();
    QWidget::showEvent(event);
    // The seed is for the first show only. A card that is hidden and shown again keeps the words
    // and filters the user has set since.
    if (m_seeded)
        return;
    m_seeded = true;
    m_model->applySeed();
    m_field->setText(m_model->query());
    m_field->setFocus(Qt::OtherFocusReason);
}

bool MeetingSearchDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Opening a result calls the close callback, which may delete the dialog and the field
            // with it. Queued, the submit runs once this key event is finished, and Qt drops it if
            // the model is gone by then.
            QMetaObject::invokeMethod(m_model, &MeetingSearchModel::submit, Qt::QueuedConnection);
            return true;
        case Qt::Key_Down:
            // Taken from the field, so the keyboard stays in the query while the selection moves
            // through the list.
            m_model->moveSelection(+1);
            return true;
        case Qt::Key_Up:
            m_model->moveSelection(-1);
            return true;
        case Qt::Key_Escape:
            // Goes through the button, so Escape and a click on Close take the same path.
            m_closeButton->click();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Unlike a click on the pill, which toggles, asking for a menu that is already open leaves it
// open.
void MeetingSearchDialog::openDateMenu() { m_dateMenu->setPresented(true); }
void MeetingSearchDialog::openFolderMenu() { m_folderMenu->setPresented(true); }

void MeetingSearchDialog::updateFilters()
{
    m_datePill->setTitle(m_model->datePillTitle());
    m_folderPill->setTitle(m_model->folderPillTitle());
    const auto appearance = m_model->chosenFolderAppearance();
    // The plain folder icon stands in when no folder is chosen, and also when the folder library
    // does not find the chosen id.
    m_folderPill->setIcon(appearance ? folderSymbol(*appearance) : QHIconName::folder);
    // Without folders there is nothing to pick, so the pill is left out. It is checked on each
    // rebuild, so the first folder made while the card is up brings it in.
    m_folderPill->setVisible(!m_model->folderChoices().empty());
}

// Makes a new view for the state, as a child of the list; rebuild puts it in the layout, remembers
// its state and later drops it. Only the filtered-out view has a button, since only there does
// clearing the filters bring results.
QWidget *MeetingSearchDialog::emptyView(MeetingSearchModel::EmptyState state)
{
    using E = MeetingSearchModel::EmptyState;
    // Cleared first because the skeleton has no message, and the old pointer would lead to a label
    // of a view that is being deleted.
    m_emptyMessage = nullptr;
    if (state == E::LookingUp) {
        // Placeholder rows while the words are looked up.
        auto *skeleton = new MeetingRowsSkeleton(3, m_list, m_model->clock());
        skeleton->setContentsMargins(6, 0, 6, 0);
        return skeleton;
    }
    auto *box = new QWidget(m_list);
    auto *stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 48, 0, 48);
    stack->setSpacing(4);
    QString title;
    QString message;
    switch (state) {
    case E::NoNotes:
        title = tr("No notes yet");
        message = tr("Notes from your meetings show up here.");
        break;
    case E::FilteredOut:
        title = tr("No notes with these filters");
        message = m_model->filteredOutMessage();
        break;
    case E::NoMatch:
    // LookingUp has already returned above with the skeleton; it is named here so that the switch
    // covers each state without a default.
    case E::LookingUp:
        title = tr("No match found");
        message = tr("Try other words, or ask about them.");
        break;
    }
    auto *t = styledLabel(title, QHTextStyle::bodyMedium, QHColor::foreground, box);
    auto *m = styledLabel(message, QHTextStyle::caption, QHColor::foregroundTertiary, box);
    // Kept so that rebuild can reword it in place, as when a folder is added to a date filter and
    // the list stays empty.
    m_emptyMessage = m;
    stack->addWidget(t, 0, Qt::AlignHCenter);
    stack->addWidget(m, 0, Qt::AlignHCenter);
    if (state == E::FilteredOut) {
        auto *clear = new QHButton(tr("Clear Filters"), {QHButtonStyle::Variant::outline, QHButtonStyle::Size::xs}, box);
        clear->setObjectName(QStringLiteral("clearFilters"));
        connect(clear, &QAbstractButton::clicked, m_model, &MeetingSearchModel::clearFilters);
        stack->addSpacing(8);
        stack->addWidget(clear, 0, Qt::AlignHCenter);
    }
    return box;
}

// Takes all items out of the layout and puts back what the model now gives, reusing widgets where
// it can. Rows wait in a hash by meeting id; those with a result are taken out of it, and what is
// left at the end has no result any more and is dropped.
void MeetingSearchDialog::rebuild()
{
    updateFilters();
    // Updated in place: a meeting still found keeps its row (a press on it, the pointer over it),
    // and an empty state that stays keeps its view.
    QHash<QUuid, SearchResultRow *> old;
    for (SearchResultRow *row : std::as_const(m_rows))
        old.insert(row->result().entry.id, row);
    m_rows.clear();
    // Deleting a layout item does not delete its widget. The rows, the heading and the empty view
    // live on as children of the list and can be added again, while the old stretch goes for good.
    while (QLayoutItem *item = m_listLayout->takeAt(0))
        delete item;
    const auto results = m_model->results();
    if (results.empty()) {
        const auto state = m_model->emptyState(results);
        // Only a change from one empty state to another replaces the view.
        if (m_empty && m_emptyState != state) {
            m_empty->hide();
            // Clear Filters sits inside this view, and its click leads straight here through the
            // model. Deleting at once would destroy the button while it is still handling that
            // click.
            m_empty->deleteLater();
            m_empty = nullptr;
        }
        if (!m_empty) {
            m_empty = emptyView(state);
            m_emptyState = state;
        } else if (m_emptyMessage && state == MeetingSearchModel::EmptyState::FilteredOut) {
            // The state can stay while its words change: choosing a folder on top of a date range
            // turns “None are from these dates.” into “None from these dates are in this folder.”
            m_emptyMessage->setText(m_model->filteredOutMessage());
        }
        m_listLayout->addWidget(m_empty);
        m_empty->show();
        if (m_heading)
            m_heading->hide();
    } else {
        if (m_empty) {
            m_empty->hide();
            m_empty->deleteLater();
            m_empty = nullptr;
            m_emptyState.reset();
            // The label belonged to the view just dropped, so its pointer has to go too.
            m_emptyMessage = nullptr;
        }
        if (!m_heading) {
            m_heading = styledLabel(QString(), QHTextStyle::captionMedium, QHColor::foregroundTertiary, m_list);
            // The 8 and 6 return in the fixed height below; change them in both places, or the
            // text no longer fits its box.
            m_heading->setContentsMargins(16, 8, 16, 6);
            // Its line and padding in full: a list taller than the card scrolls instead of
            // squeezing the heading.
            m_heading->setFixedHeight(int(std::ceil(QHTextStyle::captionMedium.lineBoxHeight())) + 8 + 6);
        }
        m_heading->setText(m_model->heading());
        m_listLayout->addWidget(m_heading);
        m_heading->show();
        const QString query = m_model->trimmedQuery();
        for (const auto &result : results) {
            // take removes the row from the hash, or gives null for a meeting that had none. A
            // reused row may land in a new place, so it is added to the layout and to m_rows again
            // like a new one.
            SearchResultRow *row = old.take(result.entry.id);
            if (row) {
                row->setContent(result, m_model->detail(result), m_model->dayText(result), query);
            } else {
                row = new SearchResultRow(result, m_model->detail(result), m_model->dayText(result), query, m_list);
                // The index is looked up when the pointer enters and not stored, because a later
                // rebuild may move the row: one made third can be first after the next word.
                connect(row, &SearchResultRow::pointerEntered, m_model, [this, row] { m_model->setSelected(int(m_rows.indexOf(row))); });
                // The result is read from the row at the click, so a row refreshed by setContent
                // opens what it now shows.
                connect(row, &QAbstractButton::clicked, m_model, [this, row] { m_model->open(row->result()); });
            }
            m_listLayout->addWidget(row);
            row->show();
            m_rows.append(row);
        }
    }
    for (SearchResultRow *gone : std::as_const(old)) {
        // Deletion waits for the event loop, so the row is hidden now; otherwise it would stay
        // painted at its old place, outside the layout.
        gone->hide();
        gone->deleteLater();
    }
    // Takes up the height that is left, so that a short list stays at the top.
    m_listLayout->addStretch(1);
    const bool asks = m_model->offersAsk();
    m_askSection->setVisible(asks);
    if (asks)
        m_askButton->setText(tr("Ask about “%1”").arg(m_model->trimmedQuery()));
    // New results mark the selected row but leave the scroll where the user put it.
    updateSelection(false);
}

void MeetingSearchDialog::updateSelection(bool reveal)
{
    // The index can lie beyond the rows, as when the results have just shrunk. Then no row is
    // marked and there is nothing to scroll to.
    const int selected = m_model->selected();
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(i == selected);
    if (reveal && selected >= 0 && selected < m_rows.size()) {
        // Rows just added may not have been placed yet. Activating the layout settles their
        // positions, which ensureWidgetVisible reads.
        m_list->layout()->activate();
        m_scroll->ensureWidgetVisible(m_rows[selected], 0, 0);
    }
}

// Climbs from the given widget to the card and moves the card's inner shape into that widget's
// coordinates. Outside a card the path is empty.
QPainterPath MeetingSearchDialog::shapeIn(const QWidget *inside)
{
    const QWidget *card = inside;
    while (card && !qobject_cast<const MeetingSearchDialog *>(card))
        card = card->parentWidget();
    if (!card)
        return {};
    // For a widget whose top left is at (0, 100) in the card, the shape, which starts at (1, 1) in
    // the card, starts at (1, -99) in the widget. The radius shrinks by the border's 1 to 25, so
    // the curves stay parallel.
    const QPoint offset = card == inside ? QPoint() : inside->mapTo(card, QPoint());
    // Inside the 1-point border, which the fills leave showing.
    return QHShapeTokens::roundedRect(QRectF(card->rect()).adjusted(1, 1, -1, -1).translated(-offset), kRadius - 1);
}

void MeetingSearchDialog::paintEvent(QPaintEvent *)
{
    const auto look = QHDrawContext::of(this).appearance;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen of width 1 is centred on its path. Half a point in, the line fills exactly the
    // outermost point: at width 670 the path runs from 0.5 to 669.5 and the stroke from 0 to 670.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QHColor::border.resolve(look), 1));
    p.setBrush(QHColor::background.resolve(look));
    p.drawPath(QHShapeTokens::roundedRect(r, kRadius));
}

} // namespace qh

#include "moc_MeetingSearchDialog.cpp"
