#pragma once

#include "meetings/records/MeetingPerson.h"
#include "ui/meetings/people/MeetingPersonForm.h"
#include "ui/meetings/people/MeetingPersonPickerModel.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace qh {

class MeetingDocument;
class MeetingPersonPanel;
class PeopleText;
class QHButton;
class QHIconButton;
class QHTextField;

// One row of the picker: an avatar (or the plus glyph), a title and an optional subtitle; filled
// while hovered or selected by the keyboard.
// Not a kit control: a whole picker row (avatar, two lines) pressed as one.
class MeetingPersonPickerRow : public QAbstractButton {
    Q_OBJECT
public:
    MeetingPersonPickerRow(MeetingPersonChoice choice, QString title, std::optional<QString> subtitle, QWidget *parent = nullptr);
    const MeetingPersonChoice &choice() const { return m_choice; }
    const QString &title() const { return m_title; }
    const std::optional<QString> &subtitle() const { return m_subtitle; }
    void setTexts(const QString &title, const std::optional<QString> &subtitle);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    MeetingPersonChoice m_choice;
    QString m_title;
    std::optional<QString> m_subtitle;
    bool m_selected = false;
    bool m_hovered = false;
};

// The card that says who a speaker or a mention is: it searches the meeting's speakers and the
// library's contacts, adds or edits a contact, and unlinks. It stores nothing itself: it hands
// the choice to the caller's action and closes when that reports true. One action at a time.
class MeetingPersonPicker : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString initialQuery;
        std::function<QCoro::Task<bool>(QString speaker)> onSelectSpeaker; // none: no speakers listed
        std::function<QCoro::Task<bool>(MeetingPerson person)> onSelect;
        std::function<void()> onClose;
        bool focusSearch = false;
        std::optional<MeetingPerson> currentPerson;
        std::function<QCoro::Task<bool>()> onUnlink; // none: no unlink entry
        std::function<void()> onInteract;

        // A picker that inserts a mention where "@" was typed: speakers and people, the search
        // field focused. The callbacks are skipped once `owner` is gone.
        static Options forMention(QObject *owner, QString query, std::function<QCoro::Task<bool>(QString speaker)> speaker,
                                  std::function<QCoro::Task<bool>(MeetingPerson person)> person, std::function<void()> close);
    };
    enum class Face { list, adding, editing };

    MeetingPersonPicker(MeetingDocument &document, Options options, QWidget *parent = nullptr);
    ~MeetingPersonPicker() override;

    MeetingPersonPickerModel &model() { return m_model; }
    Face face() const;
    bool isSaving() const { return m_saving; }
    bool hasFailed() const { return m_failed; }
    QHTextField *searchField() const { return m_search; }
    QList<MeetingPersonPickerRow *> rows() const { return m_rows; }
    int listHeight() const;
    MeetingPersonForm *form() const { return m_form; }
    QHButton *unlinkButton() const { return m_unlink; }
    QHIconButton *editButton() const { return m_edit; }

    // Picks a row as a click does.
    void choose(const MeetingPersonChoice &choice);
    // Return in the search field: the selected row.
    void submit();
    // Focuses the search field now and whenever `focus` turns true.
    void setFocusSearch(bool focus);
    // Off inside a card that draws the shadow for it (the mention popover).
    void setCastsShadow(bool casts) { m_castsShadow = casts; }
    bool hasOwnShadow() const { return bool(m_shadow); }

Q_SIGNALS:
    void savingChanged(bool saving);
    void faceChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuildRows();
    void showSelection(int selected);
    void perform(std::function<QCoro::Task<bool>()> action);
    void showForm(std::optional<MeetingPerson> person);
    void closeForm();
    void interact();
    void closePicker();

    QPointer<MeetingDocument> m_document;
    Options m_options;
    MeetingPersonPickerModel m_model;
    QStackedLayout *m_stack;
    MeetingPersonPanel *m_card;
    QWidget *m_column;
    QHTextField *m_search;
    QHIconButton *m_edit = nullptr;
    QScrollArea *m_scroll;
    QWidget *m_listContent;
    QVBoxLayout *m_list;
    QHButton *m_unlink = nullptr;
    PeopleText *m_failure;
    PeopleText *m_speakersHeader = nullptr;
    PeopleText *m_contactsHeader = nullptr;
    QList<MeetingPersonPickerRow *> m_rows;
    QPointer<MeetingPersonForm> m_form;
    QPointer<QWidget> m_heldFocus; // the control that had the keyboard when the running action started
    bool m_editing = false;
    bool m_saving = false;
    bool m_failed = false;
    QPointer<QWidget> m_shadow;
    bool m_castsShadow = true;
};

} // namespace qh
