#include "ui/meetings/people/MeetingPersonForm.h"

#include "meetings/document/MeetingDocument.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/meetings/people/PeopleText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <utility>

#include <qcoro/qcorotask.h>

namespace qh {

MeetingPersonForm::MeetingPersonForm(MeetingDocument &document, std::optional<MeetingPerson> person, const QString &initialName,
                                     Actions actions, QWidget *parent)
    : MeetingPersonPanel(parent), m_document(&document), m_person(std::move(person)), m_actions(std::move(actions))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    m_column = new QWidget(this);
    outer->addWidget(m_column);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    const QString title = m_person ? tr("Edit contact") : tr("Add new contact");
    auto *heading = new PeopleText(title, PeopleStyles::figtree(15, 600), nullptr, false, m_column);
    column->addWidget(heading);

    m_nameField = new QHTextField(tr("Name"), tr("Name"), m_column);
    m_emailField = new QHTextField(tr("Email (optional)"), tr("Email (optional)"), m_column);
    column->addWidget(m_nameField);
    column->addWidget(m_emailField);
    m_message = new PeopleText(QString(), PeopleStyles::figtree(12, 400), &QHColor::destructiveText, false, m_column);
    m_message->hide();
    // A save that failed says why under the form, away from the focus: heard each time.
    QHNoticeAnnouncement::attach(m_message, [this] { return m_message->text(); });
    column->addWidget(m_message);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new QHButton(tr("Cancel"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm}, m_column);
    m_save = new QHButton(tr("Save"), QHButtonStyle{QHButtonStyle::Variant::primary, QHButtonStyle::Size::sm}, m_column);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    m_nameField->setText(m_person ? m_person->name : initialName);
    m_emailField->setText(m_person ? m_person->email.value_or(QString()) : QString());
    updateSaveEnabled();

    connect(m_nameField, &QHTextField::textChanged, this, &MeetingPersonForm::updateSaveEnabled);
    connect(m_emailField, &QHTextField::submitted, this, &MeetingPersonForm::save);
    // The field leaves its Return unhandled (it has already saved), so the same key reaches
    // keyPressEvent next: that one is told apart, for a quick store may have answered by then.
    m_emailField->editor()->installEventFilter(this);
    connect(m_save, &QAbstractButton::clicked, this, &MeetingPersonForm::save);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onCancel)
            m_actions.onCancel();
    });
}

QString MeetingPersonForm::name() const
{
    return m_nameField->text();
}

QString MeetingPersonForm::email() const
{
    return m_emailField->text();
}

void MeetingPersonForm::setName(const QString &name)
{
    m_nameField->setText(name);
}

void MeetingPersonForm::setEmail(const QString &email)
{
    m_emailField->setText(email);
}

bool MeetingPersonForm::canSave() const
{
    return !name().trimmed().isEmpty();
}

void MeetingPersonForm::updateSaveEnabled()
{
    m_save->setEnabled(canSave());
}

void MeetingPersonForm::showEvent(QShowEvent *event)
{
    MeetingPersonPanel::showEvent(event);
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        QTimer::singleShot(0, m_nameField, [field = QPointer(m_nameField)] {
            if (field)
                field->setFocused(true);
        });
    }
}

void MeetingPersonForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !m_saving) {
        if (m_actions.onCancel)
            m_actions.onCancel();
        return;
    }
    // A Return the focused child left alone is Save's, the form's default action: nothing while
    // Save is disabled. The address field's own Return has already saved (its submit).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        // The keyboard on one of the form's buttons (tabbed to) presses that one, so a tabbed-to
        // Cancel does not save.
        if (pressFocusedButton(this))
            return;
        const auto addressReturn = std::exchange(m_addressReturn, {});
        const bool fromAddress = (addressReturn.first == event && addressReturn.second == event->timestamp()) || m_emailField->editor()->hasFocus();
        if (!fromAddress && m_save->isEnabled())
            save();
        return;
    }
    MeetingPersonPanel::keyPressEvent(event);
}

bool MeetingPersonForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_emailField->editor() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            m_addressReturn = {key, key->timestamp()};
    }
    return MeetingPersonPanel::eventFilter(watched, event);
}

void MeetingPersonForm::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    if (saving) {
        // Disabling the column takes the focus out of it (to the next widget, or nowhere).
        QWidget *focus = QApplication::focusWidget();
        m_focusBeforeSaving = focus && m_column->isAncestorOf(focus) ? focus : nullptr;
        m_column->setEnabled(false);
        m_focusWhileSaving = QApplication::focusWidget();
    } else {
        m_column->setEnabled(true);
        // The focus comes back to where it was, unless the user put it somewhere meanwhile.
        if (m_focusBeforeSaving && QApplication::focusWidget() == m_focusWhileSaving.data() && m_focusBeforeSaving->isEnabled()
            && m_focusBeforeSaving->isVisible())
            m_focusBeforeSaving->setFocus(Qt::OtherFocusReason);
        m_focusBeforeSaving = nullptr;
        m_focusWhileSaving = nullptr;
    }
    Q_EMIT savingChanged(saving);
}

void MeetingPersonForm::save()
{
    if (m_saving || !m_document)
        return;
    // An earlier message stays until this attempt replaces it.
    setSaving(true);
    const QString name = this->name();
    const QString email = this->email().trimmed();
    // The save is not cancelled when the form goes away: a stored contact is still reported
    // (callers' actions hold what they touch weakly).
    [](QPointer<MeetingPersonForm> self, QPointer<MeetingDocument> document, std::optional<MeetingPerson> person, QString name,
       QString email, std::function<void(const MeetingPerson &)> onSave) -> QCoro::Task<void> {
        // Two statements: g++ 12 mishandles temporaries of co_await inside ?:.
        std::optional<Result<MeetingPerson>> stored;
        if (person)
            stored.emplace(co_await document->saveContact(person->id, name, email));
        else
            stored.emplace(co_await document->addContact(name, email));
        if (!self) {
            if (*stored && onSave)
                onSave(stored->value());
            co_return;
        }
        if (*stored)
            self->finish(stored->value(), {});
        else
            self->finish(std::nullopt, stored->error().message);
    }(QPointer(this), m_document, m_person, name, email, m_actions.onSave);
}

void MeetingPersonForm::finish(const std::optional<MeetingPerson> &stored, const QString &message)
{
    if (stored) {
        if (m_actions.onSave)
            m_actions.onSave(*stored);
        setSaving(false);
        return;
    }
    m_error = message.isEmpty() ? tr("Couldn\u2019t save changes") : message;
    m_message->setText(*m_error);
    m_message->show();
    QHNoticeAnnouncement::of(m_message)->sayAgain();
    setSaving(false);
    Q_EMIT errorChanged();
}

} // namespace qh

#include "moc_MeetingPersonForm.cpp"
