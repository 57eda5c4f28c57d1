/*
 * Builds a modal card whose fields, filled once by loadInitialValues(), hold the user's edits
 * until save() copies them into a coroutine that writes through the folder store. refresh()
 * derives the title, the button states and the presence of Delete from the library's folder, the
 * name text and m_isSaving, and is called after a change to one of these. The card may be deleted
 * inside the close callback or while a save is awaited, so code after either point works on copies
 * or tests a QPointer first.
 */
#include "ui/meetings/folders/FolderEditor.h"

#include "core/Graphemes.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHTextArea.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/overlays/QHModalDialogAccessible.h"
#include "ui/design/overlays/QHPopupCard.h"
#include "ui/meetings/folders/FolderAppearancePicker.h"
#include "ui/meetings/folders/FolderPresentation.h"
#include "ui/meetings/folders/FolderViewKit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace qh {

namespace {

// Looked up at the time of the call: labels set in the constructor keep the language they were
// made in, while the title and the confirm button are asked for again at each refresh().
QString tx(const char *text) { return QCoreApplication::translate("FolderEditor", text); }

// Built at the first call and kept for the process, so the returned reference stays valid;
// labelStyle() and errorStyle() work the same way.
const QHTextStyle &titleStyle()
{
    static const QHTextStyle style = folders::textStyle(20, 600, 28);
    return style;
}

const QHTextStyle &labelStyle()
{
    static const QHTextStyle style = folders::textStyle(15, 550);
    return style;
}

const QHTextStyle &errorStyle()
{
    static const QHTextStyle style = folders::textStyle(15, 400);
    return style;
}

// The description box: four lines in a box 102 high, text 10 in and 8 down, drawn darker than
// the kit's area, its border switching at once on focus and hover.
QHTextAreaStyle descriptionStyle()
{
    QHTextAreaStyle style;
    style.paddingX = 10;
    style.paddingY = 8;
    style.height = 102;
    style.textColor = &QHColor::neutral800;
    style.easesBorder = false;
    return style;
}

// A label in its style's line box (20 points for the 15-point styles here), in the foreground.
ListText *label(const QString &text, const QHTextStyle &style, QWidget *parent)
{
    return new ListText(text, style, QHColor::foreground, parent);
}

} // namespace

FolderEditor::FolderEditor(FolderEditorMode mode, FolderActionsEnvironment env, std::function<void()> onClose,
                           QWidget *parent)
    : QWidget(parent)
    , m_mode(std::move(mode))
    , m_env(env)
    , m_onClose(std::move(onClose))
    , m_title(new ListText(QString(), titleStyle(), QHColor::foreground, this))
    , m_name(new QHTextField(tx("Name"), tx("Folder name"), this))
    , m_details(new QHTextArea(tx("Description"), tx("What goes in this folder"), 4, std::nullopt, descriptionStyle(), this))
    , m_appearanceButton(new FolderAppearanceButton({}, false, 36, 20, this))
    , m_errorLabel(new ListText({}, errorStyle(), QHColor::destructiveText, this))
    , m_delete(
          new QHButton(tx("Delete"), QHButtonStyle{QHButtonStyle::Variant::outline, QHButtonStyle::Size::sm}, this))
    , m_cancel(
          new QHButton(tx("Cancel"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm}, this))
    , m_confirm(new QHButton(QString(), QHButtonStyle{QHButtonStyle::Variant::primary, QHButtonStyle::Size::sm}, this))
{
    // A reader meets the card as a modal dialog holding its fields and buttons, and keeps to it
    // while it is up.
    static const bool registered = [] {
        // Runs once per process however many cards are made. The string has to spell the class
        // with its namespace, as Qt's meta-object does.
        registerControlAccessible("qh::FolderEditor", [](QObject *object) -> QAccessibleInterface * {
            return new QHModalDialogAccessible(static_cast<QWidget *>(object));
        });
        return true;
    }();
    Q_UNUSED(registered);
    setAccessibleName(tx("Folder"));
    setFixedWidth(460);
    // The window's modal layer casts the card's xl shadow around this radius.
    setProperty("qhModalShadowRadius", 20.0);
    m_title->setHeading(true);
    m_delete->setLeadingIcon(QHIconName::trash);
    m_details->setAccessibleName(tx("Description"));
    // A name refused or a save that failed is said under the field: heard each time.
    QHNoticeAnnouncement::attach(m_errorLabel, [this] { return m_error.value_or(QString()); });
    // The modal layer focuses the card once it is shown: the keyboard belongs in the name field.
    setFocusProxy(m_name);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto *header = new QHBoxLayout;
    header->addWidget(m_title, 1);
    QHIconButton *close = makePopupCloseButton(this);
    header->addWidget(close);
    layout->addLayout(header);

    auto *nameSection = new QVBoxLayout;
    nameSection->setSpacing(6);
    nameSection->addWidget(label(tx("Name"), labelStyle(), this));
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(m_appearanceButton);
    nameRow->addWidget(m_name, 1);
    nameSection->addLayout(nameRow);
    layout->addLayout(nameSection);

    auto *detailsSection = new QVBoxLayout;
    detailsSection->setSpacing(6);
    detailsSection->addWidget(label(tx("Description"), labelStyle(), this));
    detailsSection->addWidget(m_details);
    layout->addLayout(detailsSection);
    layout->addWidget(m_errorLabel);

    auto *buttons = new QHBoxLayout;
    // The 16 on top adds to the layout's spacing of 16, leaving 32 above the buttons. The stretch
    // keeps Cancel and the confirm button at the right while Delete is hidden.
    buttons->setContentsMargins(0, 16, 0, 0);
    buttons->setSpacing(8);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    connect(close, &QAbstractButton::clicked, this, [this] { if (m_onClose) m_onClose(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { if (m_onClose) m_onClose(); });
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { save(); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { requestDelete(); });
    connect(m_name, &QHTextField::submitted, this, [this] { save(); });
    // m_filling is true while loadInitialValues() writes the fields, so only a later edit clears a
    // shown error. refresh() runs either way, since the name decides whether the confirm button is
    // enabled.
    connect(m_name, &QHTextField::textChanged, this, [this] {
        if (!m_filling)
            setError(std::nullopt);
        refresh();
    });
    // Cuts by grapheme, so no combined character is split. A pasted text of 2005 becomes its first
    // 2000; should setText() signal again, 2000 is not over the limit and the second round stops
    // there.
    connect(m_details, &QHTextArea::textChanged, this, [this](const QString &text) {
        if (graphemes::count(text) > kDescriptionLimit)
            m_details->setText(graphemes::prefix(text, kDescriptionLimit));
    });
    connect(m_appearanceButton, &FolderAppearanceButton::appearanceChanged, this,
            [this](const FolderAppearance &appearance) { setAppearance(appearance); });
    // Only the title and buttons follow the library. The fields are not filled again, so a change
    // made elsewhere does not overwrite what the user has typed.
    connect(&m_env.folders, &MeetingFolderLibrary::changed, this, [this] { refresh(); });
    // The refresh() after this is needed even if no field signals a change, as may happen with an
    // empty prefill, because the title and the confirm button start without text.
    loadInitialValues();
    refresh();
}

// Asks the library afresh at each call and returns a copy, so a folder removed meanwhile gives an
// empty optional.
std::optional<MeetingFolder> FolderEditor::editedFolder() const
{
    if (m_mode.isCreate())
        return std::nullopt;
    return m_env.folders.folder(m_mode.folderID);
}

QString FolderEditor::title() const { return editedFolder() ? tx("Edit Folder") : tx("Create Folder"); }
QString FolderEditor::confirmTitle() const { return editedFolder() ? tx("Save") : tx("Create"); }
bool FolderEditor::canSave() const { return folders::canSaveName(m_name->text()); }

void FolderEditor::setName(const QString &name) { m_name->setText(name); }
void FolderEditor::setDescription(const QString &text) { m_details->setText(text); }

// Keeps the button's picture and m_appearance equal, because save() reads m_appearance and not the
// button.
void FolderEditor::setAppearance(const FolderAppearance &appearance)
{
    m_appearance = appearance;
    m_appearanceButton->setAppearance(appearance);
}

void FolderEditor::loadInitialValues()
{
    m_filling = true;
    if (m_mode.isCreate()) {
        m_name->setText(m_mode.prefill);
    } else if (const auto folder = m_env.folders.folder(m_mode.folderID)) {
        m_name->setText(folder->name);
        m_details->setText(folder->details);
        setAppearance(folder->appearance());
    } else {
        m_name->setText(QString());
        m_details->setText(QString());
        setAppearance({});
    }
    m_filling = false;
}

void FolderEditor::setError(std::optional<QString> error)
{
    // Stored first, because the announcement attached in the constructor reads m_error when it
    // speaks. Without a value the label is emptied and hidden, the name field loses its error mark
    // and nothing is said.
    m_error = std::move(error);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    m_name->setError(m_error.has_value());
    if (m_error)
        QHNoticeAnnouncement::of(m_errorLabel)->sayAgain();
}

void FolderEditor::refresh()
{
    const auto folder = editedFolder();
    m_title->setText(title());
    m_confirm->setText(confirmTitle());
    m_delete->setVisible(folder.has_value());
    m_appearanceButton->setHasRules(folder && !m_env.folders.rules(folder->id).empty());
    m_confirm->setEnabled(canSave() && !m_isSaving);
    m_confirm->setLoading(m_isSaving);
    m_errorLabel->setVisible(m_error.has_value());
}

void FolderEditor::save()
{
    // The name field's submit and the Return key reach this without the confirm button, so
    // disabling that button alone would not keep out a refused name or a second save.
    if (!canSave() || m_isSaving)
        return;
    m_isSaving = true;
    refresh();
    // The lambda captures nothing: captures would live in a temporary that is gone once this
    // statement ends, while parameters are copied into the coroutine's frame. The values written
    // are those at the press, whatever is typed later.
    [](QPointer<FolderEditor> self, FolderActionsEnvironment env, FolderEditorMode mode, QString name, QString details,
       FolderAppearance appearance, std::function<void()> onClose) -> QCoro::Task<void> {
        MeetingFolderStore &store = env.folders.store();
        std::optional<Error> failure;
        if (mode.isCreate()) {
            auto creating = store.run([=](MeetingFolderStore &s) { return s.createFolder(name, details, appearance, mode.fileMeeting); });
            const auto made = co_await std::move(creating);
            if (!made)
                failure = made.error();
        } else {
            auto updating = store.run([=](MeetingFolderStore &s) { return s.updateFolder(mode.folderID, name, details, appearance); });
            const auto changed = co_await std::move(updating);
            if (!changed)
                failure = changed.error();
        }
        if (failure) {
            if (self) {
                self->m_isSaving = false;
                self->setError(folderErrorMessage(*failure));
                self->refresh();
            }
            co_return;
        }
        // m_isSaving stays true during the reload, so a second press in that time cannot create
        // the folder twice.
        co_await env.folders.load();
        // The save finishes even when the card went meanwhile; closing is only for a live card.
        if (!self)
            co_return;
        // Cleared before closing, while the card is known to be alive. The close callback is the
        // coroutine's own copy, since closing may destroy the card and m_onClose with it; self is
        // tested again for the same reason.
        self->m_isSaving = false;
        if (onClose)
            onClose();
        if (self)
            self->refresh();
    }(this, m_env, m_mode, m_name->text(), m_details->text(), m_appearance, m_onClose);
}

void FolderEditor::requestDelete()
{
    const auto folder = editedFolder();
    if (!folder)
        return;
    // The folder and the actions are locals taken before closing, because members can't be read
    // once the card is gone.
    const MeetingFolderActions actions(m_env);
    if (m_onClose)
        m_onClose(); // may delete this card
    actions.confirmDelete(*folder, [] {});
}

void FolderEditor::keyPressEvent(QKeyEvent *event)
{
    // Escape closes even during a save; the coroutine goes on with its own copies.
    if (event->key() == Qt::Key_Escape) {
        if (m_onClose)
            m_onClose();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The keyboard on one of the card's buttons (tabbed to) presses that one, so a tabbed-to
        // Cancel or Delete does not save.
        if (pressFocusedButton(this))
            return;
        save();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FolderEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh(); // the inks follow the window's look, known once shown
    if (!event->spontaneous()) // not its window coming back from minimised
        m_name->setFocused(true);
}

void FolderEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The radius of 20 equals qhModalShadowRadius set in the constructor. Change both together, or
    // the shadow no longer follows the card's corners.
    folders::paintCard(painter, QRectF(rect()), 20, folders::lookOf(this));
}

} // namespace qh

#include "moc_FolderEditor.cpp"
