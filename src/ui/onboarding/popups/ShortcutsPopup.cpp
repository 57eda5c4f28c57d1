/*
 * Lays out the keyboard shortcuts card and keeps its clash warning up to date. The constructor
 * turns plain KeyRow data into sections through keySection and keyRow, and puts in live controls
 * where a service is given for them. The warning is the Meeting Notes section's footnote: refresh
 * re-reads both shortcuts and shows or hides it, at the end of construction and whenever a named
 * shortcut changes. Services left null or empty drop their section, control or effect, and the
 * rest of the card still works.
 */
#include "ui/onboarding/popups/ShortcutsPopup.h"

#include "core/IcuFormat.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/scratchpad/page/ScratchpadShortcutDialog.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/ShortcutRecorder.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace qh {

namespace {

// Gives the free functions and the constructor one translation context. The comment is part of the
// lookup, telling apart texts that are spelled alike, so it is changed together with the
// translations.
QString trText(const char *text, const char *comment = nullptr)
{
    return QCoreApplication::translate("ShortcutsPopup", text, comment);
}

// One row of fixed keys. Without a joiner the caps stand side by side; with one, it is put between
// each two neighbours.
struct KeyRow {
    QString title;
    std::optional<QString> detail;
    QStringList keys;
    std::optional<QString> joiner;
};

// A settings row whose control is the keys as key caps, joined by a word or sign.
SettingsRow *keyRow(const KeyRow &row)
{
    auto *settingsRow = new SettingsRow(row.title, row.detail);
    auto *keys = new QWidget;
    auto *line = new QHBoxLayout(keys);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    // Collects what is shown, in order, for the accessible name and the "keys" property. Keys
    // "Esc" and "Ctrl+[" with the joiner "or" give "Esc or Ctrl+[", and the property of the row
    // "Back" becomes "Back|Esc or Ctrl+[".
    QStringList spoken;
    for (int i = 0; i < row.keys.size(); ++i) {
        if (i > 0 && row.joiner) {
            auto *joiner = new ListText(*row.joiner, QHTextStyle::body, QHColor::foregroundTertiary, keys);
            qhLeaveOutOfAccessibleTree(joiner);
            line->addWidget(joiner);
            spoken << *row.joiner;
        }
        auto *keycap = new QHKeycap(row.keys.at(i), keys);
        qhLeaveOutOfAccessibleTree(keycap);
        line->addWidget(keycap);
        spoken << row.keys.at(i);
    }
    // One element for assistive tools: the keys and joiners read in a row, none of them apart
    // (a lone "or", a keycap saying the row's name again).
    keys->setAccessibleName(spoken.join(QLatin1Char(' ')));
    settingsRow->setTrailing(keys);
    // Read back by keyRows, which tells the key rows from the others by this property.
    settingsRow->setProperty("keys", QString(row.title + QLatin1Char('|') + spoken.join(QLatin1Char(' '))));
    return settingsRow;
}

// Dividers go between rows, not after the last, so a caller that adds another row to the section
// adds a divider first, as the constructor does for the voice commands.
SettingsSection *keySection(const QString &title, const QList<KeyRow> &rows)
{
    auto *section = new SettingsSection(title);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0)
            section->addDivider();
        section->addRow(keyRow(rows.at(i)));
    }
    return section;
}

} // namespace

// Both values have to be present before they are compared: two shortcuts that are not set would
// otherwise count as equal and raise the warning. The match is on the description text, so
// "Ctrl+Alt+D" twice is a clash while customKey is true, and none while it is false.
bool ShortcutsPopup::conflicts(bool customKey, const std::optional<QString> &notes, const std::optional<QString> &dictation)
{
    return customKey && notes && dictation && *notes == *dictation;
}

// The base class is initialised before m_services, so services.onClose is read before the struct
// is moved from.
ShortcutsPopup::ShortcutsPopup(Services services, QWidget *parent)
    : ReferenceCard(trText("Keyboard Shortcuts"), trText("They work in any app, with Quillhaven in the background."),
                    services.onClose, parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("shortcutsPopup"));
    // The widget the sections layout belongs to, which is the scroll area's content; the dictation
    // section's factory is given it.
    QWidget *listsWidget = lists()->parentWidget();
    QVBoxLayout *sections = lists();
    // Both the factory and the section it returns may be missing; the card then starts with "While
    // You Dictate".
    if (m_services.dictationSection) {
        if (QWidget *dictation = m_services.dictationSection(listsWidget))
            sections->addWidget(dictation);
    }

    auto *whileDictating = keySection(trText("While You Dictate"),
                                      {{trText("Keep going without holding"),
                                        trText("Press Space while you hold the key, or tap the key instead of holding it."),
                                        {trText("Space", "The space bar, on a key cap")}, std::nullopt},
                                       {trText("Cancel the dictation"), trText("While it records or is being written."),
                                        {QStringLiteral("Esc")}, std::nullopt}});
    whileDictating->addDivider();
    auto *commandsRow = new SettingsRow(trText("Punctuation and new lines"), trText("Say “question mark” or “new line”."));
    auto *commands = new QHButton(trText("Voice Commands…"), {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm});
    commands->setObjectName(QStringLiteral("voiceCommandsButton"));
    connect(commands, &QAbstractButton::clicked, this, [this] {
        if (m_services.onVoiceCommands)
            m_services.onVoiceCommands();
    });
    commandsRow->setTrailing(commands);
    whileDictating->addRow(commandsRow);
    sections->addWidget(whileDictating);

    // The footnote is there from the start, shown only while the shortcuts clash.
    auto *notes = new SettingsSection(trText("Meeting Notes"), std::nullopt,
                                      trText("This is also your dictation shortcut. Choose a different one for notes."));
    // Has to be set before the first refresh, which uses the pointer without a check.
    m_conflict = notes->footnote();
    // The clash is the only warning, and it comes up beside the recorder, outside the focus: a
    // reader hears it as it appears (the toast says only that the shortcut was saved).
    QHNoticeAnnouncement::attach(m_conflict, [label = m_conflict] { return label->text(); });
    auto *notesRow = new SettingsRow(trText("Take notes or stop"));
    // Without the shortcuts service the row stays, but has no recorder, and refresh finds nothing
    // to warn about.
    if (m_services.shortcuts) {
        auto *recorder = new ShortcutRecorder(*m_services.shortcuts, notesShortcutName);
        recorder->onCapturing = m_services.onCapturing;
        notesRow->setControlWidth(SettingsControlWidth::fitting);
        notesRow->setTrailing(recorder);
        // A change of either shortcut can start or end a clash, so refresh runs for every name. It
        // also comes before the toast's test, because it updates m_notes: a cleared shortcut
        // leaves that empty and no toast is shown.
        connect(m_services.shortcuts, &NamedShortcuts::changed, this, [this](const QString &name) {
            refresh();
            // A shortcut recorded here, not one cleared: saved, even when it clashes.
            if (name == notesShortcutName && m_notes && m_services.toast)
                m_services.toast(trText("Shortcut saved"));
        });
    }
    notes->addRow(notesRow);
    sections->addWidget(notes);

    // Without the binding, m_scratchpadPill stays null, and so does what scratchpadShortcutPill()
    // returns.
    if (m_services.scratchpadShortcut) {
        auto *scratchpad = new SettingsSection(trText("Scratchpad"));
        auto *row = new SettingsRow(trText("Show or hide the scratchpad"), trText("Hold it to dictate into the note."));
        m_scratchpadPill = new ScratchpadShortcutPill(*m_services.scratchpadShortcut, m_services.dialogs);
        row->setControlWidth(SettingsControlWidth::fitting);
        row->setTrailing(m_scratchpadPill);
        scratchpad->addRow(row);
        sections->addWidget(scratchpad);
    }

    // The last key follows the number of pages: six titles give "Ctrl+1 – Ctrl+6". The lower bound
    // of 1 keeps an empty list from showing "Ctrl+0".
    const int pages = int(m_services.pageTitles.size());
    sections->addWidget(keySection(
        trText("In Quillhaven"),
        {{intl::narrowAndList(m_services.pageTitles, QLocale()), std::nullopt,
          {QStringLiteral("Ctrl+1"), QStringLiteral("Ctrl+%1").arg(std::max(1, pages))}, QStringLiteral("–")},
         {trText("Settings"), std::nullopt, {QStringLiteral("Ctrl+,")}, std::nullopt},
         {trText("Search the page"), std::nullopt, {QStringLiteral("Ctrl+F")}, std::nullopt},
         {trText("Add a word, take notes on Meetings or start a note"), std::nullopt, {QStringLiteral("Ctrl+N")}, std::nullopt},
         {trText("Import into the Dictionary or Replacements"), std::nullopt, {QStringLiteral("Ctrl+O")}, std::nullopt},
         {trText("Undo a deletion"), trText("While its card shows."), {QStringLiteral("Ctrl+Z")}, std::nullopt},
         {trText("Keyboard Shortcuts"), std::nullopt, {QStringLiteral("Ctrl+/")}, std::nullopt}}));
    sections->addWidget(keySection(
        trText("In Lists"),
        {{trText("Move through Home, the Dictionary or Replacements"), trText("After clicking a row, or ↓ from the search."),
          {QStringLiteral("↑"), QStringLiteral("↓")}, std::nullopt},
         {trText("Copy a transcript, or edit a word or replacement"), std::nullopt, {trText("Enter", "The Enter key, on a key cap")}, std::nullopt},
         {trText("Show what you said, or turn a replacement on or off"), std::nullopt,
          {trText("Space", "The space bar, on a key cap")}, std::nullopt},
         {trText("Delete it"), trText("Undo brings it back."), {trText("Delete", "The Delete key, on a key cap")}, std::nullopt}}));
    sections->addWidget(keySection(
        trText("On Meetings"),
        {{trText("Search every meeting"), std::nullopt, {QStringLiteral("Ctrl+K")}, std::nullopt},
         {trText("Back"), std::nullopt, {QStringLiteral("Esc"), QStringLiteral("Ctrl+[")}, trText("or")},
         {trText("Move through the list a meeting was opened from"), std::nullopt, {QStringLiteral("J"), QStringLiteral("K")},
          std::nullopt}}));
    // The footnote is shown or hidden before the lists are measured, as a hidden widget adds
    // nothing to the layout's size hint.
    refresh();
    fitLists();
}

void ShortcutsPopup::refresh()
{
    // Kept in a member, as the handler of NamedShortcuts::changed reads it right after this call.
    m_notes = m_services.shortcuts ? m_services.shortcuts->description(notesShortcutName) : std::nullopt;
    const std::optional<QString> dictation = m_services.shortcuts ? m_services.shortcuts->description(dictationShortcutName)
                                                                  : std::nullopt;
    // An unset callback counts as no custom key, which rules the warning out.
    const bool custom = m_services.customDictationKey && m_services.customDictationKey();
    m_conflict->setVisible(conflicts(custom, m_notes, dictation));
}

bool ShortcutsPopup::showsConflict() const
{
    // Asks whether the footnote itself was hidden. isVisible() would also be false while the card
    // is not on screen, so the answer would depend on the window.
    return !m_conflict->isHidden();
}

QStringList ShortcutsPopup::keyRows() const
{
    QStringList rows;
    // Searches the whole tree below the card. Rows for which keyRow did not set the property, such
    // as the one with the Voice Commands button, are passed over.
    for (auto *row : findChildren<SettingsRow *>())
        if (row->property("keys").isValid())
            rows << row->property("keys").toString();
    return rows;
}

} // namespace qh

#include "moc_ShortcutsPopup.cpp"
