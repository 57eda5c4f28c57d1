/*
 * Draws the list that files one meeting into folders, and the chip that opens it. What is shown
 * comes from the folder library: a click on a row goes through toggle to the folder actions, and
 * the check mark changes when the library emits changed and rebuild runs again. Typing in the
 * search field leads to the same rebuild, which reuses the rows whose folder is still listed.
 * Creating a folder closes the popover first and then hands the search text to the editor request.
 * makeFolderChip ties the chip's texts to the same library signal.
 */
#include "ui/meetings/folders/FolderPicker.h"

#include "meetings/library/MeetingFolderLibrary.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/controls/QHStateChange.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/folders/FolderGlyph.h"
#include "ui/meetings/folders/FolderPresentation.h"
#include "ui/meetings/folders/FolderViewKit.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qh {

namespace {

// The free functions and local classes here have no tr() of their own, so all texts share the one
// translation context "FolderPicker".
QString tx(const char *text) { return QCoreApplication::translate("FolderPicker", text); }

QString syncedText() { return tx("A calendar series syncs to this folder"); }

// Built on the first call and then shared, so the rows, the footer and the message label have the
// same font.
const QHTextStyle &pickerStyle()
{
    static const QHTextStyle style = folders::textStyle(15, 400);
    return style;
}

// The casts to FolderPickerRow hold because the factory registered in that class's constructor is
// what makes this interface.
class RowAccessible final : public QHButtonAccessible {
public:
    using QHButtonAccessible::QHButtonAccessible;
    QString text(QAccessible::Text t) const override
    {
        const auto *row = static_cast<FolderPickerRow *>(widget());
        if (t == QAccessible::Name)
            return row->folder().name;
        // The sync mark is drawn for the eye and explained on hover: the row says it.
        if (t == QAccessible::Description && row->isSynced())
            return syncedText();
        return QHButtonAccessible::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QHButtonAccessible::state();
        // The row is not a checkable button; its tick lives in m_checked and reaches a screen
        // reader as the selected state, which follow announces when it changes.
        s.selected = static_cast<FolderPickerRow *>(widget())->isFolderChecked();
        return s;
    }
};

// "Create New Folder": muted ink that darkens under the pointer.
// Not a kit control: the picker's footer row, muted ink across the popover's width.
class CreateFolderFooter final : public QAbstractButton {
public:
    explicit CreateFolderFooter(QWidget *parent) : QAbstractButton(parent), m_hover(new QHHoverTracker(this, QHHoverMotion::Instant))
    {
        setText(tx("Create New Folder"));
        setFixedHeight(36);
        QHPointerModifier::attach(this);
        // Tab reaches it after the folders: the kit's ring shows where the keyboard is.
        QHFocusRing::attach(this);
        connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = folders::lookOf(this);
        const bool hovered = m_hover->isHovered() && isEnabled();
        // Set before the fill, so a disabled footer fades as a whole, background included.
        painter.setOpacity(isEnabled() ? 1 : 0.5);
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 8),
                         (hovered ? QHColor::pickerHover : QHColor::background).resolve(look));
        const QColor ink = (hovered ? QHColor::foreground : QHColor::pickerMutedInk).resolve(look);
        QHIcon::Options options;
        options.size = 12;
        options.stroke = 2.25;
        // At the fixed height of 36 the 12 px plus sits at y = (36 - 12) / 2 = 12. The text starts
        // at 30, which is 10 of margin, 12 of icon and 8 of gap, and ends 10 before the right
        // edge.
        QHIcon::paint(painter, QRectF(10, (height() - 12) / 2.0, 12, 12), QHIconName::plus, ink, options);
        folders::paintLine(painter, QRectF(30, 0, width() - 40, height()), text(), pickerStyle(), ink);
        // The ring lies 1 px inside the fill, so its radius is 7 where the fill has 8 and the two
        // curves stay parallel.
        QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7));
    }

private:
    QHHoverTracker *m_hover;
};

// The sync mark of a folder that a calendar series files into, with its tooltip.
class SyncMark final : public QWidget {
public:
    explicit SyncMark(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(14, 14);
        TooltipModifier::attach(this, TooltipContent{syncedText(), {}}, TooltipDelay::immediate);
        // Its row says it to a reader, not a part of the row a reader never reaches.
        qhLeaveOutOfAccessibleTree(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QHIcon::Options options;
        options.size = 14;
        QHIcon::paint(painter, QRectF(rect()), QHIconName::refreshCw, QHColor::foregroundTertiary.resolve(folders::lookOf(this)),
                      options);
    }
};

} // namespace

// ---- FolderPickerRow ---------------------------------------------------------------------------

FolderPickerRow::FolderPickerRow(const MeetingFolder &folder, bool checked, bool synced, QWidget *parent)
    : QAbstractButton(parent), m_folder(folder), m_checked(checked), m_synced(synced),
      m_hover(new QHHoverTracker(this, QHHoverMotion::Instant))
{
    registerControlAccessible("qh::FolderPickerRow",
                              [](QObject *o) -> QAccessibleInterface * { return new RowAccessible(static_cast<QWidget *>(o)); });
    setText(folder.name);
    setFixedHeight(32);
    QHPointerModifier::attach(this);
    // Tab walks the folders: the kit's ring shows which one Space would tick.
    QHFocusRing::attach(this);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
    if (synced) {
        // The mark exists only in rows built as synced, which is why follow cannot switch it on or
        // off. Its x is provisional, since the row has no final width yet; paintEvent puts it at
        // the right edge.
        m_mark = new SyncMark(this);
        m_mark->move(0, 9);
    }
}

bool FolderPickerRow::follow(const MeetingFolder &folder, bool checked, bool synced)
{
    // Refused before any field is touched, so the caller can still find the row under its old
    // folder and throw it away.
    if (synced != m_synced)
        return false;
    m_folder = folder;
    setText(folder.name);
    if (checked != m_checked) {
        // Stored before the announcement, so that whoever asks for the state in response reads the
        // new value.
        m_checked = checked;
        qhTellSelectionChanged(this);
    }
    update();
    return true;
}

QSize FolderPickerRow::sizeHint() const { return {280, 32}; }

void FolderPickerRow::paintEvent(QPaintEvent *)
{
    // Follows the row's current width: at 280 the mark goes to x = 280 - 8 - 14 = 258.
    if (m_mark)
        m_mark->move(width() - 8 - 14, 9);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = folders::lookOf(this);
    const bool hovered = m_hover->isHovered() && isEnabled();
    // A null fill means an unchecked row without the pointer, which lets the card behind show
    // through.
    const QHColorValue *fill = m_checked ? (hovered ? &QHColor::backgroundSecondary : &QHColor::backgroundTertiary)
                                         : (hovered ? &QHColor::pickerHover : nullptr);
    if (fill)
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 6), fill->resolve(look));
    // Comes after the fill, so disabling a row fades its icons and text but not the background
    // that marks it as checked.
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    double x = 8;
    if (m_checked) {
        QHIcon::Options options;
        options.size = 14;
        options.stroke = 2.2;
        QHIcon::paint(painter, QRectF(x + 1, 9, 14, 14), QHIconName::check, QHColor::foreground.resolve(look), options);
    }
    // The check mark's column is skipped whether or not it was drawn, so glyphs start at x = 32
    // and names at x = 54 in ticked and unticked rows alike.
    x += 16 + 8;
    FolderGlyph::paint(painter, QRectF(x, 9, 14, 14), m_folder.appearance(), 14, std::nullopt, QHDrawContext::of(this));
    x += 14 + 8;
    // Room for the sync mark is taken only when there is one. In a row 280 wide the name gets 54
    // to 272, or 54 to 250 with the mark.
    const double right = width() - 8 - (m_synced ? 14 + 8 : 0);
    folders::paintLine(painter, QRectF(x, 0, right - x, height()), m_folder.name, pickerStyle(), QHColor::foreground.resolve(look));
    QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
}

// ---- FolderPicker ------------------------------------------------------------------------------

FolderPicker::FolderPicker(QUuid meetingID, FolderActionsEnvironment env, FolderEditorRequest requestEditor,
                           std::function<void()> onDone, QWidget *parent)
    : QWidget(parent), m_meetingID(meetingID), m_env(env), m_requestEditor(std::move(requestEditor)), m_onDone(std::move(onDone)),
      m_search(new QHTextField(tx("Search folders"), tx("Search folders"), this)), m_scroll(new QScrollArea(this)),
      m_list(new QWidget), m_listLayout(new QVBoxLayout(m_list)), m_create(new CreateFolderFooter(this))
{
    setAccessibleName(tx("Folders"));
    setFixedWidth(320);
    // The popover frame draws the lg shadow around this card's shape, outside its bounds.
    setProperty(QHPopoverPanelFrame::cardRadiusProperty, 10.0);
    m_search->setIcon(QHIconName::search);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *searchBox = new QVBoxLayout;
    searchBox->setContentsMargins(12, 12, 12, 10);
    searchBox->addWidget(m_search);
    layout->addLayout(searchBox);
    layout->addWidget(folders::makeDivider(this));
    m_listLayout->setContentsMargins(8, 6, 8, 8);
    m_listLayout->setSpacing(2);
    // The scroll area takes ownership of m_list, which was created without a parent. Its layout
    // was installed in the initialiser list, as Qt wants it in place before setWidget.
    m_scroll->setWidget(m_list);
    // Lets the list widen to the viewport, so that a row's fill and sync mark reach the right
    // edge.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // The design's thin bar over a long list, not the desktop's arrows beside it.
    QHScrollBar::attach(m_scroll);
    layout->addWidget(m_scroll);
    layout->addWidget(folders::makeDivider(this));
    auto *footer = new QVBoxLayout;
    footer->setContentsMargins(8, 6, 8, 8);
    footer->addWidget(m_create);
    layout->addLayout(footer);

    connect(m_search, &QHTextField::textChanged, this, [this] { rebuild(); });
    connect(m_create, &QAbstractButton::clicked, this, [this] { createFolder(); });
    // With this as the context object the connection ends with the picker, although the library
    // lives on.
    connect(&m_env.folders, &MeetingFolderLibrary::changed, this, [this] { rebuild(); });
    rebuild();
}

QString FolderPicker::query() const { return m_search->text(); }
void FolderPicker::setQuery(const QString &query) { m_search->setText(query); }

QList<FolderPickerRow *> FolderPicker::rows() const
{
    // In the list's order: a kept row may have been made before one now above it.
    QList<FolderPickerRow *> out;
    for (int i = 0; i < m_listLayout->count(); ++i)
        if (auto *row = qobject_cast<FolderPickerRow *>(m_listLayout->itemAt(i)->widget()))
            out << row;
    return out;
}

void FolderPicker::rebuild()
{
    // A row stays while its folder does: ticking one reloads the library, and the focus, the
    // hover and what a screen reader holds stay on the row just ticked.
    QHash<QUuid, FolderPickerRow *> old;
    // Gathered before the layout is emptied, because rows() reads the layout. Whatever is left in
    // this table at the end has no place in the new list.
    for (FolderPickerRow *row : rows())
        old.insert(row->folder().id, row);
    // Empties the layout but keeps the rows, which remain children of m_list. The message label
    // and the stretch are made afresh each time, so they are deleted here.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *w = item->widget(); w && !qobject_cast<FolderPickerRow *>(w))
            delete w;
        delete item;
    }
    const MeetingFolderLibrary &library = m_env.folders;
    const auto filtered = folders::filteredFolders(library.folders(), query());
    // An empty library is tested first: with no folders at all the search result is empty too, and
    // the message should not blame the search.
    m_message = library.folders().empty() ? tx("No folders yet.") : filtered.empty() ? tx("No folders match that name.") : QString();
    if (!m_message.isEmpty()) {
        auto *label = new QLabel(m_message, m_list);
        label->setTextFormat(Qt::PlainText);
        label->setFont(pickerStyle().font());
        label->setContentsMargins(8, 8, 8, 8);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QHColor::foregroundTertiary.resolve(folders::lookOf(this)));
        label->setPalette(palette);
        m_listLayout->addWidget(label);
        label->show();
    }
    // A meeting that is in no folder gives an empty list here, so all rows come out unticked.
    const QList<QUuid> checked = library.foldersByMeeting().value(m_meetingID);
    for (const MeetingFolder &folder : filtered) {
        const bool synced = !library.rules(folder.id).empty();
        FolderPickerRow *row = old.take(folder.id);
        // follow has already updated the row when it returns true. When it returns false the row
        // goes back into the table, and a new one with the right sync mark takes its place.
        if (row && !row->follow(folder, checked.contains(folder.id), synced)) {
            old.insert(folder.id, row); // goes below with the others
            row = nullptr;
        }
        if (!row) {
            row = new FolderPickerRow(folder, checked.contains(folder.id), synced, m_list);
            // The folder is read from the row at the time of the click, not captured, since follow
            // may have given the row a newer name or look by then.
            connect(row, &QAbstractButton::clicked, this, [this, row] { toggle(row->folder()); });
        }
        row->setEnabled(!library.isReadOnly());
        // Kept rows are added again as well, which puts them in the library's current order.
        m_listLayout->addWidget(row);
        // At once, not on the layout's later turn: a row not yet shown takes no room in the
        // height measured below (a picker rebuilt while on screen would be a thin strip).
        row->show();
    }
    for (FolderPickerRow *gone : std::as_const(old)) {
        // Possibly the row whose click led here: it goes once that is done.
        gone->hide();
        // Detaching takes the row out of m_list now, while deleteLater waits for the event loop to
        // get back control.
        gone->setParent(nullptr);
        gone->deleteLater();
    }
    // Takes up spare height below the rows so that they stay together at the top.
    m_listLayout->addStretch(1);
    m_create->setEnabled(!library.isReadOnly());
    // Hug a short list, scroll a long one.
    m_list->adjustSize();
    // Ten rows need 320 px without their gaps, so such a list stops at 300 and scrolls; three rows
    // get just the height they need.
    m_scroll->setFixedHeight(std::min(300, m_listLayout->sizeHint().height()));
    adjustSize();
}

// Takes the wanted state from the library, not from the row's tick: a meeting that is not in the
// folder is to be filed, one that is in it is to be removed. Nothing is redrawn here; that waits
// for the library's changed signal.
void FolderPicker::toggle(const MeetingFolder &folder)
{
    if (m_inFlight.contains(folder.id) || m_env.folders.isReadOnly())
        return;
    const bool isMember = !m_env.folders.foldersByMeeting().value(m_meetingID).contains(folder.id);
    // Marked before the coroutine starts, because a QCoro task runs at once up to its first
    // suspension and could otherwise clear the mark before it was set.
    m_inFlight.insert(folder.id);
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. The lambda object is gone after this statement, and the picker may be gone
    // by the time the change is done, hence the QPointer.
    [](QPointer<FolderPicker> self, MeetingFolderActions actions, QUuid meeting, MeetingFolder folder, bool isMember) -> QCoro::Task<void> {
        co_await actions.setMembership(meeting, folder, isMember);
        if (self)
            self->m_inFlight.remove(folder.id);
    }(this, MeetingFolderActions(m_env), m_meetingID, folder, isMember);
}

void FolderPicker::createFolder()
{
    if (m_env.folders.isReadOnly())
        return;
    // The mode and the request are copied to locals because no member may be read once m_onDone
    // has run. A search for "  Budget " opens the editor with "Budget" already filled in.
    const FolderEditorMode mode = FolderEditorMode::create(folders::trimmedSpacesAndTabs(query()), m_meetingID);
    const FolderEditorRequest request = m_requestEditor;
    if (m_onDone)
        m_onDone(); // may delete this picker
    if (request)
        request(mode);
}

void FolderPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Brings the rows up to date with the library and the current look each time the popover
    // appears.
    rebuild();
    if (!event->spontaneous()) // not its window coming back from minimised
        m_search->setFocused(true);
}

void FolderPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    folders::paintCard(painter, QRectF(rect()), 10, folders::lookOf(this));
}

// ---- the folder chip --------------------------------------------------------------------------

namespace {

// The name is shortened for the chip and the rest is counted: a meeting in three folders shows the
// first one and "+2". A meeting without folders leaves filed, icon and tint at their defaults.
QHChipFolder chipFolder(const MeetingFolderLibrary &library, const QUuid &meetingID)
{
    const auto list = library.folders(meetingID);
    QHChipFolder chip;
    if (list.empty()) {
        chip.name = library.folders().empty() ? tx("Create Folder") : tx("Add to Folder");
        return chip;
    }
    const FolderAppearance appearance = list.front().appearance();
    chip.filed = true;
    chip.icon = folderSymbol(appearance);
    chip.tint = FolderGlyph::tint(appearance, QHDynamicColor(QHColor::neutral600));
    chip.name = folders::shortenedName(list.front().name);
    if (list.size() > 1)
        chip.more = QStringLiteral("+%1").arg(list.size() - 1);
    return chip;
}

QString chipLabel(const MeetingFolderLibrary &library, const QUuid &meetingID)
{
    const auto list = library.folders(meetingID);
    // Heard as it reads: with no folder yet the chip shows "Create Folder", and so it is called.
    if (list.empty())
        return library.folders().empty() ? tx("Create Folder") : tx("Add to folder");
    QStringList names;
    for (const auto &f : list)
        names << f.name;
    // Uses the full names of all the folders, since a reader cannot see what the chip cuts off:
    // "Change folders (Design, Customers)".
    return tx("Change folders (%1)").arg(names.join(QStringLiteral(", ")));
}

} // namespace

QHChip *makeFolderChip(QUuid meetingID, FolderActionsEnvironment env, FolderEditorRequest requestEditor, QWidget *parent)
{
    auto *chip = new QHChip(QHChip::Role::folder, QString(), parent);
    QPointer<QHChip> self(chip);
    // Makes a new picker for each call. The chip is held by QPointer because the callback is
    // stored in the picker and may be called when the chip no longer exists.
    const auto picker = [self, meetingID, env, requestEditor](QWidget *parent) -> QWidget * {
        return new FolderPicker(meetingID, env, requestEditor, [self] {
            if (self)
                self->setPopoverShown(false);
        }, parent);
    };
    chip->setPopover(new QHPopoverAnchor(chip, QHPopoverAlignment::Leading, 320, picker));
    // The captured reference is to the library itself, not to the env parameter, so it stays valid
    // after this function returns.
    const auto refresh = [chip, meetingID, &library = env.folders] {
        chip->setFolder(chipFolder(library, meetingID));
        // Every change of any folder comes here: the chip's name is told only when it changes.
        if (const QString name = chipLabel(library, meetingID); chip->accessibleName() != name)
            chip->setAccessibleName(name);
    };
    QObject::connect(&env.folders, &MeetingFolderLibrary::changed, chip, refresh);
    // The chip was made with an empty text, so it is filled once here without waiting for a
    // change.
    refresh();
    return chip;
}

} // namespace qh

#include "moc_FolderPicker.cpp"
