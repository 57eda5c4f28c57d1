#pragma once

#include "ui/onboarding/popups/ReferenceCard.h"
#include "vocabulary/dictionary/SpokenCommands.h"

#include <QSet>
#include <QWidget>

#include <functional>

namespace qh {

class SettingsRow;
class SettingsSection;

// The spoken commands to say while dictating in any app, as the main window's modal: those that
// always work, and the punctuation words that need AI Enhancement (dimmed, with a footnote, while
// it is off). The lists follow the dictation languages: English, Spanish or both.
class VoiceCommandsPopup final : public ReferenceCard {
    Q_OBJECT
public:
    struct State {
        std::function<bool()> aiEnabled;
        std::function<QSet<QString>()> languages;
    };

    // "en" without "es": English; "es" without "en": Spanish; both or neither: both.
    static SpokenCommands::LanguageChoice commandLanguage(const QSet<QString> &codes);
    static std::vector<SpokenCommands::ReferenceEntry> aiOnlyEntries(SpokenCommands::LanguageChoice choice);
    // The phrases in curly quotes, joined as alternatives ("“new line” or “line break”").
    static QString phrasesTitle(const QStringList &phrases);
    static QString keycapText(const SpokenCommands::ReferenceEntry::Writes &writes);
    static QString keycapName(const SpokenCommands::ReferenceEntry::Writes &writes);

    VoiceCommandsPopup(State state, std::function<void()> onClose, QWidget *parent = nullptr);
    // Re-reads AI Enhancement and the languages (the presenter calls it on their changes).
    void refresh();
    // Each section's rows as "title|keycap", for tests.
    QStringList rowSummaries(int section) const;
    bool aiRowsDimmed() const { return m_dimmed; }
    bool showsFootnote() const;

private:
    struct Row {
        QString summary;
        SettingsRow *row;
    };
    // Brings a section's rows to `entries` in place: the rows that stay are kept (a reader's
    // place, the lists' scroll), the others go and the new ones come in order.
    void showEntries(int section, const std::vector<SpokenCommands::ReferenceEntry> &entries, bool dimmed);

    State m_state;
    QList<SettingsSection *> m_sections;
    QList<QList<Row>> m_rows;
    bool m_dimmed = false;
};

} // namespace qh
