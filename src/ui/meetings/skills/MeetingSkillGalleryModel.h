#pragma once

#include "meetings/questions/MeetingAskSkill.h"
#include "meetings/questions/MeetingSkills.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

class QHDialogCenter;
class MeetingSkillGalleryCatalog;

// The skill gallery's state and every action of its pages: which page shows (the list, one
// skill, the editor), the editor's draft, the confirmation shown over a page, the last
// failure and whether a save or delete runs. Saves and deletes go through the catalogue; the
// model keeps nothing on disk. One model per opened gallery. Main thread.
class MeetingSkillGalleryModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingSkillGalleryModel)
public:
    struct Page {
        enum class Kind { gallery, detail, editor };
        Kind kind = Kind::gallery;
        std::optional<MeetingAskSkill> skill; // for detail
        bool operator==(const Page &) const = default;

        static Page gallery() { return {}; }
        static Page detail(MeetingAskSkill skill) { return {Kind::detail, std::move(skill)}; }
        static Page editor() { return {Kind::editor, std::nullopt}; }
    };
    struct Confirmation {
        enum class Kind { discard, remove };
        Kind kind = Kind::discard;
        bool closing = false;                       // discard: the whole gallery closes after
        std::optional<MeetingPersonalSkill> skill;  // remove: the skill to delete
        bool operator==(const Confirmation &) const = default;

        static Confirmation discard(bool closing) { return {Kind::discard, closing, std::nullopt}; }
        static Confirmation remove(MeetingPersonalSkill skill) { return {Kind::remove, false, std::move(skill)}; }
    };

    MeetingSkillGalleryModel(MeetingSkillGalleryCatalog &catalog, MeetingSkillScope scope,
                             std::function<void(const MeetingAskSkill &)> onUse, std::function<void()> close,
                             bool startsInEditor, QObject *parent = nullptr);
    ~MeetingSkillGalleryModel() override;

    MeetingSkillGalleryCatalog &catalog() const { return *m_catalog; }
    MeetingSkillScope scope() const { return m_scope; }
    const Page &page() const { return m_page; }
    const MeetingSkillDraft &draft() const { return m_draft; }
    const MeetingSkillDraft &originalDraft() const { return m_originalDraft; }
    const std::optional<Confirmation> &confirmation() const { return m_confirmation; }
    const std::optional<MeetingSkillError> &error() const { return m_error; }
    bool isBusy() const { return m_busy; }
    const Page &editorParent() const { return m_editorParent; }
    // How many saves, draft checks and deletes have failed so far: a page showing an error tells
    // a new try that failed the same way from the failure it already shows.
    int failures() const { return m_failures; }

    // Navigation.
    void openEditor(const std::optional<MeetingAskSkill> &skill, bool copy);
    void requestLeave(bool closing);
    void leave(bool closing);
    void requestClose() { requestLeave(true); }
    void showDetail(const MeetingAskSkill &skill);
    // The detail page's actions.
    void askToDelete(const MeetingPersonalSkill &skill);
    void use(const MeetingAskSkill &skill);
    // The discard confirmation's "Keep editing": the error stays.
    void keepEditing();

    QCoro::Task<void> save();
    QCoro::Task<void> remove(MeetingPersonalSkill skill);
    // Fire-and-forget forms for buttons.
    void startSave();
    void startRemove(const MeetingPersonalSkill &skill);
    void startReload();

    // The editor's fields; every change of the draft clears the error. The name carries the
    // command along until the command field has been written once.
    void setDraft(const MeetingSkillDraft &draft);
    void setName(const QString &name);
    void setCommand(const QString &command);
    void setSummary(const QString &summary);
    void setInstructions(const QString &instructions);
    void setScope(MeetingSkillScope scope);
    void setOverviewPeriod(std::optional<MeetingSkillOverviewPeriod> period);

    // What the views show.
    QString title() const;
    bool showsBack() const { return !m_confirmation && m_page.kind != Page::Kind::gallery; }
    static std::vector<MeetingAskSkill> builtInResults(const QString &query);
    std::vector<MeetingAskSkill> personalResults(const QString &query) const;
    static QString noMatchText(const QString &query);
    static QString invocationLine(const MeetingAskSkill &skill);
    // The detail page's skill as the catalogue holds it now, and whether it has gone.
    MeetingAskSkill shownSkill(const MeetingAskSkill &skill) const;
    bool isDeleted(const MeetingAskSkill &skill) const;
    bool canUse(const MeetingAskSkill &skill) const;
    QString notice(const MeetingAskSkill &skill) const;
    static QString instructionsCount(const QString &instructions);
    static QString deleteMessage(const MeetingPersonalSkill &skill);
    static QString errorMessage(MeetingSkillError error);
    static bool offersRetry(MeetingSkillError error);

    // Ends the current dialog of the centre, then runs `then` once the dialog is gone.
    static void dismissGallery(QHDialogCenter *center, std::function<void()> then);

Q_SIGNALS:
    void changed();
    void pageChanged();
    void confirmationChanged();

private:
    void setPage(Page page);
    void setConfirmation(std::optional<Confirmation> confirmation);
    void setError(std::optional<MeetingSkillError> error);

    QPointer<MeetingSkillGalleryCatalog> m_catalog;
    MeetingSkillScope m_scope;
    std::function<void(const MeetingAskSkill &)> m_onUse;
    std::function<void()> m_close;
    Page m_page;
    MeetingSkillDraft m_draft;
    std::optional<Confirmation> m_confirmation;
    std::optional<MeetingSkillError> m_error;
    bool m_busy = false;
    int m_failures = 0;
    MeetingSkillDraft m_originalDraft;
    Page m_editorParent;
};

} // namespace qh
