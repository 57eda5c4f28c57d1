#include "ui/onboarding/popups/VoiceCommandsPopup.h"

#include "ui/design/controls/QHBadge.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/main/settings/SettingsBlocks.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLocale>
#include <QVBoxLayout>

namespace qh {

namespace {

QString trText(const char *text)
{
    return QCoreApplication::translate("VoiceCommands", text);
}

using Entry = SpokenCommands::ReferenceEntry;
using Writes = Entry::Writes;

Entry entry(const char *phrase, const char *mark)
{
    return {{QString::fromUtf8(phrase)}, {Writes::Kind::Symbol, QString::fromUtf8(mark)}};
}

} // namespace

SpokenCommands::LanguageChoice VoiceCommandsPopup::commandLanguage(const QSet<QString> &codes)
{
    const bool en = codes.contains(QStringLiteral("en"));
    const bool es = codes.contains(QStringLiteral("es"));
    if (en && !es)
        return false;
    if (es && !en)
        return true;
    return std::nullopt;
}

std::vector<SpokenCommands::ReferenceEntry> VoiceCommandsPopup::aiOnlyEntries(SpokenCommands::LanguageChoice choice)
{
    std::vector<Entry> entries;
    if (choice != std::optional(true))
        entries.insert(entries.end(), {entry("comma", ","), entry("period", "."), entry("colon", ":")});
    if (choice != std::optional(false))
        entries.insert(entries.end(), {entry("coma", ","), entry("punto", "."), entry("dos puntos", ":")});
    return entries;
}

QString VoiceCommandsPopup::phrasesTitle(const QStringList &phrases)
{
    QStringList quoted;
    for (const QString &phrase : phrases)
        quoted << QStringLiteral("“%1”").arg(phrase);
    if (quoted.size() <= 1)
        return quoted.value(0);
    const QString last = quoted.takeLast();
    return trText("%1 or %2").arg(quoted.join(QStringLiteral(", ")), last);
}

QString VoiceCommandsPopup::keycapText(const Writes &writes)
{
    switch (writes.kind) {
    case Writes::Kind::Symbol: return writes.mark.value_or(QString());
    case Writes::Kind::Paragraph:
        return writes.mark ? *writes.mark + QStringLiteral(" ¶") : QStringLiteral("¶");
    case Writes::Kind::LineBreak: return QStringLiteral("↵");
    }
    return {};
}

QString VoiceCommandsPopup::keycapName(const Writes &writes)
{
    switch (writes.kind) {
    case Writes::Kind::Symbol: return writes.mark.value_or(QString());
    case Writes::Kind::Paragraph: return writes.mark ? trText("Period and new paragraph") : trText("New paragraph");
    case Writes::Kind::LineBreak: return trText("New line");
    }
    return {};
}

VoiceCommandsPopup::VoiceCommandsPopup(State state, std::function<void()> onClose, QWidget *parent)
    : ReferenceCard(trText("Voice Commands"), trText("Say them while you dictate, in any app."), std::move(onClose), parent)
    , m_state(std::move(state))
{
    setObjectName(QStringLiteral("voiceCommandsPopup"));
    refresh();
}

void VoiceCommandsPopup::refresh()
{
    for (QWidget *section : std::as_const(m_sections)) {
        lists()->removeWidget(section);
        section->deleteLater();
    }
    m_sections.clear();
    const bool ai = m_state.aiEnabled && m_state.aiEnabled();
    const auto language = commandLanguage(m_state.languages ? m_state.languages() : QSet<QString>());
    m_dimmed = !ai;
    const auto build = [this](const QString &title, const std::optional<QString> &footnote, const std::vector<Entry> &entries,
                              bool dimmed) {
        auto *section = new SettingsSection(title, std::nullopt, footnote);
        bool first = true;
        for (const Entry &e : entries) {
            if (!first)
                section->addDivider();
            first = false;
            auto *row = new SettingsRow(phrasesTitle(e.phrases));
            auto *cap = new QHKeycap(keycapText(e.writes));
            cap->setAccessibleName(keycapName(e.writes));
            row->setTrailing(cap);
            row->setProperty("summary", QString(row->title() + QLatin1Char('|') + keycapText(e.writes)));
            if (dimmed) {
                auto *fade = new QGraphicsOpacityEffect(row);
                fade->setOpacity(0.5);
                row->setGraphicsEffect(fade);
            }
            section->addRow(row);
        }
        lists()->addWidget(section);
        m_sections << section;
    };
    build(trText("Always"), std::nullopt, SpokenCommands::referenceEntries(language), false);
    build(trText("With AI Enhancement"),
          ai ? std::nullopt : std::optional<QString>(trText("These work while AI Enhancement is on.")), aiOnlyEntries(language), !ai);
    // The lists scroll within their bound; the header stays in place.
    fitLists();
}

QStringList VoiceCommandsPopup::rowSummaries(int section) const
{
    QStringList rows;
    if (section < 0 || section >= m_sections.size())
        return rows;
    for (auto *row : m_sections.at(section)->findChildren<SettingsRow *>())
        rows << row->property("summary").toString();
    return rows;
}

bool VoiceCommandsPopup::showsFootnote() const
{
    return m_sections.size() > 1 && static_cast<SettingsSection *>(m_sections.at(1))->footnote();
}

} // namespace qh

#include "moc_VoiceCommandsPopup.cpp"
