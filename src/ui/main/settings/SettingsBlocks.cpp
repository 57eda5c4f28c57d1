/*
 * Builds the shared parts of a settings pane out of Qt widgets and layouts: cards, headed
 * sections, rows with a trailing control, switch rows, buttons and two dialogs. A section stacks
 * its heading, card and footnote, and rows are appended to the card's layout. A row keeps its
 * texts and its control column side by side, and changes to its detail go through one method that
 * decides what is visible. A switch row puts a switch in that column and passes on its flips,
 * except while its owner is setting the state. The dialog helpers fill in a dialog value; one
 * returns it and the other presents it.
 */
#include "ui/main/settings/SettingsBlocks.h"

#include "dictation/recovery/FileManagerReveal.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/controls/QHSwitch.h"
#include "ui/design/overlays/QHTabOrder.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {
// 15/600/20, 15/550/20, 15/400/20, 12/400/20 of Figtree.
const QHTextStyle &sectionTitleStyle() { return QHTextStyle::bodySemibold; }
const QHTextStyle &rowTitleStyle() { return QHTextStyle::bodyMedium; }
const QHTextStyle &detailStyle() { return QHTextStyle::body; }
const QHTextStyle &footnoteStyle() { return QHTextStyle::caption; }
} // namespace

double minimumControlWidth(SettingsControlWidth width)
{
    switch (width) {
    case SettingsControlWidth::standard: return 164;
    case SettingsControlWidth::wide: return 220;
    case SettingsControlWidth::fitting: return 0;
    }
    // Reached only by a value outside the three enumerators; it then sets no minimum, as fitting
    // does.
    return 0;
}

// --- SettingsCard ---

SettingsCard::SettingsCard(QWidget *parent) : QWidget(parent), m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(20, 20, 20, 20);
    m_rows->setSpacing(20);
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 12), QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

// --- SettingsSection ---

namespace {
// Reports no children, although the heading holds text widgets, so a reader meets one heading with
// one name instead of stopping again at the title and the subtitle.
class SettingsSectionHeadingAccessible final : public QAccessibleWidget {
public:
    explicit SettingsSectionHeadingAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};
} // namespace

SettingsSectionHeading::SettingsSectionHeading(QWidget *parent) : QWidget(parent)
{
    registerControlAccessible("qh::SettingsSectionHeading", [](QObject *o) -> QAccessibleInterface * {
        return new SettingsSectionHeadingAccessible(static_cast<QWidget *>(o));
    });
}

SettingsSection::SettingsSection(const QString &title, const std::optional<QString> &subtitle,
                                 const std::optional<QString> &footnote, QWidget *parent)
    : QWidget(parent), m_card(new SettingsCard)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // A subtitle that is present but empty still makes a heading. With neither part m_heading
    // stays null, and the card starts at the top because no second item calls for the 16 spacing.
    if (!title.isEmpty() || subtitle) {
        m_heading = new SettingsSectionHeading;
        auto *heading = new QVBoxLayout(m_heading);
        heading->setContentsMargins(0, 0, 0, 0);
        heading->setSpacing(4);
        // Collects just the parts that exist, so no stray comma is read: "Sound" with "Input
        // level" gives "Sound, Input level", and "Sound" alone gives "Sound".
        QStringList spoken;
        if (!title.isEmpty()) {
            auto *titleText = new ListText(title, sectionTitleStyle(), QHColor::foreground);
            heading->addWidget(titleText);
            spoken << title;
        }
        if (subtitle) {
            heading->addWidget(new ListText(*subtitle, detailStyle(), QHColor::neutral600));
            spoken << *subtitle;
        }
        // One heading element for assistive technology.
        m_heading->setAccessibleName(spoken.join(QStringLiteral(", ")));
        layout->addWidget(m_heading);
    }
    // A nested layout, because the footnote sits 8 under the card while the outer layout puts 16
    // between the heading and the card.
    auto *body = new QVBoxLayout;
    body->setSpacing(8);
    body->addWidget(m_card);
    if (footnote) {
        m_footnote = new ListText(*footnote, footnoteStyle(), QHColor::foregroundTertiary);
        body->addWidget(m_footnote);
    }
    layout->addLayout(body);
}

void SettingsSection::addRow(QWidget *row)
{
    m_card->rows()->addWidget(row);
}

QWidget *SettingsSection::addDivider()
{
    // Returned so that the caller can hide it together with its row. A box layout skips hidden
    // widgets along with their spacing, so no doubled gap is left behind.
    auto *divider = new QHDivider;
    m_card->rows()->addWidget(divider);
    return divider;
}

// --- SettingsRow ---

class SettingsRowIcon final : public QWidget {
public:
    explicit SettingsRowIcon(SettingsRow *row) : QWidget(row), m_row(row) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The icon belongs to the row and is read at each paint, so a change needs just an
        // update() of this widget.
        if (!m_row->m_icon)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHDrawContext context = QHDrawContext::of(this);
        QHIcon::paint(p, QRectF(rect()), *m_row->m_icon, m_row->m_iconColor->resolve(context.appearance),
                      QHIcon::Options{18, std::nullopt, false}, context.iconSize, context.iconStroke);
    }

private:
    SettingsRow *m_row;
};

SettingsRow::SettingsRow(const QString &title, const std::optional<QString> &detail, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_title(new ListText(title, rowTitleStyle(), QHColor::foreground))
    , m_detailText(new ListText(QString(), detailStyle(), QHColor::neutral600))
    , m_controlColumn(new QWidget)
    , m_controlLayout(new QHBoxLayout(m_controlColumn))
    , m_detail(detail)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_iconView = new SettingsRowIcon(this);
    // Hidden until setIcon() gives it an icon; while hidden it takes neither its 20 width nor the
    // 12 spacing, and the title starts at the row's edge.
    m_iconView->hide();
    // A drawn sign beside the title: the title says what the row is.
    qhLeaveOutOfAccessibleTree(m_iconView);
    m_layout->addWidget(m_iconView, 0, Qt::AlignVCenter);
    // The text column is centred beside a taller control, as the icon and the control are.
    auto *texts = new QWidget;
    m_texts = new QVBoxLayout(texts);
    m_texts->setContentsMargins(0, 0, 0, 0);
    m_texts->setSpacing(6);
    m_texts->addWidget(m_title);
    m_texts->addWidget(m_detailText);
    m_layout->addWidget(texts, 1, Qt::AlignVCenter);
    m_controlLayout->setContentsMargins(0, 0, 0, 0);
    m_controlLayout->setSpacing(0);
    // The stretch stays first and controls are added after it, which pushes them to the trailing
    // end: a control 100 wide in a 164 column has 64 free before it.
    m_controlLayout->addStretch(1);
    m_controlColumn->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_layout->addWidget(m_controlColumn, 0, Qt::AlignVCenter);
    setControlWidth(SettingsControlWidth::standard);
    setAccessibleName(title);
    updateDetail();
}

QString SettingsRow::title() const
{
    return m_title->text();
}

void SettingsRow::setTitle(const QString &title)
{
    m_title->setText(title);
    // Each rename is told to a reader; the pages set their titles again at each refresh.
    if (title != accessibleName())
        setAccessibleName(title);
}

void SettingsRow::setDetail(const std::optional<QString> &detail)
{
    m_detail = detail;
    updateDetail();
}

void SettingsRow::setDetailView(QWidget *view)
{
    if (m_detailView)
        m_detailView->deleteLater();
    // Held by a QPointer, so a view deleted elsewhere reads as null here and in updateDetail().
    m_detailView = view;
    if (view)
        m_texts->addWidget(view);
    updateDetail();
}

void SettingsRow::updateDetail()
{
    m_detailText->setText(m_detail.value_or(QString()));
    // Visibility follows presence, not length: an empty string still shows its line and keeps the
    // detail view hidden, while nullopt hides the line and lets the view show.
    m_detailText->setVisible(m_detail.has_value());
    if (m_detailView)
        m_detailView->setVisible(!m_detail.has_value());
}

void SettingsRow::setIcon(std::optional<QHIconName> icon, const QHColorValue &color)
{
    m_icon = icon;
    // Keeps the address, not a copy, so the colour passed in must outlive the row or be replaced
    // by a later call before it goes.
    m_iconColor = &color;
    m_iconView->setVisible(icon.has_value());
    m_iconView->update();
}

void SettingsRow::setControlWidth(SettingsControlWidth width)
{
    m_controlWidth = width;
    m_controlColumn->setMinimumWidth(int(minimumControlWidth(width)));
}

void SettingsRow::setTrailing(QWidget *control)
{
    QWidget *old = m_control;
    m_control = control;
    if (control) {
        m_controlLayout->addWidget(control, 0, Qt::AlignVCenter);
        // Shown at once, so that the keyboard on the old control can go to it before that goes.
        if (old && isVisible())
            control->show();
    }
    if (old) {
        // A control pressed from the keyboard leaves its successor the keyboard's focus ring.
        handFocusOver(old, control, handOverReason(QApplication::focusWidget()));
        // Hidden at once because deleteLater() waits for the event loop, and until then the old
        // control would take up room beside the new one. The deferred delete also lets a control
        // be replaced from a handler of its own signal.
        old->hide();
        old->deleteLater();
    }
}

// --- SettingsToggleRow ---

SettingsToggleRow::SettingsToggleRow(const QString &title, const std::optional<QString> &detail, QWidget *parent)
    : SettingsRow(title, detail, parent), m_switch(new QHSwitch(title))
{
    m_switch->setLabelHidden(true);
    setTrailing(m_switch);
    // toggled fires for changes made in code as well as by the user; m_updating tells them apart.
    // An unset onToggled is skipped.
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_updating && onToggled)
            onToggled(on);
    });
}

// Hides the base method, which is not virtual: a call through a SettingsRow pointer renames the
// row but not the switch.
void SettingsToggleRow::setTitle(const QString &title)
{
    SettingsRow::setTitle(title);
    // The switch is named by the title: a title given later names it too.
    m_switch->setText(title);
}

bool SettingsToggleRow::isOn() const
{
    return m_switch->isChecked();
}

void SettingsToggleRow::setOn(bool on)
{
    // setChecked() emits toggled before it returns, so the flag has to be set around the call.
    // Setting the state it already has emits nothing.
    m_updating = true;
    m_switch->setChecked(on);
    m_updating = false;
}

// --- SettingsButton ---

SettingsButton::SettingsButton(const QString &title, QHButtonStyle::Variant variant, double width, QWidget *parent)
    : QHButton(title, QHButtonStyle{variant, QHButtonStyle::Size::md, QHButtonStyle::Shape::rounded, false, true}, parent)
    , m_width(int(std::ceil(width)))
{
    // With a fixed policy the layout uses sizeHint() as the exact size, so that method alone
    // decides how wide the button is.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsButton::sizeHint() const
{
    const QSize label = QHButton::sizeHint();
    // With a width of 120, a title needing 90 gives 120 and one needing 150 gives 150.
    return {std::max(m_width, label.width()), label.height()};
}

QSize SettingsButton::minimumSizeHint() const
{
    // Equal to the preferred size, so a tight layout can't squeeze the button below its title.
    return sizeHint();
}

QHDialogCenter::Dialog settingsDialog(const QString &title, const QString &message, std::optional<double> width,
                                      QHDialogCenter::ViewBuilder content, bool done)
{
    QHDialogCenter::Dialog dialog;
    dialog.title = title;
    dialog.message = message;
    dialog.showsCloseButton = true;
    dialog.width = width;
    dialog.content = std::move(content);
    // Without done the action list stays empty, and the dialog has the close button alone.
    if (done) {
        QHDialogCenter::Action action;
        action.title = QCoreApplication::translate("SettingsDialog", "Done");
        action.role = QHDialogCenter::Action::Role::Primary;
        action.perform = [] {};
        dialog.actions = {action};
    }
    return dialog;
}

void revealOrShowPaths(FileManagerReveal *reveal, QHDialogCenter *dialogs, const QStringList &paths)
{
    // An empty list ends here without a dialog. A null reveal, or one that returns false, falls
    // through to the dialog below.
    if (paths.isEmpty() || (reveal && reveal->reveal(paths)))
        return;
    if (!dialogs)
        return;
    // One path per line; the same text is shown in the message and put on the clipboard.
    const QString where = paths.join(QLatin1Char('\n'));
    QHDialogCenter::Dialog dialog;
    dialog.title = QCoreApplication::translate("SettingsBlocks", "No File Manager");
    dialog.message = QCoreApplication::translate("SettingsBlocks", "Nothing on this desktop can show files. They are here:\n%1")
                         .arg(where);
    QHDialogCenter::Action copy;
    copy.title = QCoreApplication::translate("SettingsBlocks", "Copy Path");
    copy.role = QHDialogCenter::Action::Role::Secondary;
    // Captures the text by value, since the button is pressed after this function has returned.
    copy.perform = [where] {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(where);
    };
    QHDialogCenter::Action done;
    done.title = QCoreApplication::translate("SettingsBlocks", "OK");
    done.role = QHDialogCenter::Action::Role::Primary;
    done.perform = [] {};
    dialog.actions = {copy, done};
    dialogs->present(std::move(dialog));
}

} // namespace qh

#include "moc_SettingsBlocks.cpp"
