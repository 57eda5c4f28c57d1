#include "ui/meetings/questions/AskComposerModel.h"

#include "core/UnicodeText.h"

#include <QStringView>

namespace qh {

bool AskComposerModel::isBareCommand(const QString &text)
{
    if (!text.startsWith(QLatin1Char('/')))
        return false;
    // Character by character, not by UTF-16 unit: a letter keeps its combining marks, and a
    // letter beyond the 16-bit range is one letter, not two halves.
    const std::vector<qsizetype> bounds = unicode::graphemeBoundaries(text);
    if (bounds.size() < 2 || bounds[1] != 1)
        return false; // a mark on the slash makes it another character
    for (size_t i = 1; i + 1 < bounds.size(); ++i) {
        const QStringView character = QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i]);
        if (character == QLatin1String("-"))
            continue;
        const char32_t first = unicode::codePointAt(text, bounds[i]);
        if (!unicode::isLetter(first) && !unicode::isNumber(first))
            return false;
    }
    return true;
}

void AskComposerModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_selectedForRemoval = false;
    m_slashDismissed = false;
    m_highlight = 0;
}

void AskComposerModel::setSkill(std::optional<MeetingAskSkill> skill)
{
    if (skill == m_skill)
        return;
    m_skill = std::move(skill);
    m_selectedForRemoval = false;
}

void AskComposerModel::setPickerOpen(bool open)
{
    if (open == m_pickerOpen)
        return;
    m_pickerOpen = open;
    m_search.clear();
    m_highlight = 0;
}

void AskComposerModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    m_highlight = 0;
}

void AskComposerModel::setFocused(bool focused)
{
    m_focused = focused;
    if (!focused)
        m_selectedForRemoval = false;
}

std::optional<QString> AskComposerModel::slashQuery() const
{
    if (m_skill || !isBareCommand(m_text))
        return std::nullopt;
    return m_text.mid(1);
}

bool AskComposerModel::showsSlashMenu() const
{
    return slashQuery() && !m_slashDismissed && (m_focused || m_listHovered) && m_enabled;
}

QString AskComposerModel::menuQuery() const
{
    if (m_pickerOpen)
        return m_search;
    return slashQuery().value_or(QString());
}

std::vector<MeetingAskSkill> AskComposerModel::menuSkills() const
{
    return MeetingAskSkill::matching(menuQuery(), m_skills);
}

bool AskComposerModel::isNoteTooLong() const
{
    return m_skill && m_text.trimmed().size() > kMaxNoteUnits;
}

AskComposerModel::Activation AskComposerModel::activation() const
{
    const int n = int(menuSkills().size());
    if (m_highlight >= 0 && m_highlight < n)
        return Activation::pick;
    if (m_highlight == n)
        return Activation::browse;
    if (m_highlight == n + 1)
        return Activation::create;
    return Activation::none;
}

std::optional<MeetingAskSkill> AskComposerModel::highlightedSkill() const
{
    const std::vector<MeetingAskSkill> skills = menuSkills();
    if (m_highlight >= 0 && m_highlight < int(skills.size()))
        return skills[m_highlight];
    return std::nullopt;
}

AskComposerModel::KeyResult AskComposerModel::fieldKey(int key, Qt::KeyboardModifiers modifiers, Activation *activated)
{
    const bool isDelete = key == Qt::Key_Backspace || key == 0x7F;
    if (isDelete && (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier && m_text.isEmpty() && m_skill) {
        if (m_selectedForRemoval)
            m_skill.reset();
        m_selectedForRemoval = !m_selectedForRemoval;
        return KeyResult::handled;
    }
    m_selectedForRemoval = false;
    if (!showsSlashMenu())
        return KeyResult::ignored;
    if (key == Qt::Key_Tab) {
        if (activated)
            *activated = activation();
        return KeyResult::handled;
    }
    return listKey(key, activated);
}

AskComposerModel::KeyResult AskComposerModel::listKey(int key, Activation *activated)
{
    const int rows = int(menuSkills().size()) + 2;
    switch (key) {
    case Qt::Key_Down:
        m_highlight = ((m_highlight + 1) % rows + rows) % rows;
        return KeyResult::handled;
    case Qt::Key_Up:
        m_highlight = ((m_highlight + rows - 1) % rows + rows) % rows;
        return KeyResult::handled;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        if (activated)
            *activated = activation();
        return KeyResult::handled;
    case Qt::Key_Escape:
        if (m_pickerOpen) {
            setPickerOpen(false);
            m_wantsFieldFocus = true;
        } else {
            m_slashDismissed = true;
        }
        return KeyResult::handled;
    default:
        return KeyResult::ignored;
    }
}

std::optional<AskComposerModel::Ask> AskComposerModel::submit() const
{
    if (!m_enabled || m_answering || isNoteTooLong())
        return std::nullopt;
    if (m_skill)
        return Ask{m_text, m_skill};
    const QString trimmed = m_text.trimmed();
    if (trimmed.isEmpty() || isBareCommand(trimmed))
        return std::nullopt;
    return Ask{trimmed, std::nullopt};
}

void AskComposerModel::pick(const MeetingAskSkill &skill)
{
    if (slashQuery())
        setText(QString());
    setSkill(skill);
    setPickerOpen(false);
    m_wantsFieldFocus = true;
}

void AskComposerModel::refreshPickedSkill(const std::vector<MeetingPersonalSkill> &personal, MeetingSkillScope scope)
{
    if (!m_skill || !m_skill->personal)
        return;
    for (const MeetingPersonalSkill &skill : personal)
        if (skill.id == m_skill->personal->id && skill.scope == scope) {
            setSkill(MeetingAskSkill::fromPersonal(skill));
            return;
        }
    setSkill(std::nullopt);
}

} // namespace qh
