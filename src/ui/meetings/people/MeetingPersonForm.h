#pragma once

#include "meetings/records/MeetingPerson.h"

#include <QPointer>

#include "ui/meetings/people/MeetingPersonPanel.h"

#include <functional>
#include <optional>
#include <utility>

namespace qh {

class MeetingDocument;
class PeopleText;
class QHButton;
class QHTextField;

// The card that adds a contact (no person) or edits one (keeping its id): a name, an optional
// address, Cancel and Save. It stores the contact itself, through the document's contact
// directory, and reports the stored contact; the directory's refusals show under the fields.
class MeetingPersonForm : public MeetingPersonPanel {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const MeetingPerson &)> onSave;
        std::function<void()> onCancel;
    };
    MeetingPersonForm(MeetingDocument &document, std::optional<MeetingPerson> person, const QString &initialName, Actions actions,
                      QWidget *parent = nullptr);

    QString name() const;
    QString email() const;
    void setName(const QString &name);
    void setEmail(const QString &email);
    const std::optional<QString> &error() const { return m_error; }
    bool isSaving() const { return m_saving; }
    bool canSave() const;

    // Save; a second call while one runs is ignored.
    void save();

    QHTextField *nameField() const { return m_nameField; }
    QHTextField *emailField() const { return m_emailField; }
    QHButton *saveButton() const { return m_save; }
    QHButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void savingChanged(bool saving);
    void errorChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setSaving(bool saving);
    void finish(const std::optional<MeetingPerson> &stored, const QString &message);
    void updateSaveEnabled();

    QPointer<MeetingDocument> m_document;
    std::optional<MeetingPerson> m_person;
    Actions m_actions;
    QHTextField *m_nameField;
    QHTextField *m_emailField;
    PeopleText *m_message;
    QHButton *m_cancel;
    QHButton *m_save;
    QWidget *m_column;
    std::optional<QString> m_error;
    QPointer<QWidget> m_focusBeforeSaving;
    QPointer<QWidget> m_focusWhileSaving;
    bool m_saving = false;
    bool m_focusedOnce = false;
    // The address field's Return while it goes on up to the form (compared, never read).
    std::pair<const QKeyEvent *, quint64> m_addressReturn{};
};

} // namespace qh
