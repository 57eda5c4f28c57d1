#pragma once

#include "meetings/questions/MeetingAskSkill.h"
#include "ui/meetings/questions/AskComposerModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>

class QLabel;
class QLineEdit;

namespace qh {

class AskInputField;
class QHChip;
class MeetingAskSkillsMenu;
class MeetingSkillCatalog;
class QHIconButton;
class TokenLabel;
class QHAnimator;

// The question field with skills: a "/" menu while a slash command is typed, the Skills button
// with its searchable picker, the picked skill as a chip before the text (Delete twice removes
// it), the 1,000-unit note rule, and what Return sends. It never talks to the question session:
// questions go to the host through onAsk, and the host clears the text. The lists float above
// the field in the overlay host (the composer's parent unless set). Main thread.
class AskComposer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AskComposer)
public:
    struct Options {
        MeetingSkillScope scope = MeetingSkillScope::Library;
        bool compact = false;
        bool showsSkillsButton = true;
    };

    AskComposer(const QString &placeholder, Options options, QWidget *parent = nullptr);
    ~AskComposer() override;

    // The skills come from the catalogue (loaded once when the composer is first shown and
    // followed as personal skills change); setSkills serves hosts without one.
    void setCatalog(MeetingSkillCatalog *catalog);
    void setSkills(std::vector<MeetingAskSkill> skills);
    // Controls of the host's, shown in the field's row before the Skills button; the composer
    // takes them over.
    void setAccessory(QWidget *accessory);

    QString text() const;
    void setText(const QString &text);
    const std::optional<MeetingAskSkill> &skill() const { return m_model.skill(); }
    void setSkill(std::optional<MeetingAskSkill> skill);
    bool isPickerOpen() const { return m_model.isPickerOpen(); }
    void setPickerOpen(bool open);
    void setPlaceholder(const QString &placeholder);
    void setInputEnabled(bool enabled);
    void setAnswering(bool answering);
    void setOverlayHost(QWidget *host);
    void setFieldFocused(bool focused);

    AskInputField *field() const { return m_field; }
    MeetingAskSkillsMenu *menu() const { return m_menu; }
    QWidget *overlay() const { return m_overlay; }
    // How far the lists have faded in (0 to 1).
    QHAnimator *overlayFade() const { return m_overlayFade; }
    QLineEdit *searchField() const { return m_search; }
    QHIconButton *skillsButton() const { return m_skillsButton; }
    const AskComposerModel &model() const { return m_model; }
    QString noteWarning() const;

    std::function<void(const QString &, const std::optional<MeetingAskSkill> &)> onAsk;
    std::function<void()> onStop;
    std::function<void()> onExit;
    std::function<void(bool)> onSkillsShown;
    // Browse (false) or create (true) in the skill gallery; the host presents it and calls
    // galleryClosed() when it is gone.
    std::function<void(bool newSkill)> onOpenGallery;
    void galleryClosed();
    // A skill chosen in the gallery: picked as from the menu.
    void useSkill(const MeetingAskSkill &skill) { pick(skill); }

Q_SIGNALS:
    // The text, the chosen skill or the picker's openness changed, whoever changed it.
    void changed();

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void placeOverlay();
    void showOverlay(bool shown);
    void followFade();
    void activate(AskComposerModel::Activation activation);
    void pick(const MeetingAskSkill &skill);
    void openGallery(bool newSkill);
    void submit();

    Options m_options;
    QString m_placeholder;
    AskComposerModel m_model;
    QPointer<MeetingSkillCatalog> m_catalog;
    AskInputField *m_field;
    QHIconButton *m_skillsButton;
    QWidget *m_accessoryRow = nullptr;
    QPointer<QWidget> m_accessory;
    QPointer<QHChip> m_chip;
    QPointer<QWidget> m_overlayHost;
    QPointer<QWidget> m_overlay; // lives in the overlay host, which may go first
    QWidget *m_searchRow;
    QLineEdit *m_search;
    MeetingAskSkillsMenu *m_menu;
    QPointer<TokenLabel> m_warning;
    QPointer<QWidget> m_shadow;
    QHAnimator *m_overlayFade;
    bool m_syncing = false;
    bool m_loaded = false;
    std::optional<bool> m_reportedShown;
    std::optional<std::tuple<QString, int, int>> m_galleryReturn;
    std::tuple<QString, std::optional<MeetingAskSkill>, bool> m_announced;
};

} // namespace qh
