#include "ui/main/settings/MeetingsSettingsPane.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/AppAppearance.h"

#include "ai/AiAvailability.h"
#include "ai/EnhancementService.h"
#include "shell/ShellServices.h"
#include "speech/SupportedLanguage.h"
#include "input/HotkeyManager.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHMenuSelect.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHFadePresence.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/controls/QHSwitch.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/main/settings/MeetingsSetupBanner.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/ShortcutRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QRegularExpression>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qh {

namespace {
using Key = MeetingSettingValues::Key;
using Calendar = MeetingFeatureService::CalendarState;

QString tr(const char *text)
{
    return QCoreApplication::translate("MeetingsSettingsPane", text);
}

const QString notesShortcutName = QStringLiteral("toggleMeetingNotes");
} // namespace

QList<NotesLanguageOption> notesLanguageOptions(const QSet<QString> &selectedLanguages)
{
    QList<NotesLanguageOption> options{{QStringLiteral("auto"), tr("The Meeting’s Language")}};
    QStringList codes(selectedLanguages.begin(), selectedLanguages.end());
    std::sort(codes.begin(), codes.end());
    for (const QString &code : codes) {
        QString title = code;
        for (const SupportedLanguage &language : SupportedLanguage::all())
            if (language.code == code)
                title = language.localizedName();
        options.append({code, title});
    }
    return options;
}

QString tripleTapTitle(const std::optional<QString> &keyLabel)
{
    return tr("Triple-tap %1 for notes").arg(keyLabel.value_or(tr("the dictation key")));
}

MeetingsSettingsPane::MeetingsSettingsPane(Services services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    // What meeting notes still lack comes first, while they lack anything.
    if (m_services.meetings) {
        m_setupBanner = new MeetingsSetupBanner(*m_services.meetings);
        layout->addWidget(m_setupBanner);
        const auto follow = [this] { m_setupBanner->setVisible(m_services.meetings->setupNeedsAttention()); };
        connect(m_services.meetings, &MeetingFeatureService::setupModelsChanged, this, follow);
        connect(m_services.meetings, &MeetingFeatureService::systemAudioChanged, this, follow);
        follow();
    }

    const auto addToggle = [this](SettingsSection *section, Key key, const QString &title, const std::optional<QString> &detail,
                                  const char *name) {
        auto *row = new SettingsToggleRow(title, detail);
        row->setObjectName(QLatin1String(name));
        row->onToggled = [this, key](bool on) { write(key, on); };
        m_toggles.insert(int(key), row);
        section->addRow(row);
        return row;
    };

    // Noticing meetings.
    auto *noticing = new SettingsSection(tr("Noticing Meetings"), std::nullopt,
                                         tr("You’re responsible for letting others know when you record a meeting."));
    addToggle(noticing, Key::suggestionsEnabled, tr("Notice meetings"),
              tr("Notices calls in meeting apps and browsers. Accessibility helps detect calls while your microphone is off."),
              "noticeMeetings");
    noticing->addDivider();
    auto *when = new SettingsRow(tr("When a meeting starts"), tr("Ask first, take notes at once, or do nothing."));
    m_whenDetected = new QHMenuSelect(tr("When a meeting starts"),
                                      {{QStringLiteral("ask"), tr("Ask Me"), {}},
                                       {QStringLiteral("start"), tr("Take Notes"), {}},
                                       {QStringLiteral("nothing"), tr("Do Nothing"), {}}},
                                      164, std::nullopt, QHPopoverAlignment::Trailing);
    m_whenDetected->setObjectName(QStringLiteral("whenDetected"));
    connect(m_whenDetected, &QHMenuSelect::selectionChosen, this, [this](const QVariant &v) { write(Key::whenDetected, v); });
    when->setTrailing(m_whenDetected);
    noticing->addRow(when);
    noticing->addDivider();
    addToggle(noticing, Key::stopWhenCallEnds, tr("Stop when the call ends"),
              tr("Stops after a confirmed call ending. If the call status is unclear, recording continues and you’re asked."),
              "stopWhenCallEnds");
    noticing->addDivider();
    auto *maximum = new SettingsRow(tr("Maximum length"), tr("You get a warning five minutes before notes stop."));
    QList<QHMenuSelect::Option> hours;
    for (int h = 1; h <= 4; ++h)
        hours.append({double(h * 3600), h == 1 ? tr("1 hour") : tr("%1 hours").arg(h), {}});
    m_maximum = new QHMenuSelect(tr("Maximum length"), hours, 164, std::nullopt, QHPopoverAlignment::Trailing);
    m_maximum->setObjectName(QStringLiteral("maximumLength"));
    connect(m_maximum, &QHMenuSelect::selectionChosen, this, [this](const QVariant &v) { write(Key::maximumDuration, v); });
    maximum->setTrailing(m_maximum);
    noticing->addRow(maximum);
    layout->addWidget(noticing);

    // Calendar.
    auto *calendar = new SettingsSection(tr("Calendar"));
    m_calendarRow = new SettingsRow(tr("Use my calendar"), QString());
    m_calendarRow->setObjectName(QStringLiteral("useCalendar"));
    m_calendarRow->setControlWidth(SettingsControlWidth::fitting);
    auto *control = new QWidget;
    auto *controls = new QHBoxLayout(control);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(12);
    // The calendar is the .ics files the user chooses: while none can be read, the way to
    // choose one is beside the switch.
    m_openCalendar = new SettingsButton(tr("Add Calendar…"), QHButtonStyle::Variant::secondary, 0);
    m_openCalendar->setObjectName(QStringLiteral("openCalendarSettings"));
    connect(m_openCalendar, &QAbstractButton::clicked, this, &MeetingsSettingsPane::openAddCalendarDialog);
    const Clock &clock = m_services.clock ? *m_services.clock : SystemClock::monotonic();
    auto *spinner = new QHSpinner(14, QHSpinner::Period::standard, nullptr, clock);
    spinner->setColor(QHDynamicColor(QHColor::neutral500));
    m_spinner = spinner;
    m_calendarSwitch = new QHSwitch(tr("Use my calendar"));
    m_calendarSwitch->setLabelHidden(true);
    m_calendarSwitch->setObjectName(QStringLiteral("calendarSwitch"));
    connect(m_calendarSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_syncing)
            setCalendarSwitch(on);
    });
    controls->addWidget(m_openCalendar);
    controls->addWidget(m_spinner);
    // What the calendar's state adds beside the switch comes and goes on one spring.
    m_openCalendarPresence = new QHFadePresence(m_openCalendar, false, QHMotion::spring150(), QHReducedMotion::Fade, clock);
    m_spinnerPresence = new QHFadePresence(m_spinner, false, QHMotion::spring150(), QHReducedMotion::Fade, clock);
    controls->addWidget(m_calendarSwitch);
    m_calendarRow->setTrailing(control);
    calendar->addRow(m_calendarRow);
    // The chosen files, each with its Remove button, under a row that adds more.
    m_sourcesBlock = new QWidget;
    auto *sourcesLayout = new QVBoxLayout(m_sourcesBlock);
    sourcesLayout->setContentsMargins(0, 0, 0, 0);
    sourcesLayout->setSpacing(0);
    auto *sourcesRow = new SettingsRow(tr("Calendar files"), tr("Read on this computer; changes to them are picked up."));
    sourcesRow->setObjectName(QStringLiteral("calendarFiles"));
    m_addSource = new SettingsButton(tr("Add…"), QHButtonStyle::Variant::secondary, 0);
    m_addSource->setObjectName(QStringLiteral("addCalendarSource"));
    m_addSource->setAccessibleName(tr("Add a calendar file"));
    connect(m_addSource, &QAbstractButton::clicked, this, &MeetingsSettingsPane::openAddCalendarDialog);
    sourcesRow->setTrailing(m_addSource);
    sourcesLayout->addWidget(sourcesRow);
    calendar->addRow(m_sourcesBlock);
    m_sourceFailure = new ListText(QString(), QHTextStyle::captionMedium, QHColor::foreground);
    m_sourceFailure->setObjectName(QStringLiteral("calendarSourceFailure"));
    m_sourceFailure->hide();
    calendar->addRow(m_sourceFailure);
    // Calendar files don't say which attendee is the user: these addresses do, so that the
    // events the user declined are neither reminded of nor given to notes.
    auto *addressesBlock = new QWidget;
    auto *addresses = new QVBoxLayout(addressesBlock);
    addresses->setContentsMargins(0, 0, 0, 0);
    addresses->setSpacing(0);
    auto *addressesRow =
        new SettingsRow(tr("Your addresses"), tr("The e-mail addresses you’re invited at. Events you declined are left out."));
    addressesRow->setObjectName(QStringLiteral("calendarAddressesRow"));
    addresses->addWidget(addressesRow);
    m_addresses = new QHTextField(tr("Your calendar addresses"), tr("For example: ada@example.com"));
    m_addresses->setObjectName(QStringLiteral("calendarAddresses"));
    connect(m_addresses, &QHTextField::textChanged, this, [this] {
        if (!m_syncing)
            m_addressesEdited = true;
    });
    connect(m_addresses, &QHTextField::submitted, this, &MeetingsSettingsPane::commitCalendarAddresses);
    connect(m_addresses, &QHTextField::focusChanged, this, [this](bool focused) {
        if (!focused && !m_syncing)
            commitCalendarAddresses();
    });
    addresses->addWidget(m_addresses);
    calendar->addRow(addressesBlock);
    calendar->addDivider();
    auto *reminder = new SettingsRow(tr("Remind me before calls"),
                                     tr("For events with a meeting link, with a button to join and take notes."));
    m_reminder = new QHMenuSelect(tr("Remind me before calls"),
                                  {{0.0, tr("Never"), {}},
                                   {60.0, tr("%1 min before").arg(1), {}},
                                   {120.0, tr("%1 min before").arg(2), {}},
                                   {300.0, tr("%1 min before").arg(5), {}}},
                                  164, std::nullopt, QHPopoverAlignment::Trailing);
    m_reminder->setObjectName(QStringLiteral("reminderLead"));
    connect(m_reminder, &QHMenuSelect::selectionChosen, this, [this](const QVariant &v) { write(Key::reminderLead, v); });
    reminder->setTrailing(m_reminder);
    calendar->addRow(reminder);
    calendar->addDivider();
    addToggle(calendar, Key::showsNextMeeting, tr("Show my next meeting"), tr("On Home and in the tray menu, with a button to join."),
              "showNextMeeting");
    layout->addWidget(calendar);

    // While taking notes.
    auto *taking = new SettingsSection(tr("While Taking Notes"));
    addToggle(taking, Key::opensNotepad, tr("Open the notepad when notes start"),
              tr("For your own notes beside the call; they join the meeting’s notes."), "openNotepad");
    taking->addDivider();
    m_shortcutRow = new SettingsRow(tr("Shortcut to take notes"));
    m_shortcutRow->setObjectName(QStringLiteral("notesShortcut"));
    m_shortcutHint = new QWidget;
    m_shortcutHint->setObjectName(QStringLiteral("notesShortcutHint"));
    auto *hintRow = new QHBoxLayout(m_shortcutHint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(6);
    // Made once: a changed shortcut relabels the keycap and recases the sentence in place.
    m_hintKeycap = new QHKeycap(QString());
    m_hintKeycap->hide();
    hintRow->addWidget(m_hintKeycap);
    m_hintText = new ListText(tr("Starts or stops notes from any app."), QHTextStyle::body, QHColor::neutral600);
    hintRow->addWidget(m_hintText);
    hintRow->addStretch(1);
    // The hint is heard as one sentence, its keycap's keys in it, by the hint's own name.
    qhLeaveOutOfAccessibleTree(m_hintKeycap);
    qhLeaveOutOfAccessibleTree(m_hintText);
    m_shortcutRow->setDetailView(m_shortcutHint);
    auto *change = new SettingsButton(tr("Change"), QHButtonStyle::Variant::secondary, 164);
    change->setObjectName(QStringLiteral("changeNotesShortcut"));
    connect(change, &QAbstractButton::clicked, this, &MeetingsSettingsPane::openShortcutDialog);
    m_shortcutRow->setTrailing(change);
    taking->addRow(m_shortcutRow);
    taking->addDivider();
    addToggle(taking, Key::tripleTapStartsNotes, QString(), tr("Three quick taps of your dictation key start or stop notes."),
              "tripleTap");
    taking->addDivider();
    // X11 has no way to keep a window out of a screen share: the choice is kept, never claimed.
    addToggle(taking, Key::hidesFromScreenSharing, tr("Hide from screen sharing"),
              tr("Not available on this desktop: windows can’t be kept out of what you share."), "hideFromSharing")
        ->setEnabled(false);
    layout->addWidget(taking);

    // Notes.
    auto *notes = new SettingsSection(tr("Notes"), std::nullopt, tr("The audio of meetings stays on this computer for 30 days."));
    // Its detail, what is sent where, is the AI's as it now stands (sync).
    addToggle(notes, Key::notesWithAI, tr("Write notes with AI"), QString(), "notesWithAI");
    notes->addDivider();
    auto *language = new SettingsRow(tr("Notes language"));
    language->setControlWidth(SettingsControlWidth::wide);
    m_language = new QHMenuSelect(tr("Notes language"), {}, 220, std::nullopt, QHPopoverAlignment::Trailing);
    m_language->setObjectName(QStringLiteral("notesLanguage"));
    connect(m_language, &QHMenuSelect::selectionChosen, this, [this](const QVariant &v) { write(Key::notesLanguage, v); });
    language->setTrailing(m_language);
    notes->addRow(language);
    notes->addDivider();
    m_instructionsBlock = new QWidget;
    auto *block = new QVBoxLayout(m_instructionsBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(12);
    block->addWidget(new ListText(tr("Your instructions"), QHTextStyle::bodyMedium, QHColor::foreground));
    m_instructions = new QHTextField(tr("Your instructions for the notes"), tr("For example: keep them short and list every figure"));
    m_instructions->setObjectName(QStringLiteral("notesInstructions"));
    connect(m_instructions, &QHTextField::textChanged, this, [this](const QString &text) {
        if (!m_syncing)
            setInstructions(text);
    });
    block->addWidget(m_instructions);
    notes->addRow(m_instructionsBlock);
    layout->addWidget(notes);

    // On this computer.
    auto *local = new SettingsSection(tr("On This Computer"));
    auto *voice = new SettingsToggleRow(tr("Recognize my voice"),
                                        tr("Learns your voice from calls to know when you speak in a meeting room. It stays on "
                                           "this computer; turning it off deletes it."));
    voice->setObjectName(QStringLiteral("recognizeVoice"));
    voice->onToggled = [this](bool on) { setRecognizeVoice(on); };
    m_toggles.insert(int(Key::voiceProfileEnabled), voice);
    local->addRow(voice);
    m_voiceFailure = new ListText(QString(), QHTextStyle::captionMedium, QHColor::foreground);
    m_voiceFailure->hide();
    // Heard as it comes: the switch the reader turned off says nothing of a profile that stayed.
    QHNoticeAnnouncement::attach(m_voiceFailure, [line = m_voiceFailure] { return line->text(); });
    local->addRow(m_voiceFailure);
    layout->addWidget(local);
    layout->addStretch(1);

    if (MeetingSettingValues *p = preferences())
        connect(p, &MeetingSettingValues::changed, this, &MeetingsSettingsPane::sync);
    if (m_services.meetings)
        connect(m_services.meetings, &MeetingFeatureService::calendarStateChanged, this, &MeetingsSettingsPane::sync);
    if (m_services.enhancement) {
        connect(m_services.enhancement, &EnhancementService::selectedLanguagesChanged, this, &MeetingsSettingsPane::sync);
        connect(m_services.enhancement, &EnhancementService::availabilityChanged, this, &MeetingsSettingsPane::sync);
    }
    if (m_services.hotkeys)
        connect(m_services.hotkeys, &HotkeyManager::selectedHotkeyChanged, this, &MeetingsSettingsPane::sync);
    if (m_services.shortcuts)
        connect(m_services.shortcuts, &NamedShortcuts::changed, this, &MeetingsSettingsPane::sync);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationActivated();
    });
    sync();
}

void MeetingsSettingsPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the pane comes up, the models are counted again so that the banner tells
    // whether they are on this computer. The answer arrives through the setup's signals, so the
    // pane going away leaves nothing waiting on it.
    if (!event->spontaneous() && m_services.meetings)
        (void)m_services.meetings->refreshSetupModels();
}

MeetingSettingValues *MeetingsSettingsPane::preferences() const
{
    return m_services.meetings ? m_services.meetings->preferences() : nullptr;
}

void MeetingsSettingsPane::write(MeetingSettingValues::Key key, const QVariant &value)
{
    MeetingSettingValues *p = preferences();
    if (!p)
        return;
    p->setValue(key, value);
    m_services.meetings->applySettings();
}

void MeetingsSettingsPane::setCalendarSwitch(bool on)
{
    MeetingSettingValues *p = preferences();
    if (!p)
        return;
    // On asks the feature to connect (it stores the choice with the answer); off only stores it.
    if (on)
        m_services.meetings->connectCalendar();
    else
        p->setValue(Key::calendarEnabled, false);
    sync();
}

void MeetingsSettingsPane::setInstructions(const QString &text)
{
    MeetingSettingValues *p = preferences();
    if (!p)
        return;
    p->setValue(Key::notesInstructions, text);
    // The field shows what was kept: the first 300 characters.
    const QString kept = p->stringValue(Key::notesInstructions);
    if (kept != text) {
        m_syncing = true;
        m_instructions->setText(kept);
        m_syncing = false;
    }
}

void MeetingsSettingsPane::setRecognizeVoice(bool on)
{
    MeetingSettingValues *p = preferences();
    if (!p)
        return;
    p->setValue(Key::voiceProfileEnabled, on);
    m_voiceFailure->hide();
    if (on)
        return;
    QPointer<MeetingsSettingsPane> self(this);
    [](QPointer<MeetingsSettingsPane> self, MeetingFeatureService *meetings) -> QCoro::Task<void> {
        auto deletion = meetings->deleteVoiceProfile();
        const DeletionResult result = co_await std::move(deletion);
        if (!self)
            co_return;
        if (!result.ok()) {
            self->m_voiceFailure->setText(tr("Couldn’t delete your voice profile. Turn the switch on and off to try again."));
            self->m_voiceFailure->show();
        }
        Q_EMIT self->voiceProfileDeletionFinished();
    }(self, m_services.meetings);
}

void MeetingsSettingsPane::openShortcutDialog()
{
    if (!m_services.dialogs || !m_services.shortcuts)
        return;
    NamedShortcuts *shortcuts = m_services.shortcuts;
    QPointer<HotkeyManager> hotkeys(m_services.hotkeys);
    const auto content = [shortcuts, hotkeys](QWidget *parent) -> QWidget * {
        auto *box = new QWidget(parent);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        auto *recorder = new ShortcutRecorder(*shortcuts, notesShortcutName);
        recorder->onCapturing = [hotkeys](bool capturing) {
            if (hotkeys)
                hotkeys->setCapturingShortcut(capturing);
        };
        row->addWidget(recorder);
        row->addStretch(1);
        return box;
    };
    m_services.dialogs->present(
        settingsDialog(tr("Shortcut to take notes"), tr("Starts or stops notes from any app."), std::nullopt, content, true));
}

void MeetingsSettingsPane::openAddCalendarDialog()
{
    if (!m_services.dialogs)
        return;
    QPointer<MeetingsSettingsPane> self(this);
    auto choose = m_services.chooseCalendarSource;
    if (!choose)
        choose = [self](bool folder) -> std::optional<QString> {
            QFileDialog dialog(self, folder ? tr("Choose a Calendar Folder") : tr("Choose a Calendar File"), QDir::homePath());
            AppAppearances::prepareDialog(dialog);
            if (folder) {
                dialog.setFileMode(QFileDialog::Directory);
                dialog.setOption(QFileDialog::ShowDirsOnly);
            } else {
                dialog.setFileMode(QFileDialog::ExistingFile);
                dialog.setNameFilter(tr("Calendars (*.ics)"));
            }
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return std::nullopt;
            return dialog.selectedFiles().constFirst();
        };
    // What the field holds when the user adds: the dialog's view may be built more than once.
    auto path = std::make_shared<QString>();
    QHDialogCenter::Dialog dialog;
    dialog.title = tr("Add a Calendar");
    dialog.message = tr("An .ics calendar file, or a folder of them. Quillhaven reads it on this computer and follows its changes.");
    dialog.content = [path, choose](QWidget *parent) -> QWidget * {
        auto *box = new QWidget(parent);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *field = new QHTextField(tr("Calendar file or folder"), tr("~/Calendars/work.ics"), box);
        field->setObjectName(QStringLiteral("calendarSourcePath"));
        field->setText(*path);
        QObject::connect(field, &QHTextField::textChanged, box, [path](const QString &text) { *path = text; });
        column->addWidget(field);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        for (const bool folder : {false, true}) {
            auto *button = new SettingsButton(folder ? tr("Choose Folder…") : tr("Choose File…"), QHButtonStyle::Variant::secondary, 0, box);
            button->setObjectName(folder ? QStringLiteral("chooseCalendarFolder") : QStringLiteral("chooseCalendarFile"));
            QObject::connect(button, &QAbstractButton::clicked, box, [choose, field, path, folder] {
                if (const auto chosen = choose(folder)) {
                    *path = *chosen;
                    field->setText(*chosen);
                }
            });
            buttons->addWidget(button);
        }
        buttons->addStretch(1);
        column->addLayout(buttons);
        return box;
    };
    QHDialogCenter::Action cancel;
    cancel.title = tr("Cancel");
    cancel.role = QHDialogCenter::Action::Role::Cancel;
    QHDialogCenter::Action add;
    add.title = tr("Add");
    add.role = QHDialogCenter::Action::Role::Primary;
    add.perform = [self, path] {
        if (self)
            (void)self->addCalendarSource(*path);
    };
    dialog.actions = {cancel, add};
    m_services.dialogs->present(std::move(dialog));
}

bool MeetingsSettingsPane::addCalendarSource(const QString &path)
{
    m_sourceFailure->hide();
    if (!m_services.meetings || !preferences())
        return false;
    QString chosen = path.trimmed();
    if (chosen.isEmpty())
        return false;
    if (chosen == QLatin1String("~") || chosen.startsWith(QLatin1String("~/")))
        chosen = QDir::homePath() + chosen.mid(1);
    const QFileInfo info(chosen);
    const auto fail = [this](const QString &text) {
        m_sourceFailure->setText(text);
        m_sourceFailure->show();
        return false;
    };
    if (!info.exists() || !(info.isFile() || info.isDir()))
        return fail(tr("There’s no calendar file or folder at %1.").arg(QDir::toNativeSeparators(chosen)));
    if (info.isFile() && info.suffix().compare(QLatin1String("ics"), Qt::CaseInsensitive) != 0)
        return fail(tr("%1 isn’t a calendar file. Choose an .ics file or a folder of them.").arg(info.fileName()));
    if (!info.isReadable())
        return fail(tr("Quillhaven can’t read %1.").arg(QDir::toNativeSeparators(chosen)));
    const QString absolute = info.absoluteFilePath();
    QStringList sources = m_services.meetings->calendarSources();
    if (!sources.contains(absolute)) {
        sources << absolute;
        m_services.meetings->setCalendarSources(sources);
    }
    // Choosing a calendar is asking to use it.
    if (!preferences()->boolValue(Key::calendarEnabled) || m_services.meetings->calendarState() != Calendar::connected)
        m_services.meetings->connectCalendar();
    sync();
    return true;
}

QStringList calendarAddressList(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    QStringList out;
    for (QString address : text.split(separators, Qt::SkipEmptyParts)) {
        address = address.toLower();
        if (address.startsWith(QLatin1String("mailto:")))
            address = address.mid(7);
        if (!address.isEmpty() && !out.contains(address))
            out << address;
    }
    return out;
}

void MeetingsSettingsPane::commitCalendarAddresses()
{
    if (!m_services.meetings || !m_addressesEdited)
        return;
    m_addressesEdited = false;
    const QStringList addresses = calendarAddressList(m_addresses->text());
    if (addresses != m_services.meetings->calendarAddresses())
        m_services.meetings->setCalendarAddresses(addresses);
    const QString shown = addresses.join(QStringLiteral(", "));
    if (m_addresses->text() != shown) {
        m_syncing = true;
        m_addresses->setText(shown);
        m_syncing = false;
    }
}

void MeetingsSettingsPane::removeCalendarSource(const QString &path)
{
    if (!m_services.meetings)
        return;
    QStringList sources = m_services.meetings->calendarSources();
    if (sources.removeAll(path) == 0)
        return;
    m_sourceFailure->hide();
    m_services.meetings->setCalendarSources(sources);
    sync();
}

QString MeetingsSettingsPane::calendarSourceFailure() const
{
    return m_sourceFailure->isHidden() ? QString() : m_sourceFailure->text();
}

void MeetingsSettingsPane::syncCalendarSources(const QStringList &sources)
{
    if (sources == m_shownSources)
        return;
    m_shownSources = sources;
    // A row per file or folder, kept while it is chosen: removing another leaves its press and
    // focus alone. The rows are placed again in the sources' order.
    QList<SettingsRow *> old = std::exchange(m_sourceRows, {});
    QLayout *block = m_sourcesBlock->layout();
    for (const QString &source : sources) {
        const QFileInfo info(source);
        const QString name = info.fileName().isEmpty() ? source : info.fileName();
        const QString where = QDir::toNativeSeparators(source);
        const QString detail = info.isReadable() ? where : tr("%1 — can’t be read").arg(where);
        const auto kept = std::find_if(old.begin(), old.end(),
                                       [&](SettingsRow *row) { return row->property("source").toString() == source; });
        SettingsRow *row = nullptr;
        if (kept != old.end()) {
            row = *kept;
            old.erase(kept);
            row->setDetail(detail);
            block->removeWidget(row);
        } else {
            row = new SettingsRow(name, detail);
            row->setObjectName(QStringLiteral("calendarSource"));
            row->setProperty("source", source);
            auto *remove = new SettingsButton(tr("Remove"), QHButtonStyle::Variant::secondary, 0);
            remove->setObjectName(QStringLiteral("removeCalendarSource"));
            remove->setAccessibleName(tr("Remove %1").arg(name));
            connect(remove, &QAbstractButton::clicked, this, [this, source] { removeCalendarSource(source); });
            row->setTrailing(remove);
        }
        block->addWidget(row);
        m_sourceRows << row;
    }
    // A row may be going away from inside its own button's click: it is deleted later.
    for (SettingsRow *row : std::as_const(old)) {
        block->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
}

void MeetingsSettingsPane::applicationActivated()
{
    // Back from elsewhere after the calendar could not be read: ask again only when a chosen file
    // can be read now. Asking otherwise would store the switch as on (or off) and bring the
    // settings up again on every return to the application.
    if (m_services.meetings && m_services.meetings->calendarState() == Calendar::denied
        && m_services.meetings->calendarReadable())
        m_services.meetings->connectCalendar();
}

SettingsToggleRow *MeetingsSettingsPane::toggle(MeetingSettingValues::Key key) const
{
    return m_toggles.value(int(key));
}

bool MeetingsSettingsPane::calendarSwitchOn() const
{
    return m_calendarSwitch->isChecked();
}

bool MeetingsSettingsPane::showsCalendarSpinner() const
{
    return m_spinnerPresence->isShown();
}

SettingsRow *MeetingsSettingsPane::tripleTapRow() const
{
    return toggle(Key::tripleTapStartsNotes);
}

QString MeetingsSettingsPane::notesShortcutHint() const
{
    const auto shortcut = m_services.shortcuts ? m_services.shortcuts->description(notesShortcutName) : std::nullopt;
    return shortcut ? *shortcut + QLatin1Char(' ') + tr("starts or stops notes from any app.")
                    : tr("Starts or stops notes from any app.");
}

void MeetingsSettingsPane::syncShortcutHint()
{
    const auto shortcut = m_services.shortcuts ? m_services.shortcuts->description(notesShortcutName) : std::nullopt;
    // Qt tells the bus of every name set, the same or not, and every setting written refreshes
    // the pane: the hint is told only when its words change.
    if (const QString heard = notesShortcutHint(); heard != m_shortcutHint->accessibleName())
        m_shortcutHint->setAccessibleName(heard);
    if (shortcut)
        m_hintKeycap->setLabel(*shortcut);
    m_hintKeycap->setVisible(shortcut.has_value());
    m_hintText->setText(shortcut ? tr("starts or stops notes from any app.") : tr("Starts or stops notes from any app."));
    if (m_hintText->accessibleName() != m_hintText->text())
        m_hintText->setAccessibleName(m_hintText->text());
}

QString MeetingsSettingsPane::notesWithAIDetail() const
{
    const AiAvailability *ai = m_services.enhancement ? m_services.enhancement->availability() : nullptr;
    // Out of reach, a meeting ends without notes and nothing is sent: the row says why rather
    // than where the text would go.
    if (ai && ai->isUnavailable())
        return tr("Nothing is sent. %1").arg(ai->reason());
    if (ai && ai->isOnThisComputer())
        return tr("The AI model on this computer writes the notes and answers your questions. Nothing leaves this computer.");
    if (ai && !ai->serverHost().isEmpty())
        return tr("The transcript, your notes and the event’s title go to your AI server at %1 to write the notes and answer "
                  "your questions. The audio never leaves this computer.")
            .arg(ai->serverHost());
    return tr("The transcript, your notes and the event’s title go to your AI service to write the notes and answer your "
              "questions. The audio never leaves this computer.");
}

QString MeetingsSettingsPane::voiceFailure() const
{
    return m_voiceFailure->isHidden() ? QString() : m_voiceFailure->text();
}

void MeetingsSettingsPane::sync()
{
    MeetingSettingValues *p = preferences();
    setEnabled(p != nullptr);
    if (!p)
        return;
    m_syncing = true;
    for (auto it = m_toggles.cbegin(); it != m_toggles.cend(); ++it)
        it.value()->setOn(p->boolValue(Key(it.key())));
    const bool noticing = p->boolValue(Key::suggestionsEnabled);
    m_whenDetected->setSelection(p->stringValue(Key::whenDetected));
    // Off keeps the choice as it was; the select waits, saying why.
    m_whenDetected->setEnabled(noticing);
    // One tooltip, emptied while noticing is on: a reader no longer hears the reason either. It
    // goes through the select, which keeps it over its own tooltip for a cut title.
    m_whenDetected->setOwnerTooltip(noticing ? QString() : tr("Turn on Notice meetings first."));
    m_maximum->setSelection(p->doubleValue(Key::maximumDuration));

    const Calendar state = m_services.meetings->calendarState();
    const bool enabled = p->boolValue(Key::calendarEnabled);
    const QStringList sources = m_services.meetings->calendarSources();
    syncCalendarSources(sources);
    m_calendarSwitch->setChecked(enabled || state == Calendar::requesting);
    // There is no permission to ask for: "denied" is a calendar with nothing to read.
    m_calendarRow->setDetail(
        state != Calendar::denied
            ? tr("Names your meetings after their event and reminds you before calls. Attendees are never sent anywhere.")
        : sources.isEmpty() ? tr("No calendar file is chosen. Add an .ics file, or a folder of them, to use your calendar.")
                            : tr("The chosen calendar files can’t be read. Check that they’re still there and readable."));
    m_openCalendarPresence->setShown(state == Calendar::denied);
    // One button adds a calendar: beside the switch while none can be read, on the files row
    // once one can. Without files and without its button, the files row would be empty.
    m_addSource->setVisible(state != Calendar::denied);
    m_sourcesBlock->setVisible(state != Calendar::denied || !sources.isEmpty());
    m_spinnerPresence->setShown(state == Calendar::requesting);
    const bool inUse = enabled && state != Calendar::denied;
    m_reminder->setSelection(p->doubleValue(Key::reminderLead));
    m_reminder->setEnabled(inUse);
    toggle(Key::showsNextMeeting)->setEnabled(inUse);
    // Never rewritten under the user's typing.
    if (!m_addresses->isFocused())
        m_addresses->setText(m_services.meetings->calendarAddresses().join(QStringLiteral(", ")));

    const auto label = m_services.hotkeys ? m_services.hotkeys->selectedHotkeyShortLabel() : std::nullopt;
    toggle(Key::tripleTapStartsNotes)->setTitle(tripleTapTitle(label));
    syncShortcutHint();

    toggle(Key::notesWithAI)->setDetail(notesWithAIDetail());
    const bool withAI = p->boolValue(Key::notesWithAI);
    const QSet<QString> languages = m_services.enhancement ? m_services.enhancement->selectedLanguages() : QSet<QString>{};
    QList<QHMenuSelect::Option> options;
    for (const NotesLanguageOption &option : notesLanguageOptions(languages))
        options.append({option.value, option.title, {}});
    // The same select takes the new languages: its focus and a reader's place on it stay.
    if (languages != m_languages || m_language->options().isEmpty()) {
        m_languages = languages;
        m_language->setOptions(options);
    }
    m_language->setSelection(p->stringValue(Key::notesLanguage));
    m_language->setEnabled(withAI);
    if (m_instructions->text() != p->stringValue(Key::notesInstructions))
        m_instructions->setText(p->stringValue(Key::notesInstructions));
    m_instructions->setEnabled(withAI);
    m_syncing = false;
}

} // namespace qh

#include "moc_MeetingsSettingsPane.cpp"
