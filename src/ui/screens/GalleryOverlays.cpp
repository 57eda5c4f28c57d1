// The gallery's overlays and messages: dialogs through the dialog centre, a menu with its
// submenu open, the open dropdown, toasts, tooltips, banners and the confetti's still frame.

#include "ui/screens/GalleryScreens.h"

#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHMenuSelect.h"
#include "ui/design/overlays/QHEffectsCenter.h"
#include "ui/design/overlays/QHMenuPanel.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHBanner.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/controls/QHTextArea.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/design/overlays/TooltipPresenter.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QVBoxLayout>

namespace qh::gallery {

namespace {

// A stand-in window content behind the overlays: a page title, a few lines of text and a
// toolbar, so that the scrim and the panels have something to lie over.
class Backdrop : public QWidget {
public:
    // The title is kept as a member because the text is painted, not shown by a child widget. No
    // parent is set, so whoever receives the widget from a screen function takes it over.
    explicit Backdrop(QString title)
        : m_title(std::move(title))
    {
    }

protected:
    // Everything here is painted at fixed coordinates, with only the widths and heights taken from
    // the widget. There is no layout, which is why controls laid over it, such as the dropdown and
    // the confetti button, are moved and sized by hand. Colours are resolved on each paint, so
    // they follow the widget's current appearance.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QHAppearance look = QHDrawContext::of(this).appearance;
        painter.fillRect(rect(), QHColor::background.resolve(look));
        // The sidebar covers x 0 to 219 and the border is the single column at 220. The title and
        // the rows start at 252.
        painter.fillRect(QRect(0, 0, 220, height()), QHColor::sidePanel.resolve(look));
        painter.fillRect(QRect(220, 0, 1, height()), QHColor::border.resolve(look));
        const QColor ink = QHColor::foreground.resolve(look);
        const QColor muted = QHColor::foregroundTertiary.resolve(look);
        const QStringList sidebar{QStringLiteral("Home"), QStringLiteral("Meetings"), QStringLiteral("Scratchpad"),
                                  QStringLiteral("Dictionary"), QStringLiteral("Settings")};
        // Entries stand 36 apart, at y 64, 100, 136, 172 and 208. Index 1, Meetings, is drawn in
        // the stronger ink whatever title the page has.
        for (int i = 0; i < sidebar.size(); ++i)
            QHTextLayout(sidebar[i], QHTextStyle::bodyMedium).draw(painter, QPointF(24, 64 + i * 36), 0, i == 1 ? ink : muted);
        QHTextLayout(m_title, QHTextStyle::pageTitle).draw(painter, QPointF(252, 56), 0, ink);
        const QStringList lines{QStringLiteral("Weekly design review · 10 March 2026, 09:41 · 42 minutes"),
                                QStringLiteral("Roadmap planning · 9 March 2026, 14:00 · 58 minutes"),
                                QStringLiteral("Customer interview · 6 March 2026, 11:30 · 31 minutes"),
                                QStringLiteral("Team sync · 5 March 2026, 10:00 · 15 minutes")};
        for (int i = 0; i < lines.size(); ++i) {
            // Rows are 48 high and start every 56, which leaves gaps of 8: their tops are at 112,
            // 168, 224 and 280. The 284 is the left edge of 252 plus a right margin of 32, so a
            // widget 880 wide gets rows of 596 that end at 848.
            const QRectF row(252, 112 + i * 56, width() - 284, 48);
            QPainterPath shape;
            shape.addRoundedRect(row, 10, 10);
            painter.fillPath(shape, QHColor::backgroundTertiary.resolve(look));
            QHTextLayout(lines[i], QHTextStyle::body).draw(painter, row.topLeft() + QPointF(16, 14), 0, ink);
        }
    }

private:
    QString m_title;
};

// The window content with its overlay host on the screen's fixed clock.
struct HostedBackdrop {
    // This is the widget a screen function returns for its picture.
    Backdrop *content;
    // Used by the screen functions to reach the dialogs, popovers and effects. They neither return
    // it nor delete it.
    QHOverlayHost *host;
};

// The content has to exist first, because the host is constructed on it. Controls that a screen
// adds to the content afterwards are newer than the host's layers, so those screens raise the
// layer they need.
HostedBackdrop hostedBackdrop(ScreenContext &context, const QString &title)
{
    auto *content = new Backdrop(title);
    auto *host = new QHOverlayHost(content, context.clock());
    return {content, host};
}

// Builds one dialog button. The callback is set to a lambda that does nothing, so there is
// something to call when the button is pressed, yet pressing it changes no data.
QHDialogCenter::Action action(const QString &title, QHDialogCenter::Action::Role role)
{
    QHDialogCenter::Action a;
    a.title = title;
    a.role = role;
    a.perform = [] {};
    return a;
}

// The hero dialog's art: the product's mark on a soft wash.
class HeroArt : public QWidget {
public:
    using QWidget::QWidget;
    // Only a preferred size: painting works from the real width and height, so the art also fills
    // a wider or taller box.
    QSize sizeHint() const override { return {480, 200}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = QHDrawContext::of(this).appearance;
        // The gradient runs from corner to corner of the current rectangle, so it stretches with
        // the widget and both end colours stay visible at any size.
        QLinearGradient wash(rect().topLeft(), rect().bottomRight());
        wash.setColorAt(0, QHColor::focusGlow.resolve(look));
        wash.setColorAt(1, QHColor::backgroundSecondary.resolve(look));
        painter.fillRect(rect(), wash);
        // Subtracting half of 80 from the middle centres the badge. At 480 by 200 its top left
        // corner is at 200, 60.
        const QRectF badge(width() / 2.0 - 40, height() / 2.0 - 40, 80, 80);
        QPainterPath circle;
        circle.addEllipse(badge);
        painter.fillPath(circle, QHColor::card.resolve(look));
        // An inset of 20 on each side of the 80 badge leaves a square of 40 for the icon, the same
        // figure as the 40.0 passed at the end. Change the two together.
        QHIcon::paint(painter, badge.adjusted(20, 20, -20, -20), QHIconName::audioLines, QHColor::iconInk.resolve(look), {40.0, 1.5, false});
    }
};

// A form dialog's own view: a card with two fields and its buttons.
class FormCard : public QWidget {
public:
    // The card keeps no pointer to the centre; it only connects its buttons to it. The width is
    // fixed and the height comes from the layout.
    explicit FormCard(QHDialogCenter *center, QWidget *parent)
        : QWidget(parent)
    {
        setFixedWidth(440);
        auto *layout = new QVBoxLayout(this);
        // With 24 on each side, the fixed width of 440 leaves 392 for the fields.
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(16);
        layout->addWidget(new QHTextField(QStringLiteral("Name"), QStringLiteral("Folder name")));
        auto *area = new QHTextArea(QStringLiteral("Description"), QStringLiteral("What goes in this folder"), 3, 200);
        area->setText(QStringLiteral("Interviews with customers, one note per call."));
        layout->addWidget(area);
        auto *buttons = new QHBoxLayout;
        // The stretch comes before the buttons, so it takes the spare width and pushes them to the
        // right.
        buttons->addStretch(1);
        auto *cancel = new QHButton(QStringLiteral("Cancel"), {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::md});
        auto *create = new QHButton(QStringLiteral("Create folder"), {QHButtonStyle::Variant::primary, QHButtonStyle::Size::md});
        // Both buttons do the same thing, dismiss the dialog: no folder is created and the text in
        // the fields is not read.
        connect(cancel, &QAbstractButton::clicked, center, &QHDialogCenter::dismiss);
        connect(create, &QAbstractButton::clicked, center, &QHDialogCenter::dismiss);
        buttons->addWidget(cancel);
        buttons->addWidget(create);
        layout->addLayout(buttons);
        m_title = QStringLiteral("New folder");
        // The title is painted by paintEvent, so the layout knows nothing of it. This space goes
        // in at index 0, ahead of the Name field although it is added last, and moves the content
        // down to 24 + 28 = 52. Without it the field would start at 24 and cover the title drawn
        // at y 20.
        layout->insertSpacing(0, 28);
    }

protected:
    // The order matters: the fill first, then the border over its edge, then the title on top. The
    // corners outside the rounded shape are left unpainted. The fields and buttons are child
    // widgets and paint themselves above all this.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, QHColor::card.resolve(look));
        painter.setPen(QPen(QHColor::border.resolve(look), 1));
        painter.drawPath(shape);
        QHTextLayout(m_title, QHTextStyle::dialogTitle).draw(painter, QPointF(24, 20), 0, QHColor::foreground.resolve(look));
    }

private:
    QString m_title;
};

// Gives six items: four folders, a divider and the action for a new folder. The callbacks do
// nothing, so choosing a row has no effect outside the menu.
QList<QHMenuItem> folderChoices()
{
    QList<QHMenuItem> items;
    const QStringList folders{QStringLiteral("Customers"), QStringLiteral("Design"), QStringLiteral("Hiring"), QStringLiteral("Planning")};
    // Each id is the prefix plus the folder's name, such as folder.Hiring, which menuWithSubmenu
    // looks up to point at that row. Renaming a folder here changes its id too. The flag before
    // the callback is true for Design alone.
    for (const QString &folder : folders)
        items.append({QHMenuItem::Choice{QStringLiteral("folder.") + folder, folder, QStringLiteral("lucide:folder"), folder == QLatin1String("Design"), [] {}}});
    items.append({QHMenuItem::Divider{QStringLiteral("folders")}});
    items.append({QHMenuItem::Action{QStringLiteral("folder.new"), QStringLiteral("New folder…"), QStringLiteral("lucide:folder-plus"), {}, {}, false, true, [] {}}});
    return items;
}

// The id "move" on the submenu row is the one menuWithSubmenu searches for, so the two must stay
// in step. The rows of the submenu are built along with the parent menu and stored inside its
// item.
QList<QHMenuItem> meetingMenu()
{
    using A = QHMenuItem::Action;
    // The two flags before each action's callback are false and true for the ordinary rows. Export
    // has both false and Delete has both true, so the one menu shows three kinds of row.
    return {
        {QHMenuItem::Header{QStringLiteral("Weekly design review")}},
        {A{QStringLiteral("open"), QStringLiteral("Open in new window"), QStringLiteral("lucide:external-link"), {}, {}, false, true, [] {}}},
        {A{QStringLiteral("copy"), QStringLiteral("Copy summary"), QStringLiteral("lucide:copy"), {}, {}, false, true, [] {}}},
        {A{QStringLiteral("rename"), QStringLiteral("Rename"), QStringLiteral("lucide:pencil"), {}, {}, false, true, [] {}}},
        {QHMenuItem::Submenu{QStringLiteral("move"), QStringLiteral("Move to folder"), QStringLiteral("lucide:folder"), true, folderChoices()}},
        {A{QStringLiteral("export"), QStringLiteral("Export"), QStringLiteral("lucide:download"), {}, {}, false, false, [] {}}},
        {QHMenuItem::Divider{QStringLiteral("end")}},
        {A{QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("lucide:trash"), {}, {}, true, true, [] {}}},
    };
}

// Finds the panel on screen that belongs to a presentation's id. The result is null both when no
// such panel is there and when its content is something other than a menu, so callers need only
// one check.
QHMenuPanel *shownMenuPanel(QHOverlayHost *host, const QUuid &id)
{
    QHPopoverPanelFrame *frame = host->popoverLayer()->panel(id);
    return frame ? qobject_cast<QHMenuPanel *>(frame->content()) : nullptr;
}

// Returns the position of the first item with this id, counting headers and dividers too, since
// they are items of the same list. The index is what rowRect expects.
int rowIndex(const QHMenuPanel *panel, const QString &id)
{
    for (int i = 0; i < panel->items().size(); ++i) {
        if (panel->items().at(i).id() == id)
            return i;
    }
    // No item has the id. Callers must test for this before asking for the row's rectangle.
    return -1;
}

} // namespace

// The dialog is presented while the screen is being built, before the widget is returned. No input
// is needed to open it, so nothing is deferred with afterShown here.
QWidget *standardDialog(ScreenContext &context)
{
    auto [content, host] = hostedBackdrop(context, QStringLiteral("Meetings"));
    QHDialogCenter::Dialog dialog;
    dialog.title = QStringLiteral("Delete this meeting?");
    dialog.message = QStringLiteral("The notes, the transcript and the recording of “Weekly design review” will be deleted. "
                                    "This can’t be undone.");
    // The roles, not the titles, tell the dialog centre which button cancels and which one
    // destroys.
    dialog.actions = {action(QStringLiteral("Cancel"), QHDialogCenter::Action::Role::Cancel),
                      action(QStringLiteral("Delete meeting"), QHDialogCenter::Action::Role::Destructive)};
    dialog.showsCloseButton = true;
    host->dialogs()->present(dialog);
    return content;
}

QWidget *heroDialog(ScreenContext &context)
{
    auto [content, host] = hostedBackdrop(context, QStringLiteral("Meetings"));
    QHDialogCenter::Dialog dialog;
    dialog.title = QStringLiteral("Notes for every meeting");
    dialog.message = QStringLiteral("Quillhaven listens along, writes the transcript on this computer and sums it up when the "
                                    "meeting ends.");
    dialog.actions = {action(QStringLiteral("Not now"), QHDialogCenter::Action::Role::Secondary),
                      action(QStringLiteral("Set up meetings"), QHDialogCenter::Action::Role::Primary)};
    // The style carries a function that makes the art, not a finished widget. The caller passes in
    // the parent, so HeroArt is created straight inside the dialog.
    dialog.style = QHDialogCenter::HeroStyle{[](QWidget *parent) { return new HeroArt(parent); }};
    host->dialogs()->present(dialog);
    return content;
}

QWidget *formDialog(ScreenContext &context)
{
    auto [content, host] = hostedBackdrop(context, QStringLiteral("Meetings"));
    // Taken out of the host into a plain variable because the lambdas below capture it, and before
    // C++20 a lambda cannot capture a structured binding.
    QHDialogCenter *center = host->dialogs();
    QHDialogCenter::Dialog dialog;
    dialog.title = QStringLiteral("New folder");
    // The first function builds the card, the second dismisses the centre. Both hold the bare
    // pointer to the centre, so it has to live as long as the dialog's style does. FormCard paints
    // its own "New folder" title, so a change of wording has to be made there as well.
    dialog.style = QHDialogCenter::FormStyle{[center](QWidget *parent) { return new FormCard(center, parent); },
                                             [center] { center->dismiss(); }};
    center->present(dialog);
    return content;
}

QWidget *menuWithSubmenu(ScreenContext &context)
{
    auto [content, host] = hostedBackdrop(context, QStringLiteral("Meetings"));
    QHMenuPresentation menu;
    // The id is chosen here because it is the only link between this presentation and its panel:
    // the callback below uses it to find the menu once the screen is shown.
    menu.id = QUuid::createUuid();
    menu.point = QPointF(420, 140);
    menu.items = meetingMenu();
    host->popovers()->presentMenu(menu);
    // Opens the submenu the way a person does, by clicking its row, then points at a choice in it.
    context.afterShown([&context, host = host, id = menu.id] {
        QHMenuPanel *root = shownMenuPanel(host, id);
        // A missing panel and a missing row both end as -1, so the single check below covers the
        // two cases and root is not null after it.
        const int row = root ? rowIndex(root, QStringLiteral("move")) : -1;
        if (row < 0) {
            // Reports the failure to the context and stops, so that a picture without its menu
            // does not pass unnoticed and the null panel is not used.
            context.fail(QStringLiteral("the menu panel did not show"));
            return;
        }
        // The centre is in the panel's own coordinates, which is what the QTest mouse functions
        // expect for a position on that widget.
        const QPoint rowCentre = root->rowRect(row).center().toPoint();
        // The pointer is moved onto the row before the click, so the panel gets the move first, as
        // it would from a real mouse.
        QTest::mouseMove(root, rowCentre);
        QTest::mouseClick(root, Qt::LeftButton, {}, rowCentre);
        // The submenu is a presentation of its own with its own id, so its panel is found by the
        // same helper as the root's. Either lookup can come back empty, and both cases lead to the
        // failure below.
        const QHPopoverPresentation *sub = host->popovers()->submenu(1);
        QHMenuPanel *subPanel = sub ? shownMenuPanel(host, sub->id) : nullptr;
        if (!subPanel) {
            context.fail(QStringLiteral("the submenu did not open"));
            return;
        }
        // Handles the events left pending by the click before the submenu's row rectangle is read
        // and the pointer is moved there.
        QCoreApplication::processEvents();
        const int choice = rowIndex(subPanel, QStringLiteral("folder.Hiring"));
        // The pointer only rests on the row. A click would choose the folder, and the picture is
        // meant to show the submenu still open.
        QTest::mouseMove(subPanel, subPanel->rowRect(choice).center().toPoint());
    });
    return content;
}

// A menu longer than its maximum height (the settings' "Add App…" list): its rows scroll and
// the indicator at its right edge shows where they stand.
QWidget *scrollingMenu(ScreenContext &context)
{
    auto [content, host] = hostedBackdrop(context, QStringLiteral("Settings"));
    // The header and the sixteen applications make seventeen rows. The length is the point of this
    // screen: with only a few rows there would be nothing to scroll.
    QList<QHMenuItem> items{{QHMenuItem::Header{QStringLiteral("Applications")}}};
    const QStringList apps{QStringLiteral("Calculator"), QStringLiteral("Calendar"), QStringLiteral("Characters"),
                           QStringLiteral("Clocks"), QStringLiteral("Contacts"), QStringLiteral("Disks"),
                           QStringLiteral("Document Viewer"), QStringLiteral("Files"), QStringLiteral("Fonts"),
                           QStringLiteral("Image Viewer"), QStringLiteral("Maps"), QStringLiteral("Music"),
                           QStringLiteral("Settings"), QStringLiteral("Terminal"), QStringLiteral("Text Editor"),
                           QStringLiteral("Weather")};
    for (const QString &app : apps)
        items.append({QHMenuItem::Action{QStringLiteral("app.") + app, app, std::nullopt, {}, {},
                                         false, true, [] {}}});
    QHPopoverPresentation menu;
    menu.id = QUuid::createUuid();
    // A rectangle without size stands for a single point, which goes with the point placement set
    // on the next line.
    menu.anchor = QRectF(QPointF(420, 96), QSizeF(0, 0));
    menu.placement = QHPopoverPlacementMode::point();
    menu.width = 260;
    menu.menu = QHPopoverPresentation::Menu{items, 0, false, 320.0};
    // The presentation is moved into the call, so menu must not be read after this line.
    host->popovers()->present(std::move(menu));
    return content;
}

QWidget *openDropdown(ScreenContext &context)
{
    auto [content, host] = hostedBackdrop(context, QStringLiteral("Settings"));
    // The content is passed last as the parent, so the position set below is in the content's
    // coordinates.
    auto *select = new QHMenuSelect(QStringLiteral("Language"),
                                    {{QStringLiteral("auto"), QStringLiteral("Detect automatically"), QHIconName::languages},
                                     {QStringLiteral("en"), QStringLiteral("English"), {}},
                                     {QStringLiteral("de"), QStringLiteral("German"), {}},
                                     {QStringLiteral("fr"), QStringLiteral("French"), {}},
                                     {QStringLiteral("es"), QStringLiteral("Spanish"), {}},
                                     {QStringLiteral("ja"), QStringLiteral("Japanese"), {}}},
                                    240.0, std::nullopt, QHPopoverAlignment::Leading, content);
    // The value is an id from the list above, not a visible label: "en" selects English.
    select->setSelection(QStringLiteral("en"));
    // The same corner as the backdrop's first row, so the dropdown lies over it. No layout manages
    // the backdrop's children, so the size has to be set by hand as well.
    select->move(252, 112);
    select->resize(select->sizeHint());
    // The dropdown was added to the content after the host was made, and Qt stacks newer children
    // above older ones. Raising the popover layer keeps the open menu from being covered.
    host->popoverLayer()->raise();
    context.afterShown([&context, select] {
        QTest::mouseMove(select, select->rect().center());
        QTest::mouseClick(select, Qt::LeftButton, {}, select->rect().center());
        // Checked directly after the click, with no waiting: the dropdown has to count as open by
        // the time the click returns.
        if (!select->isOpen())
            context.fail(QStringLiteral("the dropdown did not open on a click"));
    });
    return content;
}

QWidget *toasts(ScreenContext &context)
{
    // One window content per toast: a window shows one toast at a time.
    auto *page = new Page(QStringLiteral("Toasts"));
    auto *grid = new QGridLayout(page->body());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(16);
    using Kind = ToastCenter::Toast::Kind;
    const struct {
        Kind kind;
        QString message;
        bool undo;
    } samples[] = {
        {Kind::success, QStringLiteral("Copied to clipboard"), false},
        {Kind::info, QStringLiteral("Meeting moved to “Design”"), true},
        {Kind::error, QStringLiteral("Couldn’t export the notes. The folder is read-only."), false},
        {Kind::progress, QStringLiteral("Exporting 3 meetings…"), false},
    };
    int i = 0;
    for (const auto &sample : samples) {
        auto *panel = new QHCard(QHCard::Style::tertiary, 0, 12);
        panel->setMinimumSize(420, 150);
        // Each panel gets a centre and a host of its own, which lets four toasts be seen together.
        auto *center = new ToastCenter(context.clock(), panel);
        new ToastHost(center, panel, context.clock());
        ToastCenter::Toast toast;
        toast.kind = sample.kind;
        toast.message = sample.message;
        // Only the sample with undo set, the moved meeting, gets the button; the others leave the
        // field at its default.
        if (sample.undo)
            toast.undo = ToastCenter::UndoAction{QStringLiteral("Undo"), [] {}, true};
        // The eight seconds are counted on the context's clock, not on real time, so a slow run
        // does not make the toast vanish before the picture is taken.
        center->show(toast, std::chrono::seconds(8));
        // Fills the grid two to a row: samples 0 to 3 land at (0,0), (0,1), (1,0) and (1,1).
        grid->addWidget(panel, i / 2, i % 2);
        ++i;
    }
    return page;
}

QWidget *tooltips(ScreenContext &)
{
    // The bubbles stand where the tooltip window would put them against their controls.
    auto *page = new Page(QStringLiteral("Tooltips"));
    const struct {
        QHIconName icon;
        TooltipContent content;
        TooltipStyle style;
        QPoint anchor;
    } samples[] = {
        {QHIconName::panelLeft, {QStringLiteral("Hide sidebar"), std::nullopt}, TooltipStyle::header, {80, 96}},
        {QHIconName::copy, {QStringLiteral("Copy"), std::nullopt}, TooltipStyle::standard, {80, 280}},
        {QHIconName::search, {QStringLiteral("Search"), QStringLiteral("Ctrl+F")}, TooltipStyle::standard, {240, 280}},
        {QHIconName::info,
         {QStringLiteral("Quillhaven keeps recordings on this computer for 14 days, then deletes them. Transcripts stay."),
          std::nullopt},
         TooltipStyle::standard,
         {600, 280}},
    };
    // The area the bubbles are placed within. The page is not shown yet, so its size is written
    // out here. The last control starts at x 600, which leaves 280 to the right edge for the
    // longest text.
    const QRect window(0, 0, 880, 360);
    for (const auto &sample : samples) {
        QHIconButtonStyle style;
        style.variant = QHIconButtonStyle::Variant::toolbar;
        // The controls are children of the page itself, not of its body, so that the anchors, the
        // window rectangle and the bubbles share one coordinate system.
        auto *anchor = new QHIconButton(sample.icon, sample.content.text, style, page);
        // Must come before the bubble is placed, because panelOrigin reads this geometry.
        anchor->setGeometry(QRect(sample.anchor, anchor->sizeHint()));
        auto *bubble = new TooltipBubble(sample.content, sample.style, page);
        // The size is needed first: it goes into the calculation of the origin and then into the
        // geometry itself.
        const QSize size = bubble->sizeHint();
        bubble->setGeometry(QRect(TooltipPresenter::panelOrigin(anchor->geometry(), window, std::nullopt, size, sample.style), size));
    }
    return page;
}

QWidget *banners(ScreenContext &)
{
    auto *page = new Page(QStringLiteral("Banners"));
    auto *column = new QVBoxLayout(page->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Makes a row of banner buttons in the order of the titles. The margins are zero so that the
    // banner alone decides the space around them. The box has no parent until the banner takes it.
    const auto buttons = [](const QStringList &titles) {
        auto *box = new QWidget;
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (const QString &title : titles)
            row->addWidget(new QHBannerButton(title));
        return box;
    };
    // The four banners differ in which parts they have: icon, detail and one button here; then no
    // detail but two buttons; then a long text without buttons; last, only the text.
    column->addWidget(new QHBanner(QHBannerTone::attention, QHIconName::triangleAlert,
                                   QStringLiteral("Quillhaven can’t paste into other applications yet."),
                                   QStringLiteral("Allow keyboard input in the desktop’s accessibility settings."),
                                   buttons({QStringLiteral("Open settings")})));
    column->addWidget(new QHBanner(QHBannerTone::error, QHIconName::circleAlert,
                                   QStringLiteral("The last recording couldn’t be transcribed."), std::nullopt,
                                   buttons({QStringLiteral("Try again"), QStringLiteral("Delete")})));
    column->addWidget(new QHBanner(QHBannerTone::neutral, QHIconName::info,
                                   QStringLiteral("Meetings are transcribed on this computer. Long meetings can take a few "
                                                  "minutes after they end, and the notes appear here as soon as they are ready."),
                                   QStringLiteral("Nothing leaves this computer unless you turn on AI enhancement.")));
    column->addWidget(new QHBanner(QHBannerTone::neutral, std::nullopt, QStringLiteral("A banner without an icon or a detail line.")));
    // Takes up the height left over, so the banners stay at the top and are not stretched.
    column->addStretch(1);
    return page;
}

QWidget *confetti(ScreenContext &context)
{
    auto [content, host] = hostedBackdrop(context, QStringLiteral("Home"));
    auto *button = new QHButton(QStringLiteral("Finish setup"), {QHButtonStyle::Variant::primary, QHButtonStyle::Size::lg}, content);
    // The button has no layout to place it. Position and size must both be set before the burst
    // below reads its geometry.
    button->move(520, 380);
    button->resize(button->sizeHint());
    // The button is newer than the host's layers and would otherwise lie above them; this brings
    // the effects layer to the front so the confetti falls over it.
    host->effectsLayer()->raise();
    // Going through QRectF gives the true centre: a button 160 by 40 at 520, 380 yields 600, 400,
    // while QRect's own centre would round to 599, 399.
    host->effects()->burst(QRectF(button->geometry()).center(), 7);
    return content;
}

} // namespace qh::gallery
