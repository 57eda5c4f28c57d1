/*
 * Shows the spoken commands as rows of a quoted phrase and a key cap, in two sections addressed by
 * position: 0 for those that work always, 1 for those that need AI Enhancement. refresh reads the
 * state callbacks, turns the language codes into a choice and hands each section its entries.
 * showEntries then reconciles the rows already on the card with those entries, using the
 * "title|keycap" summary as a row's identity. The static helpers hold no state and supply the
 * choice, the entries and the texts.
 */
#include "ui/onboarding/popups/VoiceCommandsPopup.h"

#include "ui/design/controls/QHBadge.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/main/settings/SettingsBlocks.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>

namespace qh {

namespace {

QString trText(const char *text)
{
    return QCoreApplication::translate("VoiceCommands", text);
}

using Entry = SpokenCommands::ReferenceEntry;
using Writes = Entry::Writes;

// A command with a single phrase that writes a mark, the form of all the entries in aiOnlyEntries.
Entry entry(const char *phrase, const char *mark)
{
    return {{QString::fromUtf8(phrase)}, {Writes::Kind::Symbol, QString::fromUtf8(mark)}};
}

} // namespace

// The result has three states: false for English, true for Spanish, empty for both. Other codes do
// not count, so {"en", "fr"} gives English and {"fr"} alone gives both.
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
    // An empty choice differs from both true and false, so both blocks run and give six entries,
    // English first. A choice of false skips the second block and leaves the three English ones.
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
    // An empty list gives an empty title and a single phrase just its quotes. Three phrases a, b
    // and c give “a”, “b” or “c”.
    if (quoted.size() <= 1)
        return quoted.value(0);
    const QString last = quoted.takeLast();
    // Both places are filled in a single arg call, so a phrase that contained a "%2" would not be
    // taken for a placeholder.
    return trText("%1 or %2").arg(quoted.join(QStringLiteral(", ")), last);
}

// A paragraph that also writes a mark shows both: "." gives ". ¶", and no mark gives "¶" alone.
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

// The accessible name of the cap, putting words in place of the signs ¶ and ↵.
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
    // The order fixes the indexes that refresh and showsFootnote use.
    m_sections << new SettingsSection(trText("Always"))
               << new SettingsSection(trText("With AI Enhancement"), std::nullopt, trText("These work while AI Enhancement is on."));
    for (SettingsSection *section : std::as_const(m_sections))
        lists()->addWidget(section);
    // One list of rows per section has to exist before refresh, since showEntries indexes m_rows
    // directly.
    m_rows.resize(m_sections.size());
    refresh();
}

void VoiceCommandsPopup::refresh()
{
    // A missing callback reads as AI Enhancement off, and below as no languages chosen, which
    // lists both.
    const bool ai = m_state.aiEnabled && m_state.aiEnabled();
    const auto language = commandLanguage(m_state.languages ? m_state.languages() : QSet<QString>());
    m_dimmed = !ai;
    showEntries(0, SpokenCommands::referenceEntries(language), false);
    showEntries(1, aiOnlyEntries(language), !ai);
    // Set before fitLists, because the footnote's line counts in the height it measures.
    m_sections.at(1)->footnote()->setVisible(!ai);
    // The lists scroll within their bound; the header stays in place.
    fitLists();
}

void VoiceCommandsPopup::showEntries(int index, const std::vector<Entry> &entries, bool dimmed)
{
    SettingsSection *section = m_sections.at(index);
    QList<Row> &shown = m_rows[index];
    QList<Row> rows;
    for (const Entry &e : entries) {
        const QString title = phrasesTitle(e.phrases);
        const QString summary = title + QLatin1Char('|') + keycapText(e.writes);
        // A row that is found moves from shown to rows, so what is left in shown at the end is
        // what has to go. It also means that one row cannot serve two equal entries. Going from
        // both languages to Spanish, “coma”, “punto” and “dos puntos” are kept and the three
        // English rows are left over.
        const auto kept = std::find_if(shown.begin(), shown.end(), [&](const Row &r) { return r.summary == summary; });
        if (kept != shown.end()) {
            rows << *kept;
            shown.erase(kept);
            continue;
        }
        auto *row = new SettingsRow(title);
        auto *cap = new QHKeycap(keycapText(e.writes));
        cap->setAccessibleName(keycapName(e.writes));
        row->setTrailing(cap);
        row->setProperty("summary", summary);
        rows << Row{summary, row};
    }
    for (const Row &gone : std::as_const(shown))
        delete gone.row;
    // The dividers hold nothing: they are laid again between the rows in their new order.
    QVBoxLayout *layout = section->card()->rows();
    // Takes everything out of the layout. A kept row stays alive, as deleting a layout item does
    // not delete its widget; any other widget, such as a divider, is deleted here.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget(); w && !std::any_of(rows.cbegin(), rows.cend(), [w](const Row &r) { return r.row == w; }))
            delete w;
        delete item;
    }
    for (const Row &r : std::as_const(rows)) {
        if (layout->count() > 0)
            section->addDivider();
        section->addRow(r.row);
        // Applies to kept rows too, since AI Enhancement may have changed while the entries did
        // not. Setting a null effect deletes the old one, and a row that is already faded keeps
        // its effect.
        if (!dimmed) {
            r.row->setGraphicsEffect(nullptr);
        } else if (!r.row->graphicsEffect()) {
            auto *fade = new QGraphicsOpacityEffect(r.row);
            fade->setOpacity(0.5);
            r.row->setGraphicsEffect(fade);
        }
    }
    // The list the next call compares with.
    shown = rows;
}

QStringList VoiceCommandsPopup::rowSummaries(int section) const
{
    QStringList summaries;
    // value() gives an empty list for a section out of range, so the result is empty too.
    for (const Row &r : m_rows.value(section))
        summaries << r.summary;
    return summaries;
}

bool VoiceCommandsPopup::showsFootnote() const
{
    return !m_sections.at(1)->footnote()->isHidden();
}

} // namespace qh

#include "moc_VoiceCommandsPopup.cpp"
