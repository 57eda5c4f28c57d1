/*
 * Tells the user where dictation, meeting and note data goes, and deletes it on request. The
 * constructor builds the sections and connects the services' change signals to sync(), which
 * rewrites the rows from the services' current state. Deletions run the other way: a button or a
 * retention choice opens a dialog, its destructive action calls the service, and a failure comes
 * back to a line in the section. Services may be null, and a dialog may outlast the pane, so the
 * dialog actions hold QPointers and check them when they run.
 */
#include "ui/main/settings/DataPrivacySettingsPane.h"

#include "ai/AiAvailability.h"
#include "ai/EnhancementService.h"
#include "shell/ShellServices.h"
#include "meetings/settings/MeetingSettingValues.h"
#include "dictation/recovery/DictationRecoveryCenter.h"
#include "dictation/recovery/FileManagerReveal.h"
#include "insertion/context/WritingContextPreferences.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHMenuSelect.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QVBoxLayout>

namespace qh {

namespace {
// Gives the free functions here a translation context by name, as they have no class whose tr()
// they could use. Inside the pane's member functions, the class's own tr() is found first.
QString tr(const char *text)
{
    return QCoreApplication::translate("DataPrivacySettingsPane", text);
}

// The line starts hidden and without text. setFailure is what brings it up, so the caller keeps
// the pointer.
ListText *failureLine(QWidget *parent)
{
    auto *line = new ListText(QString(), QHTextStyle::captionMedium, QHColor::foreground, parent);
    line->setObjectName(QStringLiteral("failure"));
    line->hide();
    // The deletion was confirmed in a dialog that has gone: a reader hears what failed as the
    // line comes, rather than nothing.
    QHNoticeAnnouncement::attach(line, [line] { return line->text(); });
    return line;
}

// Empty text hides the line, so showing and clearing take the same path. The announcement is told
// last, because the callback given to it in failureLine reads the line's text at that moment.
void setFailure(ListText *line, const QString &text)
{
    line->setText(text);
    line->setVisible(!text.isEmpty());
    if (QHNoticeAnnouncement *heard = QHNoticeAnnouncement::of(line))
        heard->wordsChanged();
}

// Runs `done` with the future's result on `context`'s thread once it is there.
void whenDone(QObject *context, const QFuture<bool> &future, std::function<void(bool)> done)
{
    // The watcher is a child of the context: if the context is destroyed before the future
    // finishes, the watcher goes with it and `done` is not called.
    auto *watcher = new QFutureWatcher<bool>(context);
    QObject::connect(watcher, &QFutureWatcher<bool>::finished, context, [watcher, done] {
        done(watcher->result());
        // Deferred, because the watcher is still emitting its own signal here.
        watcher->deleteLater();
    });
    // Set after connecting, since the future may already be finished and its signal could
    // otherwise be missed.
    watcher->setFuture(future);
}

// Builds a dialog with two actions, of which only the destructive one carries `perform`. The
// dialog knows nothing of the pane, so whatever `perform` needs must be captured by the caller in
// a form that can outlast it.
QHDialogCenter::Dialog confirmation(const QString &title, const QString &message, const QString &confirm,
                                    std::function<void()> perform)
{
    QHDialogCenter::Dialog dialog;
    dialog.title = title;
    dialog.message = message;
    QHDialogCenter::Action cancel;
    cancel.title = tr("Cancel");
    cancel.role = QHDialogCenter::Action::Role::Cancel;
    // An empty lambda rather than an unset std::function, which would throw when called.
    cancel.perform = [] {};
    QHDialogCenter::Action destroy;
    destroy.title = confirm;
    destroy.role = QHDialogCenter::Action::Role::Destructive;
    destroy.perform = std::move(perform);
    dialog.actions = {cancel, destroy};
    return dialog;
}

// Names at most three failures and counts the rest. Five failures a to e give the lead followed by
// "a, b, c and 2 more."; exactly three give "a, b, c." with no count.
QString failureText(const QString &lead, const DeletionResult &result)
{
    QStringList shown = result.failures.mid(0, 3);
    QString text = lead + QStringLiteral(" ") + shown.join(QStringLiteral(", "));
    if (result.failures.size() > 3)
        text += tr(" and %1 more").arg(result.failures.size() - 3);
    return text + QLatin1Char('.');
}
} // namespace

// The braces hold the title, the message and the label of the confirm button, in that order. The
// switch has no default, so a compiler can warn when a new kind has no texts; the empty result
// after it is reached only by a value the switch does not name.
DataPrivacyTexts dataPrivacyTexts(DataPrivacyConfirmation kind)
{
    switch (kind) {
    case DataPrivacyConfirmation::oneDay:
        return {tr("Delete transcripts older than a day?"),
                tr("Transcripts older than a day are deleted now and from now on, pinned ones too. Your numbers in Home stay."),
                tr("Delete Transcripts")};
    case DataPrivacyConfirmation::stopKeeping:
        return {tr("Stop keeping your transcripts?"),
                tr("Your transcripts are deleted now, and new ones are shown only until you quit Quillhaven. Your numbers in Home stay."),
                tr("Delete Transcripts")};
    case DataPrivacyConfirmation::deleteTranscripts:
        return {tr("Delete all your transcripts?"),
                tr("Every transcript in Home is deleted, with the recordings waiting to be tried again. Your numbers in Home stay."),
                tr("Delete All")};
    case DataPrivacyConfirmation::forgetLearnedWords:
        return {tr("Forget the words Quillhaven learned?"),
                tr("The words added from your corrections are removed from the Dictionary. Words you added yourself stay."),
                tr("Forget Words")};
    }
    return {};
}

// The order of the tests decides. A server host counts only when the AI is not on this computer,
// and the instant flag is looked at only once both of those are ruled out. So with a host given
// and the instant flag set, the text is still the server one, which says that audio stays here. In
// each case sharesNearbyText then picks between two wordings.
QString enhancementPrivacyDetail(bool sharesNearbyText, bool instantDictationActive, bool onThisComputer, const QString &serverHost)
{
    if (!onThisComputer && !serverHost.isEmpty())
        return sharesNearbyText ? tr("The text of each dictation and the text around the cursor go to your AI server at %1 to be "
                                     "improved. Audio never leaves this computer.")
                                      .arg(serverHost)
                                : tr("The text of each dictation goes to your AI server at %1 to be improved. Audio never leaves "
                                     "this computer.")
                                      .arg(serverHost);
    if (onThisComputer)
        return sharesNearbyText ? tr("The text of each dictation and the text around the cursor are improved by the AI model on "
                                     "this computer. Nothing leaves it.")
                                : tr("The text of each dictation is improved by the AI model on this computer. Nothing leaves it.");
    // From here on the destination is the AI service. The sentence that audio never leaves this
    // computer belongs to this branch alone, because in the instant case below the voice itself is
    // sent.
    if (!instantDictationActive)
        return sharesNearbyText ? tr("The text of each dictation and the text around the cursor go to your AI service to be "
                                     "improved. Audio never leaves this computer.")
                                : tr("The text of each dictation goes to your AI service to be improved. Audio never leaves "
                                     "this computer.");
    return sharesNearbyText ? tr("With Instant dictation your voice goes to your AI service as you speak, and the text, with the "
                                 "text around the cursor, to be improved.")
                            : tr("With Instant dictation your voice goes to your AI service as you speak, and the text to be "
                                 "improved.");
}

// The order matters: the widgets are made first, then the signals are connected, then sync() runs
// once. Several rows are created with an empty title or detail and get their words only from that
// last call, and sync() uses the widgets without null checks, so all of them must exist before it
// can run.
DataPrivacySettingsPane::DataPrivacySettingsPane(Services services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    const auto secondary = [](const QString &title, const char *name) {
        auto *button = new SettingsButton(title, QHButtonStyle::Variant::secondary, 164);
        button->setObjectName(QLatin1String(name));
        return button;
    };

    // On this computer.
    auto *local = new SettingsSection(tr("On This Computer"));
    m_firstRow = new SettingsRow(QString());
    m_firstRow->setObjectName(QStringLiteral("staysLocal"));
    m_firstRow->setIcon(QHIconName::shieldCheck, QHColor::success);
    local->addRow(m_firstRow);
    local->addDivider();
    auto *folder = new SettingsRow(tr("Data folder"));
    auto *show = secondary(tr("Show in File Manager"), "showDataFolder");
    connect(show, &QAbstractButton::clicked, this, [this] {
        // With no data folder given, the click does nothing.
        if (!m_services.dataFolder.isEmpty())
            revealOrShowPaths(m_services.reveal, m_services.dialogs, {m_services.dataFolder});
    });
    folder->setTrailing(show);
    local->addRow(folder);
    layout->addWidget(local);

    // History.
    auto *history = new SettingsSection(tr("History"));
    m_keepRow = new SettingsRow(tr("Keep transcripts"));
    m_keepRow->setObjectName(QStringLiteral("keepTranscripts"));
    // Each option carries the enum value as an int. The handler below casts it back and sync()
    // selects by the same int, so all three must agree on HistoryRetention.
    m_retention = new QHMenuSelect(tr("Keep transcripts"),
                                   {{int(HistoryRetention::Keep), tr("Always"), {}},
                                    {int(HistoryRetention::Day), tr("For 24 Hours"), {}},
                                    {int(HistoryRetention::None), tr("Don’t Keep"), {}}},
                                   164, std::nullopt, QHPopoverAlignment::Trailing);
    // The select shows the stored choice: a choice waiting for its confirmation does not move it.
    connect(m_retention, &QHMenuSelect::selectionChosen, this, [this](const QVariant &value) {
        requestRetention(HistoryRetention(value.toInt()));
        // By now Day and None have only opened a dialog, so this puts the select back on the
        // stored value, say from For 24 Hours to Always. If the user confirms, retentionChanged
        // runs sync() again and the select moves then.
        sync();
    });
    m_keepRow->setTrailing(m_retention);
    history->addRow(m_keepRow);
    history->addDivider();
    auto *transcripts = new SettingsRow(tr("Transcripts"));
    m_deleteTranscripts = secondary(tr("Delete All…"), "deleteTranscripts");
    connect(m_deleteTranscripts, &QAbstractButton::clicked, this, [this] { confirm(DataPrivacyConfirmation::deleteTranscripts); });
    transcripts->setTrailing(m_deleteTranscripts);
    history->addRow(transcripts);
    history->addDivider();
    auto *learned = new SettingsRow(tr("Words learned from your corrections"));
    m_forget = secondary(tr("Forget…"), "forgetWords");
    connect(m_forget, &QAbstractButton::clicked, this, [this] { confirm(DataPrivacyConfirmation::forgetLearnedWords); });
    learned->setTrailing(m_forget);
    history->addRow(learned);
    // One line serves retention changes, transcript deletion and forgetting words. carryOut clears
    // it at the start of each, so it speaks of the latest attempt.
    m_historyFailure = failureLine(history);
    history->addRow(m_historyFailure);
    layout->addWidget(history);

    // AI enhancement.
    auto *ai = new SettingsSection(tr("AI Enhancement"));
    m_enhancementRow = new SettingsRow(QString());
    m_enhancementRow->setObjectName(QStringLiteral("enhancementPrivacy"));
    auto *change = secondary(tr("Change…"), "changeEnhancement");
    change->setAccessibleName(tr("Change AI Enhancement settings"));
    connect(change, &QAbstractButton::clicked, this, [this] {
        // The callback may be unset, and calling an empty std::function throws.
        if (m_services.onShowTab)
            m_services.onShowTab(SettingsTab::AiEnhancement);
    });
    m_enhancementRow->setTrailing(change);
    ai->addRow(m_enhancementRow);
    layout->addWidget(ai);

    // Meetings.
    auto *meetings = new SettingsSection(tr("Meetings"));
    m_meetingsRow = new SettingsRow(tr("Notes with AI"));
    m_meetingsRow->setObjectName(QStringLiteral("meetingsPrivacy"));
    auto *changeMeetings = secondary(tr("Change…"), "changeMeetings");
    changeMeetings->setAccessibleName(tr("Change Meetings settings"));
    connect(changeMeetings, &QAbstractButton::clicked, this, [this] {
        if (m_services.onShowTab)
            m_services.onShowTab(SettingsTab::Meetings);
    });
    m_meetingsRow->setTrailing(changeMeetings);
    meetings->addRow(m_meetingsRow);
    meetings->addDivider();
    auto *meetingData = new SettingsRow(tr("Meeting notes, transcripts and audio"));
    m_deleteMeetings = secondary(tr("Delete All…"), "deleteMeetings");
    connect(m_deleteMeetings, &QAbstractButton::clicked, this, &DataPrivacySettingsPane::confirmDeleteAllMeetings);
    meetingData->setTrailing(m_deleteMeetings);
    meetings->addRow(meetingData);
    m_meetingsFailure = failureLine(meetings);
    meetings->addRow(m_meetingsFailure);
    layout->addWidget(meetings);

    // Scratchpad.
    auto *scratchpad = new SettingsSection(tr("Scratchpad"));
    m_notesRow = new SettingsRow(tr("Your notes"), QString());
    m_notesRow->setObjectName(QStringLiteral("notesPrivacy"));
    auto *notes = m_notesRow;
    notes->setIcon(QHIconName::shieldCheck, QHColor::success);
    m_deleteNotes = secondary(tr("Delete All Notes…"), "deleteNotes");
    connect(m_deleteNotes, &QAbstractButton::clicked, this, &DataPrivacySettingsPane::confirmDeleteAllNotes);
    notes->setTrailing(m_deleteNotes);
    scratchpad->addRow(notes);
    m_notesFailure = failureLine(scratchpad);
    scratchpad->addRow(m_notesFailure);
    layout->addWidget(scratchpad);
    layout->addStretch(1);

    // Each service is optional. For a missing one sync() falls back to fixed values, such as a
    // disabled button or the Off title. The pane is the receiver of these connections, so Qt drops
    // them when either side is destroyed.
    if (EnhancementService *e = m_services.enhancement) {
        connect(e, &EnhancementService::enabledChanged, this, &DataPrivacySettingsPane::sync);
        connect(e, &EnhancementService::instantDictationEnabledChanged, this, &DataPrivacySettingsPane::sync);
        connect(e, &EnhancementService::availabilityChanged, this, &DataPrivacySettingsPane::sync);
    }
    if (WritingContextPreferences *w = m_services.writingContext) {
        connect(w, &WritingContextPreferences::readsNearbyTextChanged, this, &DataPrivacySettingsPane::sync);
        connect(w, &WritingContextPreferences::sharesNearbyTextWithAIChanged, this, &DataPrivacySettingsPane::sync);
    }
    if (TranscriptHistoryStore *h = m_services.history) {
        connect(h, &TranscriptHistoryStore::transcriptsChanged, this, &DataPrivacySettingsPane::sync);
        connect(h, &TranscriptHistoryStore::retentionChanged, this, &DataPrivacySettingsPane::sync);
    }
    // Learned words are part of the vocabulary, so this keeps the Forget button in step when the
    // last of them goes or the first one comes.
    if (PersonalDictionaryStore *d = m_services.dictionary)
        connect(d, &PersonalDictionaryStore::vocabularyWordsChanged, this, &DataPrivacySettingsPane::sync);
    if (DictationRecoveryCenter *r = m_services.recovery)
        connect(r, &DictationRecoveryCenter::pendingChanged, this, &DataPrivacySettingsPane::sync);
    if (MeetingFeatureService *m = m_services.meetings) {
        connect(m, &MeetingFeatureService::libraryChanged, this, &DataPrivacySettingsPane::sync);
        // The row reads the stored preference before the service's own flag, so a change to the
        // preference has to be followed as well.
        if (MeetingSettingValues *preferences = m->preferences())
            connect(preferences, &MeetingSettingValues::changed, this, &DataPrivacySettingsPane::sync);
        // The button follows the store even when the library was never loaded.
        m->refreshLibrary();
    }
    if (ScratchpadService *s = m_services.scratchpad)
        connect(s, &ScratchpadService::deleteAllFailedChanged, this, &DataPrivacySettingsPane::sync);
    sync();
}

bool DataPrivacySettingsPane::instantDictationIsActive() const
{
    // The voice is streamed only to the AI service's address: AI on this computer or on the
    // user's own server never takes it, whatever the stored switch says.
    const EnhancementService *e = m_services.enhancement;
    // The last test asks only whether an address resolves; the address itself is not used here.
    return e && e->instantDictationEnabled() && e->isAvailable() && e->resolvedProxyUrl();
}

// False without a service and also while the availability has no value yet, so an unknown state is
// not shown as unreachable. A true result means that both the service and its availability exist;
// sync() relies on this when it reads reason() without checking again.
bool DataPrivacySettingsPane::aiUnreachable() const
{
    const EnhancementService *e = m_services.enhancement;
    return e && e->availability() && e->availability()->isUnavailable();
}

// Recomputes the rows from scratch, whichever signal called it, so it needs no record of what
// changed and can run any number of times. It only reads the services and writes to the widgets. A
// call here that made a service emit one of the connected signals would enter this function again.
void DataPrivacySettingsPane::sync()
{
    const bool instant = instantDictationIsActive();
    // Audio is left out of the title while instant dictation is active, since the voice is then
    // sent to the AI service.
    m_firstRow->setTitle(instant ? tr("Your history stays on this computer") : tr("Your audio and history stay on this computer"));

    const TranscriptHistoryStore *history = m_services.history;
    // Without a history store the select reads Always but is disabled, so the fallback cannot be
    // taken for something to change.
    const HistoryRetention retention = history ? history->retention() : HistoryRetention::Keep;
    m_retention->setSelection(int(retention));
    m_retention->setEnabled(history != nullptr);
    switch (retention) {
    case HistoryRetention::Keep: m_keepRow->setDetail(std::nullopt); break;
    case HistoryRetention::Day: m_keepRow->setDetail(tr("Transcripts older than a day are deleted.")); break;
    case HistoryRetention::None: m_keepRow->setDetail(tr("Transcripts are shown only until you quit Quillhaven.")); break;
    }
    const bool hasTranscripts = history && !history->transcripts().empty();
    const bool hasPending = m_services.recovery && !m_services.recovery->pending().isEmpty();
    // Either one is enough, because deleting the transcripts also discards the recordings waiting
    // for another try. No transcripts and one such recording still leave the button enabled.
    m_deleteTranscripts->setEnabled(hasTranscripts || hasPending);
    m_forget->setEnabled(m_services.dictionary && m_services.dictionary->learnedWordCount() > 0);

    const EnhancementService *e = m_services.enhancement;
    // Nothing is claimed to leave the computer while the AI service cannot be reached.
    const bool unreachable = aiUnreachable();
    // AI on this computer: nothing leaves it, whatever the feature.
    const bool local = e && e->availability() && e->availability()->isOnThisComputer();
    // AI on the user's own server: the texts name where they go.
    const QString serverHost = e && e->availability() ? e->availability()->serverHost() : QString();
    // Shared by the enhancement and meetings rows. The notes row puts the same reason into a
    // sentence of its own.
    const QString unreachableDetail = unreachable ? tr("Nothing is sent. %1").arg(e->availability()->reason()) : QString();
    // Tested before the plain enabled case, which would otherwise describe text being sent. A
    // feature that is switched off reads Off even when the AI is unreachable.
    if (e && e->isEnabled() && unreachable) {
        m_enhancementRow->setTitle(QCoreApplication::translate("privacy.enhancement", "Unavailable"));
        m_enhancementRow->setDetail(unreachableDetail);
        m_enhancementRow->setIcon(QHIconName::shieldCheck, QHColor::success);
    } else if (e && e->isEnabled()) {
        //: Data & Privacy: AI Enhancement is on (feminine in Spanish: la Mejora con IA)
        m_enhancementRow->setTitle(QCoreApplication::translate("privacy.enhancement", "On", "privacy.enhancement.on"));
        // Missing preferences count as not sharing, so the text around the cursor is then not
        // mentioned.
        const bool shares = m_services.writingContext && m_services.writingContext->policy(true).sharesNearbyTextWithAI;
        m_enhancementRow->setDetail(enhancementPrivacyDetail(shares, instant, local, serverHost));
        // The icon follows the detail: the shield where nothing is sent or the AI runs here, the
        // outward arrow where text goes to a server or service. The meetings row below keeps to
        // the same pairing.
        if (local)
            m_enhancementRow->setIcon(QHIconName::shieldCheck, QHColor::success);
        else
            m_enhancementRow->setIcon(QHIconName::circleArrowOutUpRight, QHColor::neutral500);
    } else {
        //: Data & Privacy: AI Enhancement is off (feminine in Spanish: la Mejora con IA)
        m_enhancementRow->setTitle(QCoreApplication::translate("privacy.enhancement", "Off", "privacy.enhancement.off"));
        m_enhancementRow->setDetail(tr("Nothing is sent. Everything happens on this computer."));
        m_enhancementRow->setIcon(QHIconName::shieldCheck, QHColor::success);
    }

    const MeetingFeatureService *meetings = m_services.meetings;
    const MeetingSettingValues *preferences = meetings ? meetings->preferences() : nullptr;
    // The preference decides where there is one, and the service's flag is only the fallback. With
    // no meetings service at all, notes with AI count as off.
    const bool notesWithAI = preferences ? preferences->boolValue(MeetingSettingValues::Key::notesWithAI)
                                         : meetings && meetings->notesWithAI();
    // The first match wins, from nothing sent to sent to the AI service. The local case stands
    // before the server case, as in enhancementPrivacyDetail, so both rows name the same
    // destination for the same availability.
    if (notesWithAI && unreachable) {
        m_meetingsRow->setDetail(unreachableDetail);
        m_meetingsRow->setIcon(QHIconName::shieldCheck, QHColor::success);
    } else if (notesWithAI && local) {
        m_meetingsRow->setDetail(tr("The AI model on this computer writes the notes and answers your questions. Nothing leaves "
                                    "this computer."));
        m_meetingsRow->setIcon(QHIconName::shieldCheck, QHColor::success);
    } else if (notesWithAI && !serverHost.isEmpty()) {
        m_meetingsRow->setDetail(tr("The transcript, your notes and the event’s title go to your AI server at %1 to write the "
                                    "notes and answer your questions. The audio never leaves this computer.")
                                     .arg(serverHost));
        m_meetingsRow->setIcon(QHIconName::circleArrowOutUpRight, QHColor::neutral500);
    } else if (notesWithAI) {
        m_meetingsRow->setDetail(tr("The transcript, your notes and the event’s title go to your AI service to write the notes "
                                    "and answer your questions. The audio never leaves this computer."));
        m_meetingsRow->setIcon(QHIconName::circleArrowOutUpRight, QHColor::neutral500);
    } else {
        m_meetingsRow->setDetail(tr("Nothing is sent. Meetings stay on this computer."));
        m_meetingsRow->setIcon(QHIconName::shieldCheck, QHColor::success);
    }
    // An unfinished meeting disables the button for all of them: three finished meetings and one
    // unfinished leave it off, as does an empty library.
    m_deleteMeetings->setEnabled(meetings && meetings->hasMeetings() && !meetings->hasUnfinishedMeeting());

    // The Transforms bar sends nothing while the AI is out of reach (its notice says why), so the
    // row says what the others say; it follows where the AI runs as that changes.
    if (unreachable)
        m_notesRow->setDetail(tr("Your notes stay on this computer. Nothing is sent. %1 Dictations into a note also appear "
                                 "in your history.")
                                  .arg(e->availability()->reason()));
    else if (local)
        m_notesRow->setDetail(tr("Your notes stay on this computer, and the Transforms bar’s AI runs on it too. Dictations "
                                 "into a note also appear in your history."));
    else if (!serverHost.isEmpty())
        m_notesRow->setDetail(tr("Your notes stay on this computer. The Transforms bar sends a note’s text (never its images) "
                                 "and your requests to your AI server at %1. Dictations into a note also appear in your "
                                 "history.")
                                  .arg(serverHost));
    else
        m_notesRow->setDetail(tr("Your notes stay on this computer. The Transforms bar sends a note’s text (never its images) "
                                 "and your requests to your AI service. Dictations into a note also appear in your history."));

    // Read again at each sync, so the line goes away once the service takes its failure flag back.
    const bool notesFailed = m_services.scratchpad && m_services.scratchpad->deleteAllFailed();
    setFailure(m_notesFailure, notesFailed ? tr("Couldn’t delete all notes. Try again.") : QString());
}

// Keep deletes nothing and is stored at once. Day and None delete transcripts, so they only open a
// dialog here and are stored by carryOut after the user confirms. Without a history store there is
// nothing to set.
void DataPrivacySettingsPane::requestRetention(HistoryRetention retention)
{
    if (!m_services.history)
        return;
    switch (retention) {
    case HistoryRetention::Keep: {
        const QFuture<bool> done = m_services.history->setRetention(HistoryRetention::Keep);
        Q_UNUSED(done);
        break;
    }
    case HistoryRetention::Day: confirm(DataPrivacyConfirmation::oneDay); break;
    case HistoryRetention::None: confirm(DataPrivacyConfirmation::stopKeeping); break;
    }
}

void DataPrivacySettingsPane::confirm(DataPrivacyConfirmation kind)
{
    // With no dialog centre the question cannot be asked, so nothing is deleted.
    if (!m_services.dialogs)
        return;
    const DataPrivacyTexts texts = dataPrivacyTexts(kind);
    QPointer<DataPrivacySettingsPane> self(this);
    // The stores are captured on their own, not reached through the pane, because the pane may be
    // gone when the user answers. A store destroyed in the meantime reads null, and carryOut skips
    // its step.
    const QPointer<TranscriptHistoryStore> history(m_services.history);
    const QPointer<DictationRecoveryCenter> recovery(m_services.recovery);
    const QPointer<PersonalDictionaryStore> dictionary(m_services.dictionary);
    m_services.dialogs->present(
        confirmation(texts.title, texts.message, texts.confirm, [self, kind, history, recovery, dictionary] {
            // The pane may have gone while the question stood (the settings showed another tab,
            // or closed): what the user confirmed is still done, with nobody left to hear how.
            carryOut(kind, history, recovery, dictionary, self);
        }));
}

void DataPrivacySettingsPane::showHistoryFailure(const QString &text)
{
    setFailure(m_historyFailure, text);
}

// Does the work at once without asking, along the same path as a confirmed dialog.
void DataPrivacySettingsPane::perform(DataPrivacyConfirmation kind)
{
    carryOut(kind, m_services.history, m_services.recovery, m_services.dictionary, this);
}

// Static, as the dialog action calls it without a pane of its own. The stores it needs come in as
// arguments, and `pane` serves only to show the outcome, so a null one does not stop the deletion.
void DataPrivacySettingsPane::carryOut(DataPrivacyConfirmation kind, TranscriptHistoryStore *history,
                                       DictationRecoveryCenter *recovery, PersonalDictionaryStore *dictionary,
                                       QPointer<DataPrivacySettingsPane> pane)
{
    // Takes away the message of an earlier attempt, which could otherwise be read as the result of
    // this one.
    if (pane)
        pane->showHistoryFailure({});
    // Works in two steps: report(text) fixes the failure wording and returns the callback that
    // later takes the result. The pane is checked when that callback runs, since it can close
    // while the store is working. Success clears the line, and deletionFinished is emitted either
    // way.
    const auto report = [pane](const QString &failure) {
        return [pane, failure](bool ok) {
            if (!pane)
                return;
            pane->showHistoryFailure(ok ? QString() : failure);
            Q_EMIT pane->deletionFinished();
        };
    };
    // A case whose store is null does nothing. deletionFinished comes only from a report callback,
    // so it is not emitted then.
    switch (kind) {
    case DataPrivacyConfirmation::oneDay:
        // The store is the context here, not the pane, so closing the tab leaves the watcher in
        // place and the result is still received.
        if (history)
            whenDone(history, history->setRetention(HistoryRetention::Day), report(tr("Couldn’t delete the older transcripts. Try again.")));
        break;
    case DataPrivacyConfirmation::stopKeeping:
        if (history)
            whenDone(history, history->setRetention(HistoryRetention::None),
                     report(tr("Couldn’t delete your transcripts from this computer. Try again.")));
        break;
    case DataPrivacyConfirmation::deleteTranscripts:
        // The waiting recordings are dropped first and give no result; what the line shows depends
        // on clearing the history alone.
        if (recovery)
            recovery->discardAll();
        if (history)
            whenDone(history, history->clearHistory(), report(tr("Couldn’t delete your transcripts. Try again.")));
        break;
    case DataPrivacyConfirmation::forgetLearnedWords:
        // clearLearnedWords() answers at once with a bool, so the callback is called directly
        // instead of through whenDone, and deletionFinished is emitted before this function
        // returns.
        if (dictionary)
            report(tr("Couldn’t forget the learned words. Try again."))(dictionary->clearLearnedWords());
        break;
    }
}

void DataPrivacySettingsPane::confirmDeleteAllMeetings()
{
    if (!m_services.dialogs)
        return;
    // Both may be gone when the user answers. Without the service the action ends at once; without
    // the pane the meetings are still deleted and only the outcome goes unshown.
    QPointer<DataPrivacySettingsPane> self(this);
    QPointer<MeetingFeatureService> meetings(m_services.meetings);
    m_services.dialogs->present(confirmation(
        tr("Delete all your meetings?"), tr("Every meeting is deleted with its notes, its transcript, your notes and its audio."),
        tr("Delete All"), [self, meetings] {
            if (!meetings)
                return;
            // The coroutine lambda captures nothing and takes parameters instead. Parameters are
            // copied into the coroutine's frame, while captures live in the lambda object, a
            // temporary that is destroyed when this statement ends, possibly before the co_await
            // resumes.
            [](QPointer<DataPrivacySettingsPane> self, MeetingFeatureService *meetings) -> QCoro::Task<void> {
                // A QCoro task starts running at once, so the raw service pointer is used before
                // the first suspension. It must not be used after the co_await, when the service
                // may be gone.
                auto deletion = meetings->deleteAllMeetings();
                const DeletionResult result = co_await std::move(deletion);
                // Checked again, because the pane can close while the deletion is running.
                if (!self)
                    co_return;
                // A deletion can fail in part, so the text names what is still there.
                setFailure(self->m_meetingsFailure,
                           result.ok() ? QString() : failureText(tr("Couldn’t delete everything. Still on this computer:"), result));
                Q_EMIT self->deletionFinished();
            }(self, meetings.data());
        }));
}

// The action holds only the scratchpad, not the pane, because no result comes back to it. A
// failure arrives as deleteAllFailedChanged, and sync() then fills the notes line.
void DataPrivacySettingsPane::confirmDeleteAllNotes()
{
    if (!m_services.dialogs)
        return;
    QPointer<ScratchpadService> scratchpad(m_services.scratchpad);
    m_services.dialogs->present(confirmation(tr("Delete all your notes?"),
                                             tr("Every note is deleted with its versions and its images."), tr("Delete All"),
                                             [scratchpad] {
                                                 if (scratchpad)
                                                     scratchpad->deleteAllNotes();
                                             }));
}

// Asks isHidden() and not isVisible(): while the tab is off screen its lines are not visible, yet
// one that was shown still stands for a failure. The same holds for the two getters below.
QString DataPrivacySettingsPane::historyFailure() const
{
    return m_historyFailure->isHidden() ? QString() : m_historyFailure->text();
}

QString DataPrivacySettingsPane::meetingsFailure() const
{
    return m_meetingsFailure->isHidden() ? QString() : m_meetingsFailure->text();
}

QString DataPrivacySettingsPane::notesFailure() const
{
    return m_notesFailure->isHidden() ? QString() : m_notesFailure->text();
}

} // namespace qh

#include "moc_DataPrivacySettingsPane.cpp"
