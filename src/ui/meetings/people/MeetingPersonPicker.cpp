/*
 * Builds a searchable card of speakers and contacts in which a row press, or Return in the search
 * field, starts a caller-supplied coroutine. Typed text goes to the model, whose changed() signal
 * rebuilds the rows and whose selectionChanged() signal moves the highlight. Both ways of choosing
 * meet in choose(), which hands the callback to perform() or opens the contact form in place of
 * the list. perform() disables the column while the action runs, then asks to be closed on true or
 * shows the failure line on false. The selection is an index shared with the model, so the rows
 * here must keep the order of its choices().
 */
#include "ui/meetings/people/MeetingPersonPicker.h"

#include "meetings/document/MeetingDocument.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/meetings/people/MeetingPersonForm.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/meetings/people/MeetingPersonPanel.h"
#include "ui/meetings/people/PeopleText.h"
#include "ui/design/controls/PersonAvatars.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QApplication>
#include <QTimer>

namespace qh {

namespace {

// A row is as high as its label, a header as its one line; the list's fixed height (44 a row
// and 28 a section) leaves the rest below them.
constexpr int kRowHeight = 40;
// Two contacts and the add row under one header take 20 + 3 * 40 + 3 * 2 = 146 px, against 3 * 44
// + 28 = 160 reserved for them.
constexpr int kHeaderHeight = 20;
// The list layout's spacing, applied between headers and rows alike.
constexpr int kGap = 2;

} // namespace

// The arguments are moved into the members first, so the body must read m_title and m_subtitle,
// not the emptied parameters.
MeetingPersonPickerRow::MeetingPersonPickerRow(MeetingPersonChoice choice, QString title, std::optional<QString> subtitle,
                                               QWidget *parent)
    : QAbstractButton(parent), m_choice(std::move(choice)), m_title(std::move(title)), m_subtitle(std::move(subtitle))
{
    setFixedHeight(kRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A function-local static runs its initialiser once, so the accessible factory is registered
    // with the first row and not again for later ones.
    static const bool registered = [] {
        registerControlAccessible("qh::MeetingPersonPickerRow", [](QObject *o) -> QAccessibleInterface * {
            // Heard as the row Return chooses: the keyboard stays in the search field, so the
            // selection is all that moves.
            return new QHChoiceButtonAccessible(
                static_cast<QWidget *>(o),
                [](const QWidget *w) { return static_cast<const MeetingPersonPickerRow *>(w)->isSelected(); }, true);
        });
        return true;
    }();
    Q_UNUSED(registered);
    // A press must not take the keyboard from the search field, where the arrow keys and Return
    // are handled.
    setFocusPolicy(Qt::NoFocus);
    QHPointerModifier::attach(this);
    setAccessibleName(m_subtitle ? m_title + QStringLiteral(", ") + *m_subtitle : m_title);
}

void MeetingPersonPickerRow::setTexts(const QString &title, const std::optional<QString> &subtitle)
{
    // A rebuild calls this for each row it keeps; unchanged texts cost neither a repaint nor a new
    // accessible name.
    if (title == m_title && subtitle == m_subtitle)
        return;
    m_title = title;
    m_subtitle = subtitle;
    setAccessibleName(m_subtitle ? m_title + QStringLiteral(", ") + *m_subtitle : m_title);
    update();
}

void MeetingPersonPickerRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    // Set before the event goes out, because the accessible interface answers from isSelected()
    // and must already report the new state.
    m_selected = selected;
    // A selection event: the bridge reports it as the "selected" state changing, which it does
    // not for a plain state change of that flag.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

QSize MeetingPersonPickerRow::sizeHint() const
{
    return QSize(200, kRowHeight);
}

void MeetingPersonPickerRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MeetingPersonPickerRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MeetingPersonPickerRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    // The selected row keeps its fill while the card is disabled for a running action (it is the
    // one being saved); the pointer's fill shows only on an enabled row.
    if (m_selected || (m_hovered && isEnabled())) {
        const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()), 6);
        painter.fillPath(shape, QHColor::rowActionHover.resolve(look));
    }
    // A 28-px square centred in the row: at a height of 40 its top is (40 - 28) / 2 = 6, the same
    // as its left inset.
    const QRectF lead(6, (height() - 28) / 2.0, 28, 28);
    if (m_choice.kind == MeetingPersonChoice::Kind::add)
        QHIcon::paint(painter, lead, QHIconName::plus, QHColor::foreground.resolve(look), {16, {}, false});
    else
        paintLetterAvatar(painter, lead, m_title);
    // QRectF::right() is x plus width, here 34, so the text starts at 42.
    const double x = lead.right() + 8;
    // A 200-px row leaves 200 - 42 - 6 = 152 for text; the lower bound keeps a very narrow row
    // from asking for a negative width.
    const double width = std::max(0.0, this->width() - x - 6);
    const QHTextStyle titleStyle = PeopleStyles::figtree(15, 550);
    const QHTextStyle subtitleStyle = PeopleStyles::figtree(12, 400);
    // Two 20-px lines fill the row from y = 0, while a lone title is centred from y = 10.
    const double textHeight = m_subtitle ? 40 : 20;
    double y = (height() - textHeight) / 2;
    auto line = [&](const QString &text, const QHTextStyle &style, const QColor &color) {
        // simplified() turns line breaks and runs of spaces into single spaces, so the text stays
        // on one line before it is shortened to the width.
        const QString elided = QFontMetricsF(style.font()).elidedText(text.simplified(), Qt::ElideRight, width);
        QHTextLayout(elided, style).draw(painter, QPointF(x, y), -1, color);
        // y is captured by reference, so the next call draws one line lower.
        y += 20;
    };
    line(m_title, titleStyle, QHColor::foreground.resolve(look));
    if (m_subtitle)
        line(*m_subtitle, subtitleStyle, QHColor::foregroundTertiary.resolve(look));
}

// Wraps each callback in a check of the owner. A selection made after the owner is gone yields
// false, which perform() handles like any other failed action.
MeetingPersonPicker::Options MeetingPersonPicker::Options::forMention(QObject *owner, QString query,
                                                                      std::function<QCoro::Task<bool>(QString speaker)> speaker,
                                                                      std::function<QCoro::Task<bool>(MeetingPerson person)> person,
                                                                      std::function<void()> close)
{
    // A QPointer turns null when the owner is destroyed, without keeping it alive. It is tested as
    // a callback starts, not again after its co_await.
    const QPointer<QObject> guard(owner);
    Options options;
    options.initialQuery = std::move(query);
    options.onSelectSpeaker = [guard, speaker = std::move(speaker)](QString chosen) -> QCoro::Task<bool> {
        if (!guard)
            co_return false;
        co_return co_await speaker(std::move(chosen));
    };
    options.onSelect = [guard, person = std::move(person)](MeetingPerson chosen) -> QCoro::Task<bool> {
        if (!guard)
            co_return false;
        co_return co_await person(std::move(chosen));
    };
    options.onClose = [guard, close = std::move(close)] {
        if (guard)
            close();
    };
    options.focusSearch = true;
    options.onInteract = [] {};
    return options;
}

// The model is built from m_options because the parameter has been moved from by then. This relies
// on m_options being declared before m_model in the class, since members are initialised in
// declaration order.
MeetingPersonPicker::MeetingPersonPicker(MeetingDocument &document, Options options, QWidget *parent)
    : QWidget(parent),
      m_document(&document),
      m_options(std::move(options)),
      m_model(document, bool(m_options.onSelectSpeaker), m_options.currentPerson)
{
    setProperty(QHPopoverPanelFrame::cardRadiusProperty, double(MeetingPersonPanel::cornerRadius));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_card = new MeetingPersonPanel(this);
    // The picker's own bounds would clip a shadow cast by the card inside it.
    m_card->setCastsShadow(false);
    m_stack->addWidget(m_card);
    auto *outer = new QVBoxLayout(m_card);
    outer->setContentsMargins(12, 12, 12, 12);
    // The controls sit in a widget of their own so that perform() can disable them together while
    // the picker around them stays enabled and can hold the keyboard.
    m_column = new QWidget(m_card);
    outer->addWidget(m_column);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The question heads the card when there is neither a current contact nor a speaker callback;
    // a picker made by forMention() has the callback and so goes without it.
    if (!m_options.currentPerson && !m_options.onSelectSpeaker)
        column->addWidget(new PeopleText(tr("Who is this?"), PeopleStyles::figtree(15, 550), nullptr, false, m_column));
    // The edit button exists in this branch alone, so editButton() is null for a picker without a
    // current contact.
    if (m_options.currentPerson) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new MeetingPersonIdentity(*m_options.currentPerson, m_column), 1);
        // As on the mention's card: the row's spacing on both sides of the flexible space.
        row->addSpacing(8);
        m_edit = new QHIconButton(QHIconName::pencil, tr("Edit contact"),
                                  QHIconButtonStyle{QHIconButtonStyle::Variant::muted, QHIconButtonStyle::Size::sm}, m_column);
        row->addWidget(m_edit, 0, Qt::AlignVCenter);
        column->addLayout(row);
        column->addWidget(new QHDivider(m_column));
        connect(m_edit, &QAbstractButton::clicked, this, [this] {
            interact();
            showForm(m_options.currentPerson);
        });
    }

    m_search = new QHTextField(tr("Search people"), tr("Search people"), m_column);
    m_search->setIcon(QHIconName::search);
    // The filter sits on the inner line edit, which has the keyboard, so the arrows and Escape are
    // seen before the editor acts on them.
    m_search->editor()->installEventFilter(this);
    column->addWidget(m_search);

    m_scroll = new QScrollArea(m_column);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget() below gives the scroll area ownership of it.
    m_listContent = new QWidget;
    m_listContent->setAutoFillBackground(false);
    m_list = new QVBoxLayout(m_listContent);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(kGap);
    m_scroll->setWidget(m_listContent);
    QHScrollBar::attach(m_scroll);
    column->addWidget(m_scroll);

    if (m_options.onUnlink) {
        m_unlink = new QHButton(tr("Unlink speaker"), QHButtonStyle{QHButtonStyle::Variant::ghost, QHButtonStyle::Size::sm}, m_column);
        auto *row = new QHBoxLayout;
        row->addWidget(m_unlink);
        row->addStretch(1);
        column->addLayout(row);
        // perform() takes the function by value, so the running unlink works on its own copy.
        connect(m_unlink, &QAbstractButton::clicked, this, [this] { perform(m_options.onUnlink); });
    }
    m_failure = new PeopleText(tr("Couldn\u2019t save changes"), PeopleStyles::figtree(12, 400), &QHColor::destructiveText, false, m_column);
    m_failure->hide();
    // A save that failed says so under the form, away from the focus: heard each time.
    QHNoticeAnnouncement::attach(m_failure, [this] { return m_failure->text(); });
    column->addWidget(m_failure);

    // The path of a keystroke: the model stores the query and emits changed(), which rebuilds the
    // rows, then puts the selection back on row 0.
    connect(m_search, &QHTextField::textChanged, this, [this](const QString &text) { m_model.setQuery(text); });
    connect(m_search, &QHTextField::submitted, this, &MeetingPersonPicker::submit);
    connect(m_search, &QHTextField::focusChanged, this, [this](bool focused) {
        if (focused)
            interact();
    });
    connect(&m_model, &MeetingPersonPickerModel::changed, this, &MeetingPersonPicker::rebuildRows);
    connect(&m_model, &MeetingPersonPickerModel::selectionChanged, this, &MeetingPersonPicker::showSelection);

    m_search->setText(m_options.initialQuery);
    // Passed to the model directly as well, so the first query does not hang on the field
    // announcing its text. A repeat of the same query emits no changed().
    m_model.setQuery(m_options.initialQuery);
    // An empty initial query is no change to the model, so the first rows have to be built by this
    // call.
    rebuildRows();
}

MeetingPersonPicker::~MeetingPersonPicker() = default;

// m_editing tells the two form faces apart and counts only while a form exists; closeForm() resets
// it.
MeetingPersonPicker::Face MeetingPersonPicker::face() const
{
    if (!m_form)
        return Face::list;
    return m_editing ? Face::editing : Face::adding;
}

int MeetingPersonPicker::listHeight() const
{
    return m_scroll->height();
}

// Puts speakers, contacts and the add row into the layout and m_rows in the order of the model's
// choices(). A different order here would highlight one row while Return chose another.
void MeetingPersonPicker::rebuildRows()
{
    // Rows are kept by what they choose: a change that leaves a speaker or contact listed leaves
    // its row (a press on it, the pointer over it) alone and only updates its texts.
    QHash<MeetingPersonChoice, MeetingPersonPickerRow *> old;
    for (MeetingPersonPickerRow *row : std::as_const(m_rows))
        old.insert(row->choice(), row);
    m_rows.clear();
    // Taking the items out leaves their widgets where they are; the stretch goes with its item.
    while (QLayoutItem *item = m_list->takeAt(0))
        delete item;
    // The label parameter is a reference to the member pointer, so a header is created on first
    // use and found again by later rebuilds.
    auto header = [this](PeopleText *&label, const QString &text) {
        if (!label) {
            label = new PeopleText(text, PeopleStyles::figtree(12, 550), &QHColor::foregroundTertiary, true, m_listContent);
            label->setFixedHeight(kHeaderHeight);
            label->setAccessibleRole(QAccessible::Heading);
        }
        m_list->addWidget(label);
        // Needed for a reused header that an earlier rebuild hid because its section was empty.
        label->show();
    };
    auto add = [&](const MeetingPersonChoice &choice, const QString &title, const std::optional<QString> &subtitle) {
        // take() also removes the entry, so what remains in the hash at the end is the rows no
        // longer listed.
        MeetingPersonPickerRow *row = old.take(choice);
        if (row) {
            row->setTexts(title, subtitle);
        } else {
            row = new MeetingPersonPickerRow(choice, title, subtitle, m_listContent);
            // Connected once, when the row is made. A kept row needs no new connection, since it
            // was found by an equal choice.
            connect(row, &QAbstractButton::clicked, this, [this, choice] { choose(choice); });
        }
        m_rows << row;
        m_list->addWidget(row);
        row->show();
    };
    const QStringList speakers = m_model.matchingSpeakers();
    const auto names = m_document ? m_document->speakerNames() : std::nullopt;
    const bool listsSpeakers = names && !speakers.isEmpty();
    if (listsSpeakers) {
        header(m_speakersHeader, tr("In this meeting"));
        for (const QString &speaker : speakers) {
            // The person found for a speaker supplies just the subtitle; the title is the
            // speaker's name as the document gives it.
            const auto person = m_document->person(MeetingMentionTarget::forSpeaker(speaker));
            add(MeetingPersonChoice::forSpeaker(speaker), names->name(speaker), person ? person->email : std::nullopt);
        }
    } else if (m_speakersHeader) {
        m_speakersHeader->hide();
    }
    const auto people = m_model.matchingPeople();
    if (!people.empty()) {
        header(m_contactsHeader, tr("Contacts"));
        for (const MeetingPerson &person : people)
            add(MeetingPersonChoice::forPerson(person.id), person.name, person.email);
    } else if (m_contactsHeader) {
        m_contactsHeader->hide();
    }
    add(MeetingPersonChoice::addRow(), tr("Add new contact"), std::nullopt);
    // A press on a row can lead here through its action while its clicked signal is still being
    // delivered. deleteLater() lets that row live until control is back in the event loop, and
    // hiding it takes it off the list at once.
    for (MeetingPersonPickerRow *gone : std::as_const(old)) {
        gone->hide();
        gone->deleteLater();
    }
    // Takes up the reserved height the rows leave over, so they stay packed at the top.
    m_list->addStretch(1);
    // The height comes from the model, which caps it; rows beyond the cap are reached by
    // scrolling.
    m_scroll->setFixedHeight(int(m_model.listHeight()));
    // Kept rows still carry their old flag and may now stand at another index, so the selection is
    // applied afresh.
    showSelection(m_model.selected());
}

// Gives the flag to the row at the index and takes it from the others. An index outside the list,
// possible after the document drops entries, leaves no row marked and scrolls nothing.
void MeetingPersonPicker::showSelection(int selected)
{
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows.at(i)->setSelected(i == selected);
    if (selected >= 0 && selected < m_rows.size())
        m_scroll->ensureWidgetVisible(m_rows.at(selected), 0, 0);
}

void MeetingPersonPicker::interact()
{
    if (m_options.onInteract)
        m_options.onInteract();
}

// This only asks: the card goes away through the caller's onClose, and without that callback it
// stays as it is.
void MeetingPersonPicker::closePicker()
{
    if (m_options.onClose)
        m_options.onClose();
}

// The shared end of a click and of Return. Speakers and contacts go through perform(); the add row
// opens the form, as there is nothing to hand over yet.
void MeetingPersonPicker::choose(const MeetingPersonChoice &choice)
{
    interact();
    switch (choice.kind) {
    case MeetingPersonChoice::Kind::speaker:
        if (m_options.onSelectSpeaker)
            perform([select = m_options.onSelectSpeaker, speaker = choice.speaker] { return select(speaker); });
        return;
    case MeetingPersonChoice::Kind::person: {
        if (!m_document)
            return;
        // The row holds just an id, so the record is looked up at the time of the press. The
        // action gets a copy of it, independent of later changes to the list of people.
        const auto &people = m_document->people();
        const auto it = std::find_if(people.begin(), people.end(), [&](const MeetingPerson &p) { return p.id == choice.person; });
        // A contact removed meanwhile does nothing.
        if (it != people.end() && m_options.onSelect)
            perform([select = m_options.onSelect, person = *it] { return select(person); });
        return;
    }
    case MeetingPersonChoice::Kind::add:
        showForm(std::nullopt);
        return;
    }
}

// The model works out the choice from its present data; when the selected index is past the end
// there is none and Return does nothing.
void MeetingPersonPicker::submit()
{
    if (const auto choice = m_model.selectedChoice())
        choose(*choice);
}

// Runs one action and turns its result into closing or a failure line. A call made while another
// action runs, or with an empty function, is dropped.
void MeetingPersonPicker::perform(std::function<QCoro::Task<bool>()> action)
{
    if (m_saving || !action)
        return;
    m_saving = true;
    m_failed = false;
    m_failure->hide();
    // A disabled control drops the keyboard out of the window: the picker holds it while the
    // action runs, so Escape still closes it, and gives it back if the action fails.
    QWidget *focus = QApplication::focusWidget();
    // Focus outside the column, or no focus at all, is left alone and nothing is given back later.
    m_heldFocus = focus && m_column->isAncestorOf(focus) ? focus : nullptr;
    if (m_heldFocus)
        setFocus(Qt::OtherFocusReason);
    // Comes after the focus has moved, because disabling the focused control first would already
    // have lost the keyboard.
    m_column->setEnabled(false);
    Q_EMIT savingChanged(true);
    // Not cancelled when the picker goes away; the result is then dropped.
    [](QPointer<MeetingPersonPicker> self, std::function<QCoro::Task<bool>()> action) -> QCoro::Task<void> {
        // The action is a parameter of this coroutine and so lives in its frame. That keeps the
        // callable and what it captured alive across the suspension, even if the picker and its
        // options are destroyed meanwhile.
        const bool ok = co_await action();
        if (!self)
            co_return;
        self->m_saving = false;
        // Enabled before the focus is handed back, since a disabled widget cannot take it.
        self->m_column->setEnabled(true);
        // Only where the keyboard is still the picker's own.
        if (QWidget *held = std::exchange(self->m_heldFocus, nullptr); held && self->hasFocus() && held->isVisible())
            held->setFocus(Qt::OtherFocusReason);
        Q_EMIT self->savingChanged(false);
        if (ok) {
            self->closePicker();
        } else {
            self->m_failed = true;
            self->m_failure->show();
            QHNoticeAnnouncement::of(self->m_failure)->sayAgain();
        }
    }(QPointer(this), std::move(action));
}

// Puts the form over the list, for editing when a person is given and for adding otherwise. It
// does nothing if a form is already open or the document is gone.
void MeetingPersonPicker::showForm(std::optional<MeetingPerson> person)
{
    if (!m_document || m_form)
        return;
    m_editing = person.has_value();
    MeetingPersonForm::Actions actions;
    QPointer<MeetingPersonPicker> self(this);
    if (m_editing) {
        // An edited contact is the current one already, so there is nothing to select and the
        // picker just closes.
        actions.onSave = [self](const MeetingPerson &) {
            if (self)
                self->closePicker();
        };
    } else {
        actions.onSave = [self](const MeetingPerson &saved) {
            if (!self)
                return;
            // First back to the list, where the failure line is and where the search field may
            // regain the keyboard; perform() then chooses the new contact as a press on its row
            // would.
            self->closeForm();
            if (self->m_options.onSelect)
                self->perform([select = self->m_options.onSelect, saved] { return select(saved); });
        };
    }
    actions.onCancel = [self] {
        if (self)
            self->closeForm();
    };
    // For a new contact the form receives the text typed in the search, for an edit an empty
    // string.
    m_form = new MeetingPersonForm(*m_document, person, m_editing ? QString() : m_model.query(), actions, this);
    m_form->setCastsShadow(false);
    // The list card hides under the keyboard: the picker holds it until the form's name field
    // takes it as the form shows.
    if (holdsFocus(m_card))
        setFocus(Qt::OtherFocusReason);
    m_stack->addWidget(m_form);
    m_stack->setCurrentWidget(m_form);
    // Emitted last, when face() already gives the new answer; closeForm() keeps the same order.
    Q_EMIT faceChanged();
}

void MeetingPersonPicker::closeForm()
{
    if (!m_form)
        return;
    // Back on the list, the keyboard the form held goes to the search field.
    const bool focusBack = holdsFocus(m_form);
    if (focusBack)
        setFocus(Qt::OtherFocusReason);
    m_stack->removeWidget(m_form);
    m_form->hide();
    // This can run inside the form's own save or cancel callback, so the form must outlive the
    // call. Clearing m_form right after lets face() report the list and a new form open without
    // waiting for the deletion.
    m_form->deleteLater();
    m_form = nullptr;
    m_editing = false;
    m_stack->setCurrentWidget(m_card);
    if (focusBack)
        m_search->setFocused(true);
    Q_EMIT faceChanged();
}

// On a hidden picker this just records the wish, and showEvent() acts on it.
void MeetingPersonPicker::setFocusSearch(bool focus)
{
    m_options.focusSearch = focus;
    if (focus && isVisible())
        m_search->setFocused(true);
}

void MeetingPersonPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Decided on showing, when the picker has its place in the widget tree. The m_shadow test
    // keeps later shows from adding a second shadow.
    if (!m_shadow && m_castsShadow && MeetingPersonPanel::castsOwnShadow(this))
        m_shadow = MeetingPersonPanel::castShadow(this);
    // The focus waits for the next turn of the event loop, after the show is done; with the picker
    // as context, the call is dropped if the picker is destroyed first.
    if (m_options.focusSearch && !event->spontaneous()) // not its window coming back from minimised
        QTimer::singleShot(0, this, [this] { m_search->setFocused(true); });
}

// Moves the highlight while the keyboard stays in the search field. Returning true keeps these
// keys from the editor; the others reach it as usual.
bool MeetingPersonPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search->editor() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Down) {
            m_model.moveSelection(1);
            return true;
        }
        if (key->key() == Qt::Key_Up) {
            m_model.moveSelection(-1);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            closePicker();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Catches Escape when the picker itself holds the keyboard, as during a running action, or when a
// child passes the key up. With the form open it goes on to the base class, so it does not close
// the whole picker.
void MeetingPersonPicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !m_form) {
        closePicker();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qh

#include "moc_MeetingPersonPicker.cpp"
