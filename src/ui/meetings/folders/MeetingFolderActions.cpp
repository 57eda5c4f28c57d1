/*
 * Carries out the folder changes a user makes from the views: deleting a folder, filing a meeting
 * or taking it out, and starting or stopping a rule that sends a whole series to a folder. The
 * public methods either present a dialog or hand copies of their inputs to a coroutine above them,
 * which writes, waits, and then reports through an error dialog, a toast or a follow-up offer.
 * setMembership can lead to an offer, whose button starts syncSeries or stopSyncing. Services may
 * disappear during a write, so pointers to those needed afterwards are taken before the first
 * co_await and tested after it.
 */
#include "ui/meetings/folders/MeetingFolderActions.h"

#include "meetings/library/MeetingFolderLibrary.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/controls/QHCheckbox.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/folders/FolderMeetings.h"

#include <QCoreApplication>
#include <QPointer>

namespace qh {

namespace {

// Free functions have no tr(), so the context is passed by hand. It has to equal the one in the
// QT_TRANSLATE_NOOP entries of folderErrorMessage, or those texts are looked up under the wrong
// context and stay untranslated.
QString tx(const char *text) { return QCoreApplication::translate("MeetingFolderActions", text); }

using Action = QHDialogCenter::Action;
using Dialog = QHDialogCenter::Dialog;

// A button given no perform gets an empty lambda rather than an empty std::function, so calling it
// is valid for Cancel and OK too.
Action button(const QString &title, Action::Role role, std::function<void()> perform = [] {})
{
    Action action;
    action.title = title;
    action.role = role;
    action.perform = std::move(perform);
    return action;
}

Dialog dialog(const QString &title, const QString &message, QList<Action> actions)
{
    Dialog d;
    d.title = title;
    d.message = message;
    d.actions = std::move(actions);
    return d;
}

// The coroutines take the actions by value: callers may drop a temporary before the task ends.
QCoro::Task<void> runDelete(MeetingFolderActions self, MeetingFolder folder, std::function<void()> onDeleted)
{
    MeetingFolderLibrary &folders = self.environment().folders;
    // Taken while the references are still good: after a co_await only these pointers can tell
    // whether the objects remain.
    const QPointer<MeetingFolderLibrary> alive(&folders);
    const QPointer<QHDialogCenter> dialogs(&self.environment().dialogs);
    const QUuid id = folder.id;
    auto deleting = folders.store().run([id](MeetingFolderStore &s) { return s.deleteFolder(id); });
    const Status deleted = co_await std::move(deleting);
    // With the library gone there is no reload and no onDeleted, and a failed delete is not
    // reported either.
    if (!alive)
        co_return;
    if (!deleted) {
        if (dialogs)
            self.showError(deleted.error());
        co_return;
    }
    // The reload comes before onDeleted, so the callback runs once the library has read the
    // folders again.
    co_await folders.load();
    // Tested again because the reload is a second suspension in which the library can go.
    // onDeleted may be empty.
    if (alive && onDeleted)
        onDeleted();
}

// Writes the membership, reloads, and then compares the meeting's series with the folder's rules
// to see whether a question about the whole series should follow. The change itself is already
// stored by then, whatever the answer.
QCoro::Task<void> runSetMembership(MeetingFolderActions self, QUuid meeting, MeetingFolder folder, bool isMember)
{
    MeetingFolderLibrary &folders = self.environment().folders;
    // The library and the views' services may go while the store writes (the application
    // quitting, the page whose folder chip made the change left, the window closed): then there
    // is nobody left to tell.
    const QPointer<MeetingFolderLibrary> alive(&folders);
    const QPointer<FolderMeetings> meetings(&self.environment().meetings);
    const QPointer<QHDialogCenter> dialogs(&self.environment().dialogs);
    const QUuid folderID = folder.id;
    auto changing = folders.store().run([=](MeetingFolderStore &s) { return s.setMeeting(meeting, folderID, isMember); });
    const Status changed = co_await std::move(changing);
    if (!alive)
        co_return;
    if (!changed) {
        if (dialogs)
            self.showError(changed.error());
        co_return;
    }
    co_await folders.load();
    // The rest needs all three: the library for the rules, the meetings for the digest and the
    // dialogs for the offer.
    if (!alive || !meetings || !dialogs)
        co_return;
    const auto &digests = self.environment().meetings.digests();
    // A meeting that has not been indexed keeps its new membership but brings no offer.
    const auto found = digests.constFind(meeting);
    if (found == digests.cend())
        co_return;
    // Copied out of the hash, so the offer does not depend on the entry staying there.
    const library::Digest digest = *found;
    // An offer needs a meeting marked as recurring with at least one of the two series ids; either
    // id is enough. A one-off meeting ends here.
    if (digest.recurring != true || (!digest.series.externalID && !digest.series.itemID))
        co_return;
    std::optional<MeetingSeriesRule> matching;
    // The first matching rule is copied, so it outlives the list being walked.
    for (const MeetingSeriesRule &rule : folders.rules(folderID)) {
        if (seriesMatches(rule.series, digest.series, true)) {
            matching = rule;
            break;
        }
    }
    // Adding a meeting with no matching rule offers to sync; removing one that has a rule offers
    // to stop. The other two pairs need no question: adding under an existing rule, or removing
    // where none exists, ends silently.
    if (isMember && !matching)
        self.offerSeriesSync(digest, folder);
    else if (!isMember && matching)
        self.offerStopSync(*matching, folder);
}

QCoro::Task<void> runSeriesSync(MeetingFolderActions self, MeetingSeriesKey series, MeetingFolder folder,
                                std::optional<std::vector<MeetingSeriesCandidate>> candidates)
{
    // The window's dialogs and toasts may go while the store writes (the window closed): the
    // change is made all the same, with nobody to tell.
    const QPointer<QHDialogCenter> dialogs(&self.environment().dialogs);
    const QPointer<ToastCenter> toasts(&self.environment().toasts);
    // The library is used only before the suspension, so no pointer to it is kept. Unset
    // candidates are passed on as they are and mean that no past meetings were asked for.
    auto syncing = self.environment().folders.syncSeries(folder.id, series, std::move(candidates));
    const auto result = co_await std::move(syncing);
    if (!result) {
        if (dialogs)
            self.showError(result.error());
        co_return;
    }
    if (!toasts)
        co_return;
    ToastCenter::Toast toast;
    // The result has two layers: the call can fail, and a successful one can still hold no value.
    // Only a value whose flag is set brings the notice about older meetings, with %1 becoming 100
    // from kPastMeetingsLimit; no value or a clear flag gives the plain success text.
    if (result->has_value() && (*result)->second) {
        toast.kind = ToastCenter::Toast::Kind::info;
        toast.message = tx("Added the %1 most recent meetings of this series. Older ones weren’t added.")
                            .arg(MeetingFolderActions::kPastMeetingsLimit);
    } else {
        toast.kind = ToastCenter::Toast::Kind::success;
        toast.message = tx("This series now goes to %1.").arg(folder.name);
    }
    self.environment().toasts.show(std::move(toast), MeetingFolderActions::kToastDuration);
}

QCoro::Task<void> runStopSyncing(MeetingFolderActions self, MeetingSeriesRule rule)
{
    MeetingFolderLibrary &folders = self.environment().folders;
    // As in the series sync: the library (the application quitting) and the window's dialogs
    // may go while the store writes.
    const QPointer<MeetingFolderLibrary> alive(&folders);
    const QPointer<QHDialogCenter> dialogs(&self.environment().dialogs);
    const QUuid id = rule.id;
    auto removing = folders.store().run([id](MeetingFolderStore &s) { return s.removeSeriesRule(id); });
    const Status removed = co_await std::move(removing);
    // Failure is tested before the library is, unlike in runDelete, so it is shown as long as the
    // dialogs remain. Only the reload needs the library.
    if (!removed) {
        if (dialogs)
            self.showError(removed.error());
        co_return;
    }
    if (alive)
        co_await folders.load();
}

} // namespace

// Walks the table for the first store error that matches and translates its text at that moment,
// so the static table holds source texts only. The limits in the texts are literals, not read from
// the store: a changed limit needs its text changed here.
QString folderErrorMessage(const Error &error)
{
    using E = MeetingFolderStore::FolderError;
    static const std::pair<E, const char *> messages[] = {
        {E::EmptyName, QT_TRANSLATE_NOOP("MeetingFolderActions", "Give the folder a name.")},
        {E::NameTooLong, QT_TRANSLATE_NOOP("MeetingFolderActions", "A folder’s name can be up to 200 characters.")},
        {E::DuplicateName, QT_TRANSLATE_NOOP("MeetingFolderActions", "There’s already a folder with that name.")},
        {E::TooManyFolders, QT_TRANSLATE_NOOP("MeetingFolderActions", "You can have up to 500 folders.")},
        {E::TooManyFoldersForMeeting, QT_TRANSLATE_NOOP("MeetingFolderActions", "A meeting can be in up to 20 folders.")},
        {E::TooManyRules, QT_TRANSLATE_NOOP("MeetingFolderActions", "Up to 100 series can sync to folders.")},
        {E::ReadOnly, QT_TRANSLATE_NOOP("MeetingFolderActions",
                                        "A newer version of Quillhaven saved your folders. Update Quillhaven to change them.")},
        {E::NotFound, QT_TRANSLATE_NOOP("MeetingFolderActions", "That folder no longer exists.")},
    };
    for (const auto &[which, text] : messages) {
        if (MeetingFolderStore::is(error, which))
            return tx(text);
    }
    return tx("Try again.");
}

// QHash has no set iteration order, so the candidates come out unsorted; each one carries its
// start time for whoever has to rank them.
std::vector<MeetingSeriesCandidate> seriesCandidates(const QHash<QUuid, library::Digest> &digests)
{
    std::vector<MeetingSeriesCandidate> out;
    out.reserve(size_t(digests.size()));
    for (const library::Digest &digest : digests)
        out.push_back({digest.id, digest.series, digest.recurring, digest.startedAt});
    return out;
}

// The choice lives in the shared state and not in the widget, so the dialog's button can read it
// without reaching for the checkbox. The connection holds its own reference to the state, which
// keeps it alive as long as the toggle.
QWidget *makePastMeetingsToggle(std::shared_ptr<CheckboxState> state, QWidget *parent)
{
    auto *toggle = new QHCheckbox(tx("Also add past meetings in this series"), parent);
    // Set before the connection is made, so the starting value is not written back.
    toggle->setChecked(state->isOn);
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, [state](bool on) { state->isOn = on; });
    return toggle;
}

void MeetingFolderActions::confirmDelete(const MeetingFolder &folder, std::function<void()> onDeleted) const
{
    // The button may be pressed long after this call, when the object it was made on is gone, so
    // the lambda captures a copy and not this. The copy holds references to the services, not the
    // services themselves.
    const MeetingFolderActions self = *this;
    m_env.dialogs.present(dialog(tx("Delete the folder “%1”?").arg(folder.name),
                                 tx("Only the folder is deleted. Your notes stay in your library."),
                                 {button(tx("Cancel"), Action::Role::Cancel),
                                  button(tx("Delete"), Action::Role::Destructive, [self, folder, onDeleted] {
                                      (void)self.deleteFolder(folder, onDeleted);
                                  })}));
}

// Not a coroutine itself: a member coroutine would hold only the this pointer across its
// suspensions. The returned task may be dropped, as confirmDelete does, since a QCoro coroutine
// runs on without it.
QCoro::Task<void> MeetingFolderActions::deleteFolder(MeetingFolder folder, std::function<void()> onDeleted) const
{
    return runDelete(*this, std::move(folder), std::move(onDeleted));
}

// The task ends once a follow-up offer has been presented, without waiting for its answer.
QCoro::Task<void> MeetingFolderActions::setMembership(QUuid meeting, MeetingFolder folder, bool isMember) const
{
    return runSetMembership(*this, meeting, std::move(folder), isMember);
}

void MeetingFolderActions::offerSeriesSync(const library::Digest &digest, const MeetingFolder &folder) const
{
    const MeetingFolderActions self = *this;
    // Shared by the checkbox and the Sync Series button, which reads isOn when pressed and not
    // when the dialog is built. Unchecking the box sets isOn to false, so syncSeries gets false
    // and passes no candidates.
    auto checkbox = std::make_shared<CheckboxState>();
    const MeetingSeriesKey series = digest.series;
    Dialog d = dialog(tx("Sync this series to %1?").arg(folder.name),
                      tx("You added a repeating meeting to a folder. Future meetings in this series can go there by themselves."),
                      {button(tx("Not Now"), Action::Role::Cancel),
                       button(tx("Sync Series"), Action::Role::Primary,
                              [self, series, folder, checkbox] { self.syncSeries(series, folder, checkbox->isOn); })});
    // A factory rather than a widget: the checkbox is made when the dialog supplies its parent.
    d.content = [checkbox](QWidget *parent) { return makePastMeetingsToggle(checkbox, parent); };
    m_env.dialogs.present(std::move(d));
}

// Unset candidates and an empty list differ: unset leaves past meetings out, while empty means
// they were wanted but none is indexed. The list is taken when the button is pressed and is not
// narrowed to the series here.
void MeetingFolderActions::syncSeries(const MeetingSeriesKey &series, const MeetingFolder &folder, bool includingPast) const
{
    std::optional<std::vector<MeetingSeriesCandidate>> candidates;
    if (includingPast)
        candidates = seriesCandidates(m_env.meetings.digests());
    (void)applySeriesSync(series, folder, std::move(candidates));
}

QCoro::Task<void> MeetingFolderActions::applySeriesSync(MeetingSeriesKey series, MeetingFolder folder,
                                                        std::optional<std::vector<MeetingSeriesCandidate>> candidates) const
{
    return runSeriesSync(*this, std::move(series), std::move(folder), std::move(candidates));
}

// The meeting has already left the folder when this question appears, and neither answer puts it
// back. Keep Syncing does nothing, so the rule stays.
void MeetingFolderActions::offerStopSync(const MeetingSeriesRule &rule, const MeetingFolder &folder) const
{
    const MeetingFolderActions self = *this;
    m_env.dialogs.present(dialog(tx("Stop syncing this series to %1?").arg(folder.name),
                                 tx("Its next meetings won’t go to the folder by themselves. The ones already there stay."),
                                 {button(tx("Keep Syncing"), Action::Role::Cancel),
                                  button(tx("Stop Syncing"), Action::Role::Primary,
                                         [self, rule] { (void)self.stopSyncing(rule); })}));
}

QCoro::Task<void> MeetingFolderActions::stopSyncing(MeetingSeriesRule rule) const
{
    return runStopSyncing(*this, std::move(rule));
}

// Uses the dialogs without a test, so a caller that has been suspended must first check that they
// still exist.
void MeetingFolderActions::showError(const Error &error) const
{
    m_env.dialogs.present(dialog(tx("The folder couldn’t be changed"), folderErrorMessage(error), {button(tx("OK"), Action::Role::Primary)}));
}

} // namespace qh
