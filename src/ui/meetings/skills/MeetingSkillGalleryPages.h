#pragma once

#include "meetings/questions/MeetingAskSkill.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace qh {

class MeetingSkillGalleryModel;
class QHButton;
class QHHoverFill;
class QHTabs;
class QHTextArea;
class QHTextField;
class SelectableText;

namespace skillgallery {

QHTextStyle textStyle(double size, double weight, double lineHeight);
// The icon a skill names, sparkles when the icon set has none of that name.
QHIconName skillIcon(const MeetingAskSkill &skill);
// The lines a text takes at a width, at most `maxLines`, the last one elided.
QStringList wrapped(const QString &text, const QFont &font, double width, int maxLines);

// A plain-text label in a style and a colour token, resolved for the window's look when drawn.
class InkLabel final : public QLabel {
    Q_OBJECT
public:
    InkLabel(const QString &text, const QHTextStyle &style, const QHColorValue &color, QWidget *parent = nullptr);
    void setColor(const QHColorValue &color)
    {
        m_color = &color;
        update();
    }
    // Read as a heading (its accessible name, else its text) by assistive technologies.
    void setHeading(bool heading);
    bool isHeading() const { return m_heading; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QHColorValue *m_color;
    bool m_heading = false;
};

// A vertical scroll area as tall as its content, up to a limit.
class BoundedScroll final : public QScrollArea {
    Q_OBJECT
public:
    BoundedScroll(QWidget *content, int maxHeight, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_maxHeight;
};

// One failure in the destructive ink, with "Try Again" when a retry is given.
class ErrorRow final : public QWidget {
    Q_OBJECT
public:
    ErrorRow(MeetingSkillError error, std::function<void()> retry, QWidget *parent = nullptr);
    QString message() const;
    QHButton *retryButton() const { return m_retry; }

private:
    InkLabel *m_message;
    QHButton *m_retry = nullptr;
};

// A skill in the list: its icon, name, "/command · scope" and a chevron; hover-filled.
// Not a kit control: a whole list row (icon, two lines, chevron) pressed as one.
class SkillCard final : public QAbstractButton {
    Q_OBJECT
public:
    SkillCard(const MeetingAskSkill &skill, QWidget *parent = nullptr);
    const MeetingAskSkill &skill() const { return m_skill; }
    // The same skill as it reads now (renamed elsewhere, say): the card stays, with its hover
    // and the keyboard.
    void setSkill(const MeetingAskSkill &skill);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString secondLine() const;
    // The width of the texts' column in a card `width` wide.
    static double textWidth(double width);
    MeetingAskSkill m_skill;
    QHHoverFill *m_hover;
};

// What the card shows under its header.
class Page : public QWidget {
    Q_OBJECT
public:
    Page(MeetingSkillGalleryModel &model, QWidget *parent) : QWidget(parent), m_model(model) {}
    virtual void refresh() = 0;
    // Where the keyboard goes when the page appears (none: the card).
    virtual QWidget *focusTarget() const { return nullptr; }
    // The first error row shown, for tests and screens.
    ErrorRow *errorRow() const { return findChild<ErrorRow *>(); }

Q_SIGNALS:
    // The page's height may have changed without the model changing (the list's search).
    void contentChanged();

protected:
    // Shows `error` (none: nothing) in `slot`, with `retry` when given. A row already saying the
    // same stays: its Try Again keeps the keyboard and a reader is not told again what it heard,
    // unless `again` (a new try failed the same way).
    void showError(QVBoxLayout *slot, const std::optional<MeetingSkillError> &error, std::function<void()> retry, bool again);
    // Whether the model has failed again since this page last looked.
    bool failedAgain();

    MeetingSkillGalleryModel &m_model;

private:
    int m_failuresSeen = -1;
};

class ListPage final : public Page {
    Q_OBJECT
public:
    ListPage(MeetingSkillGalleryModel &model, QString *query, QWidget *parent);
    void refresh() override;
    QHTextField *search() const { return m_search; }
    QList<SkillCard *> cards() const;
    QStringList headings() const;
    QString noMatch() const;
    QHButton *createButton() const { return m_create; }

private:
    QString *m_query;
    QHTextField *m_search;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QHash<QString, SkillCard *> m_cards; // by the skill's id
    QVBoxLayout *m_errorSlot;
    QHButton *m_create;
};

class DetailPage final : public Page {
    Q_OBJECT
public:
    DetailPage(MeetingSkillGalleryModel &model, QWidget *parent);
    void refresh() override;
    QHButton *button(const QString &title) const;
    QStringList texts() const;

private:
    // The skill as the catalogue holds it now, and whether it has gone (none: no skill shown).
    std::optional<MeetingAskSkill> shown() const;

    // Made once and filled in at each refresh: a publish keeps what the user holds in them (a
    // selection in the instructions, the keyboard on a button).
    InkLabel *m_invocation;
    InkLabel *m_period;
    // Texts that may take several lines: each line keeps the style's 20-point line box.
    SelectableText *m_summary;
    SelectableText *m_prompt;
    InkLabel *m_notice;
    QWidget *m_personalRow;
    QHButton *m_edit;
    QHButton *m_remove;
    QHButton *m_copy;
    QHButton *m_use;
};

class EditorPage final : public Page {
    Q_OBJECT
public:
    // The scope and period tabs' padding hangs this far before the page's column (past the
    // fields' own 2-point inset): the page keeps that room on its leading side, and its host lays
    // it out that far before its slot.
    static constexpr int leadingOutset = 10;

    EditorPage(MeetingSkillGalleryModel &model, QWidget *parent);
    void refresh() override;
    QWidget *focusTarget() const override;
    QHTextField *nameField() const { return m_name; }
    QHTextField *commandField() const { return m_command; }
    QHTextField *summaryField() const { return m_summary; }
    QHTextArea *instructionsField() const { return m_instructions; }
    QHTabs *scopeTabs() const { return m_scope; }
    QHTabs *periodTabs() const { return m_period; }
    QWidget *periodSection() const { return m_periodSection; }
    QLabel *counter() const { return m_counter; }
    QHButton *saveButton() const { return m_save; }
    QHButton *cancelButton() const { return m_cancel; }

private:
    QHTextField *m_name;
    QHTextField *m_command;
    QHTextField *m_summary;
    QHTabs *m_scope;
    QWidget *m_periodSection;
    QHTabs *m_period;
    QHTextArea *m_instructions;
    InkLabel *m_counter;
    QVBoxLayout *m_errorSlot;
    QHButton *m_cancel;
    QHButton *m_save;
    bool m_filling = false;
};

class ConfirmPanel final : public Page {
    Q_OBJECT
public:
    ConfirmPanel(MeetingSkillGalleryModel &model, QWidget *parent);
    void refresh() override;
    QString message() const;
    QHButton *button(const QString &title) const;

private:
    InkLabel *m_message;
    QVBoxLayout *m_errorSlot;
};

} // namespace skillgallery
} // namespace qh
