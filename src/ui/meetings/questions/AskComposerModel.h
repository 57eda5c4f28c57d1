#pragma once

#include "meetings/questions/MeetingAskSkill.h"

#include <QString>

#include <optional>
#include <vector>

namespace qh {

// What the question composer decides, apart from drawing: the "/" command being typed, which
// list shows, the highlighted row, the chip marked for removal, what Return sends and the note
// length rule. The host owns the text, the skill and the picker flag and writes them here; the
// composer view reads the results. Main thread.
class AskComposerModel {
public:
    static constexpr int kMaxNoteUnits = 1000;

    struct Ask {
        QString text;
        std::optional<MeetingAskSkill> skill;
        bool operator==(const Ask &) const = default;
    };
    enum class Activation { none, pick, browse, create };
    enum class KeyResult { ignored, handled };

    // The host's values.
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    void setSkill(std::optional<MeetingAskSkill> skill);
    const std::optional<MeetingAskSkill> &skill() const { return m_skill; }
    void setPickerOpen(bool open);
    bool isPickerOpen() const { return m_pickerOpen; }
    void setSearch(const QString &search);
    const QString &search() const { return m_search; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    void setAnswering(bool answering) { m_answering = answering; }
    bool isAnswering() const { return m_answering; }
    void setFocused(bool focused);
    bool isFocused() const { return m_focused; }
    void setListHovered(bool hovered) { m_listHovered = hovered; }
    // Built-ins of the scope, then personal ones (the catalogue's list).
    void setSkills(std::vector<MeetingAskSkill> skills) { m_skills = std::move(skills); }
    // A click anywhere on the composer.
    void clicked() { m_selectedForRemoval = false; }

    // Derived.
    std::optional<QString> slashQuery() const;
    bool showsSlashMenu() const;
    bool skillsShown() const { return m_pickerOpen || showsSlashMenu(); }
    QString menuQuery() const;
    std::vector<MeetingAskSkill> menuSkills() const;
    bool isNoteTooLong() const;
    bool isSkillSelectedForRemoval() const { return m_selectedForRemoval; }
    int highlight() const { return m_highlight; }
    void setHighlight(int row) { m_highlight = row; }
    bool isSlashDismissed() const { return m_slashDismissed; }
    // Hides the "/" menu until the text changes, as Escape does.
    void dismissSlashMenu() { m_slashDismissed = true; }

    // The question field's keys (Up, Down, Left, Right, Tab, Return, Escape, Delete). `activated`
    // tells what a row activation asks the view to do.
    KeyResult fieldKey(int key, Qt::KeyboardModifiers modifiers, Activation *activated = nullptr);
    // The keys of the list (the "/" menu from the field, or the picker's search field).
    KeyResult listKey(int key, Activation *activated = nullptr);
    // What the highlighted row is.
    Activation activation() const;
    std::optional<MeetingAskSkill> highlightedSkill() const;

    // Return or the send button: what to send, if anything. The text is not cleared here.
    std::optional<Ask> submit() const;
    // Picking a skill: a typed "/" command disappears, other text stays as the note.
    void pick(const MeetingAskSkill &skill);
    // After the catalogue changed: a picked personal skill follows its current version, or goes.
    void refreshPickedSkill(const std::vector<MeetingPersonalSkill> &personal, MeetingSkillScope scope);
    // Escape in the picker wants the question field focused again.
    bool takeFocusRequest() { return std::exchange(m_wantsFieldFocus, false); }

    // A "/" followed only by letters, digits and "-" (a lone "/" too).
    static bool isBareCommand(const QString &text);

private:
    QString m_text;
    std::optional<MeetingAskSkill> m_skill;
    bool m_pickerOpen = false;
    QString m_search;
    bool m_enabled = true;
    bool m_answering = false;
    bool m_focused = false;
    bool m_listHovered = false;
    std::vector<MeetingAskSkill> m_skills;
    bool m_selectedForRemoval = false;
    int m_highlight = 0;
    bool m_slashDismissed = false;
    bool m_wantsFieldFocus = false;
};

} // namespace qh
