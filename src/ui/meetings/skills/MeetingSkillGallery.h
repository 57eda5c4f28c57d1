#pragma once

#include "meetings/questions/MeetingAskSkill.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace qh {

class MeetingSkillCatalog;
class MeetingSkillGalleryModel;
class QHDialogCenter;
class QHIconButton;

namespace skillgallery {
class Page;
}

// The skill gallery's card: a header with Back, the title and Close over the current page (the
// list, one skill, the editor) or the confirmation shown over it. It draws the model and
// sends every action to it; the only state of its own is the list's search text and the focus.
// Escape anywhere in the card asks the model to close. Main thread.
class MeetingSkillGallery final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingSkillGallery)
public:
    explicit MeetingSkillGallery(MeetingSkillGalleryModel &model, QWidget *parent = nullptr);
    ~MeetingSkillGallery() override;

    MeetingSkillGalleryModel &model() const { return m_model; }
    QString title() const;
    QHIconButton *backButton() const { return m_back; }
    QHIconButton *closeButton() const { return m_close; }
    QLabel *titleLabel() const { return m_title; }
    QWidget *page() const;
    // The list's search text (kept while a skill is visited).
    QString query() const { return m_query; }
    void setQuery(const QString &query);

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void refresh();
    void recentre();
    void placeFocus();
    void fitTitle();

    MeetingSkillGalleryModel &m_model;
    QWidget *m_card;
    QHIconButton *m_back;
    QLabel *m_title;
    QHIconButton *m_close;
    QWidget *m_body;
    QPointer<skillgallery::Page> m_page;
    QPointer<QWidget> m_heldFocus; // where the keyboard was when a save or delete began
    QString m_query;
    QString m_fullTitle;
    bool m_reloaded = false;
};

// Shows the gallery as a form dialog of the centre, on a fresh model over the catalogue: the
// list, or the editor of a new skill. "Use Skill" closes it and then hands the skill over;
// `closed` runs once the dialog is gone, however it went.
void presentSkillGallery(QHDialogCenter &center, MeetingSkillCatalog &catalog, MeetingSkillScope scope, bool newSkill,
                         std::function<void(const MeetingAskSkill &)> onUse, std::function<void()> closed);

} // namespace qh
