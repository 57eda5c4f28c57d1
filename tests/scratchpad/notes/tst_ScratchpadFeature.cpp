/*
 * Drives the scratchpad feature, and the shortcut controller on top of it, through fakes: windows
 * that log each request as a string, a dictation port that records starts and stops, a hotkey
 * arbiter with an owner, and a clock the tests step forward by hand. init() stores a shortcut and
 * builds the feature; tests of the shortcut then call makeController() and feed key events to
 * handle(). Outcomes are read back from the fakes' logs and from the library and preferences.
 * Steps that finish through the event loop are awaited with QTRY macros or QCoro::waitFor, so a
 * check placed before such a wait sees the state from before it.
 */
#include "ScratchpadFeatureFixture.h"
#include "ScratchpadTestSupport.h"

#include "scratchpad/notes/ScratchpadShortcutController.h"

#include <QDir>
#include <QTest>

using namespace qh;
using namespace qh::test;

// QObject has to stay the first base, because moc requires it. The fixture is a private base, so
// its members are shared by the tests but are not part of the class's interface.
class tst_ScratchpadFeature : public QObject, ScratchpadFeatureFixture {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void preferencesDefaultsAndRepairs();
    void warmUpPreparesASpareWindow();
    void opensThePreferredNote();
    void ticketsOnlyForWindowsThatTookTheKeyboard();
    void contextAndDelivery();
    void deleteAllDiscardsOpenTabs();
    void deleteFromThePageClosesTabsOnceDeleted_data();
    void deleteFromThePageClosesTabsOnceDeleted();
    void unsavedWorkAtQuit();
    // The shortcut controller over the same feature.
    void tapShowsAndHides();
    void doublePressDictatesHandsFree();
    void holdDictatesIntoTheNoteInFront();
    void pinnedNoteWaitsForTheNotes();
    void releaseBeforeTheRecordingBegan();
    void holdRespectsTheArbiterAndTabSwitches();
    void busyDictationIgnoresThePress();
    void resetEndsAHold();
    void unavailableShortcutIsReportedOnce();

private:
    // Members are destroyed in reverse order, so with the controller declared last it goes before
    // the two ports whose plain pointers it was given.
    std::unique_ptr<FakeHotkeys> m_hotkeys;
    std::unique_ptr<FakeDictation> m_dictation;
    std::unique_ptr<ScratchpadShortcutController> m_controller;

    // Hides the fixture's function of the same name. The controller was given a plain pointer to
    // the feature, so it must be gone before the fixture replaces that feature. Calling this again
    // in a test acts as a restart over the same stored settings and notes.
    void makeFeature()
    {
        m_controller.reset();
        ScratchpadFeatureFixture::makeFeature();
    }
    // Needs a feature to exist. Each call makes new ports with empty logs, so a test that calls
    // this twice counts starts, stops and errors from zero again.
    void makeController()
    {
        m_hotkeys = std::make_unique<FakeHotkeys>();
        m_dictation = std::make_unique<FakeDictation>();
        m_controller = std::make_unique<ScratchpadShortcutController>(m_feature.get(), m_hotkeys.get(), m_dictation.get());
        // The shortcut is registered here, so anything that decides whether that succeeds, such as
        // m_registrar.held, must be set before makeController().
        m_controller->install();
    }
    void advance(double seconds) { m_clock->advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds))); }
    double now() const { return std::chrono::duration<double>(m_clock->now()).count(); }
    // A press and its release. The default of 0.05 s stays below the hold threshold and counts as
    // a tap. The clock ends up at the release, so a gap counted from the start of the press is the
    // hold plus whatever a test advances afterwards.
    void press(double hold = 0.05)
    {
        m_controller->handle(true, now());
        advance(hold);
        m_controller->handle(false, now());
    }
};

// The shortcut is stored before the feature is built, so the feature finds a binding from its
// start.
void tst_ScratchpadFeature::init()
{
    makeFolder();
    m_defaults->setValue(ScratchpadShortcutBinding::shortcutKey, ScratchpadPreferences::suggestedShortcut().stored());
    makeFeature();
}

void tst_ScratchpadFeature::cleanup()
{
    // Pending writes are let through before the folder is removed under them. The controller then
    // goes before the feature it points to.
    if (m_feature)
        QCoro::waitFor(m_feature->library().waitForWrites());
    m_controller.reset();
    removeFeatureAndFolder();
}

// Builds the feature three times over the same settings: with only the shortcut stored, with
// values it cannot use, and with a valid note id in lower case.
void tst_ScratchpadFeature::preferencesDefaultsAndRepairs()
{
    ScratchpadPreferences &prefs = m_feature->preferences();
    QCOMPARE(prefs.openBehavior(), ScratchpadOpenBehavior::ResumeLastNote);
    QVERIFY(!prefs.isSidebarOpen() && !prefs.showsWidgetButton() && !prefs.lastActivePinnedNote());
    // The suggestion holds Super, which no application's Alt mnemonic or menu key uses.
    QCOMPARE(ScratchpadPreferences::suggestedShortcut().stored(), QStringLiteral("110:2304"));
    QCOMPARE(ScratchpadPreferences::suggestedShortcut().description(), QStringLiteral("Alt+Super+N"));

    // The spelling is what makes this value unknown: the setter at the end of the test stores it
    // with a small first letter. An unknown value reads as ResumeLastNote but is not overwritten,
    // while the broken note id below is removed.
    m_defaults->setValue(ScratchpadPreferences::openBehaviorKey, QStringLiteral("OpenInNewTab"));
    m_defaults->setValue(ScratchpadPreferences::lastActivePinnedNoteKey, QStringLiteral("not a uuid"));
    m_defaults->setValue(ScratchpadPreferences::inWidgetKey, true);
    makeFeature();
    QCOMPARE(m_feature->preferences().openBehavior(), ScratchpadOpenBehavior::ResumeLastNote);
    QCOMPARE(m_defaults->stringValue(ScratchpadPreferences::openBehaviorKey), QStringLiteral("OpenInNewTab")); // left alone
    QVERIFY(!m_defaults->contains(ScratchpadPreferences::lastActivePinnedNoteKey)); // removed
    QVERIFY(m_feature->preferences().showsWidgetButton());

    const QUuid id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    // The id goes in as lower case and is rewritten in upper case when the feature is built, so
    // the stored text changes although the id is the same.
    m_defaults->setValue(ScratchpadPreferences::lastActivePinnedNoteKey, id.toString(QUuid::WithoutBraces));
    makeFeature();
    QCOMPARE(m_feature->preferences().lastActivePinnedNote(), std::optional(id));
    QCOMPARE(m_defaults->stringValue(ScratchpadPreferences::lastActivePinnedNoteKey), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    // Clearing the remembered note removes its key instead of storing an empty value.
    m_feature->preferences().setLastActivePinnedNote(std::nullopt);
    QVERIFY(!m_defaults->contains(ScratchpadPreferences::lastActivePinnedNoteKey));
    m_feature->preferences().setOpenBehavior(ScratchpadOpenBehavior::OpenInNewTab);
    QCOMPARE(m_defaults->stringValue(ScratchpadPreferences::openBehaviorKey), QStringLiteral("openInNewTab"));
}

// Without notes and without the widget button, the warm-up ends at once and makes no window. With
// a saved note it waits about three seconds on the clock before it makes one.
void tst_ScratchpadFeature::warmUpPreparesASpareWindow()
{
    QCoro::waitFor(m_feature->warmUp()); // no notes, no widget button
    QVERIFY(!m_windows->spare);

    m_feature->library().saveDocument({{para("a note with words")}}, QUuid::createUuid(), ScratchpadEditSource::typed());
    QCoro::waitFor(m_feature->library().waitForWrites());
    makeFeature();
    auto warm = m_feature->warmUp();
    QTRY_VERIFY(m_feature->library().isLoaded());
    // The warm-up has to be waiting on the clock before time moves; time advanced earlier would
    // not count towards its delay.
    QTRY_COMPARE(m_clock->pendingCount(), 1);
    // 2.9 s is just short of the delay, and a further 0.2 s makes 3.1 s, just past it.
    advance(2.9);
    QVERIFY(!m_windows->spare);
    advance(0.2);
    QTRY_VERIFY(m_windows->spare);
    // The task is held in a variable and awaited, so it has ended before the test leaves and
    // cleanup() takes the feature away.
    QCoro::waitFor(warm);
}

void tst_ScratchpadFeature::opensThePreferredNote()
{
    ScratchpadLibrary &library = m_feature->library();
    const QUuid older = QUuid::createUuid(), newer = QUuid::createUuid(), former = QUuid::createUuid();
    for (const QUuid &id : {older, newer, former}) {
        library.saveDocument({{para("note " + id.toString())}}, id, ScratchpadEditSource::typed());
        // A second between saves gives the notes distinct times, so which one is newest does not
        // depend on the speed of the test.
        m_clock->advance(1s);
    }
    library.setPinned(true, older);
    library.setPinned(true, newer);
    // The behaviour is still the default, ResumeLastNote, which shows the scratchpad without
    // naming a note, even though two notes are pinned.
    m_feature->openPreferredNote();
    QCOMPARE(m_windows->calls.last(), QStringLiteral("show"));

    m_feature->preferences().setOpenBehavior(ScratchpadOpenBehavior::OpenLastActivePinnedNote);
    m_feature->preferences().setLastActivePinnedNote(former); // since unpinned: skipped
    // The remembered note is not pinned, so the choice falls to a pinned one. Of the two, newer
    // wins: it was both saved and pinned later.
    m_feature->openPreferredNote();
    QCOMPARE(m_windows->calls.last(), QStringLiteral("open ") + newer.toString(QUuid::WithoutBraces));
    // A remembered note that is still pinned wins over a more recent one.
    m_feature->preferences().setLastActivePinnedNote(older);
    QCOMPARE(m_feature->pinnedNoteToOpen(), std::optional(older));
}

void tst_ScratchpadFeature::ticketsOnlyForWindowsThatTookTheKeyboard()
{
    // The third argument is the window's claim on the keyboard, which the test then switches by
    // hand.
    FakeWindow *window = m_windows->addWindow(true, true, false);
    QVERIFY(!m_feature->dictationTicket()); // key, but the keyboard was not taken
    window->claimed = true;
    window->active->edit.before = QStringLiteral("Dear Anna, thanks");
    // The hook gets the text before the caret. "Dear Anna, thanks" does not end in a full stop, so
    // it returns true, and the ticket carries that answer along.
    m_feature->continuesSentence = [](const QString &before) { return !before.endsWith(QLatin1Char('.')); };
    const auto ticket = m_feature->dictationTicket();
    QVERIFY(ticket);
    QCOMPARE(ticket->sessionID, window->active->id());
    QVERIFY(ticket->continuesSentence);

    window->claimed = false;
    // A message preview gets a ticket even without the claim. A discarded session gets none,
    // whatever the window's role.
    window->windowRole = ScratchpadWindowPort::Role::MessagePreview;
    QVERIFY(m_feature->dictationTicket());
    window->active->discarded = true;
    QVERIFY(!m_feature->dictationTicket());
}

// A ticket names both a tab and the note it showed when the ticket was made. Delivery needs both
// to match still and the tab to be writable; otherwise it returns false and the text goes nowhere.
void tst_ScratchpadFeature::contextAndDelivery()
{
    FakeWindow *window = m_windows->addWindow(true, true, true, 2);
    FakeSession *tab = window->tabs.first();
    tab->edit.before = QStringLiteral("Hello");
    tab->edit.after = QStringLiteral(" world");
    // "Hello" has five characters, so a selection at 5 means nothing else comes before it and the
    // dictation starts the note. At 70 there are 65 more characters in front of that text, and
    // startsNote is false.
    tab->edit.selection = 5;
    const ScratchpadDictationTicket ticket{tab->id(), tab->noteID(), false};
    QCOMPARE(m_feature->dictationContext(ticket), (ScratchpadFeature::Context{"Hello", " world", true}));
    tab->edit.selection = 70;
    QVERIFY(!m_feature->dictationContext(ticket).startsNote);

    QVERIFY(m_feature->deliverDictation(QStringLiteral("dictated"), ticket));
    QCOMPARE(tab->edit.dictated, QStringList{"dictated"});
    // The session is the same but its note is not, so the ticket no longer fits: delivery is
    // refused and the context comes back empty.
    tab->note = QUuid::createUuid(); // the tab shows another note now
    QVERIFY(!m_feature->deliverDictation(QStringLiteral("x"), ticket));
    QCOMPARE(m_feature->dictationContext(ticket), ScratchpadFeature::Context{});
    window->removeSession(tab->id()); // closed
    QVERIFY(!m_feature->deliverDictation(QStringLiteral("x"), ticket));
    FakeSession *other = window->tabs.first();
    other->readOnly = true;
    // This ticket is made from the tab's current ids, so being read-only is the one reason left to
    // refuse it.
    QVERIFY(!m_feature->deliverDictation(QStringLiteral("x"), {other->id(), other->noteID(), false}));
}

void tst_ScratchpadFeature::deleteAllDiscardsOpenTabs()
{
    FakeWindow *first = m_windows->addWindow(true, true, true, 2);
    FakeWindow *second = m_windows->addWindow(true, false, false, 1);
    // A copy, taken before the delete, because deleteAllNotes() empties the tab lists of both
    // windows.
    QList<FakeSession *> tabs = first->tabs + second->tabs;
    const QUuid stored = tabs.first()->noteID();
    // Only the first tab's note is ever saved. The ids of the other tabs must be among the deleted
    // ones too, although the library never held those notes.
    m_feature->library().saveDocument({{para("stored text here")}}, stored, ScratchpadEditSource::typed());
    m_feature->deleteAllNotes();
    for (FakeSession *tab : tabs) {
        QVERIFY(tab->discarded);
        QVERIFY(m_feature->library().deleted().contains(tab->noteID()));
    }
    QVERIFY(first->tabs.isEmpty() && second->tabs.isEmpty());
    QVERIFY(m_feature->library().notes().isEmpty());
}

// A note deleted from the page leaves every window it is open in, and the page's follow-up runs,
// only once its files are gone; a delete the disk refuses leaves its tabs as they were.
void tst_ScratchpadFeature::deleteFromThePageClosesTabsOnceDeleted_data()
{
    QTest::addColumn<bool>("diskRefuses");
    QTest::newRow("deleted") << false;
    QTest::newRow("the disk refuses") << true;
}

void tst_ScratchpadFeature::deleteFromThePageClosesTabsOnceDeleted()
{
    QFETCH(bool, diskRefuses);
    FakeWindow *first = m_windows->addWindow(true, true, true, 2);
    FakeWindow *second = m_windows->addWindow(true, false, false, 1);
    FakeSession *doomed = first->tabs.first();
    FakeSession *other = first->tabs.last();
    second->tabs.first()->note = doomed->noteID(); // the same note in a second window
    FakeSession *again = second->tabs.first();
    const QUuid id = doomed->noteID();
    m_feature->library().saveDocument({{para("to be deleted")}}, id, ScratchpadEditSource::typed());
    // The note's files must be on disk before the delete, or the row with the blocked folder would
    // not test a refusal by the disk.
    QCoro::waitFor(m_feature->library().waitForWrites());
    // A folder that is not empty, at the path the delete uses for this note, makes the delete
    // fail.
    if (diskRefuses)
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("Scratchpad/notes/%1.deleting/blocker").arg(json::uuidText(id)))));

    int followUps = 0;
    // The callback writes to a local variable, so the wait on the next line must come before the
    // test returns.
    m_feature->deleteNote(id, [&] { ++followUps; });
    QCoro::waitFor(m_feature->library().waitForWrites());

    // Each check follows diskRefuses. When it is true there are 0 follow-ups, both tabs stay open
    // and undiscarded, and the library still has the note; when it is false, all of that is
    // reversed.
    QCOMPARE(followUps, diskRefuses ? 0 : 1);
    QCOMPARE(doomed->discarded, !diskRefuses);
    QCOMPARE(again->discarded, !diskRefuses);
    QCOMPARE(first->tabs.contains(doomed), diskRefuses);
    QCOMPARE(second->tabs.contains(again), diskRefuses);
    QVERIFY(first->tabs.contains(other) && !other->discarded); // another note's tab stays
    QCOMPARE(m_feature->library().note(id).has_value(), diskRefuses);
}

// Of two tabs only the last is dirty, so the note opened at the end shows that the search goes by
// unsaved work and not by which tab is in front.
void tst_ScratchpadFeature::unsavedWorkAtQuit()
{
    FakeWindow *window = m_windows->addWindow(true, true, true, 2);
    QVERIFY(!m_feature->hasUnsavedWork());
    window->tabs.last()->dirty = true;
    QVERIFY(m_feature->hasUnsavedWork());
    QCoro::waitFor(m_feature->flushForQuit());
    QVERIFY(m_windows->calls.contains(QStringLiteral("flushAll")));
    m_feature->revealUnsavedWork();
    QCOMPARE(m_windows->calls.last(), QStringLiteral("open ") + window->tabs.last()->noteID().toString(QUuid::WithoutBraces));
}

void tst_ScratchpadFeature::tapShowsAndHides()
{
    makeController();
    FakeWindow *window = m_windows->addWindow(false, false, false);
    press();
    // The window was hidden, so the tap shows it at once, without waiting to see whether a second
    // press follows. The second advanced below proves that no later timer adds another call.
    QCOMPARE(m_windows->calls, QStringList{"show"});
    QVERIFY(window->visible);
    advance(1);
    QCOMPARE(m_windows->calls, QStringList{"show"});
    // In front now: a tap hides it once the double-press window has passed.
    press();
    // The press took 0.05 s, so this is 0.35 s after it began, still inside the 0.5 s for a double
    // press. The next 0.2 s bring it to 0.55 s, and the window is hidden.
    advance(0.3);
    QVERIFY(window->visible);
    advance(0.2);
    QCOMPARE(m_windows->calls.last(), QStringLiteral("hide"));
}

void tst_ScratchpadFeature::doublePressDictatesHandsFree()
{
    makeController();
    FakeWindow *window = m_windows->addWindow(true, true, true);
    // The log names the kind of start as a Boolean.
    QTest::ignoreMessage(QtInfoMsg, "Scratchpad dictation requested hold=false");
    press();
    advance(0.1);
    // Begins 0.05 + 0.1 = 0.15 s after the first press.
    press(); // within 0.5 s of the first press
    QTRY_COMPARE(m_dictation->starts.size(), 1);
    QCOMPARE(m_dictation->starts.first().sessionID, window->active->id());
    QVERIFY(!m_hotkeys->owner); // hands-free does not take the arbiter
    advance(2);
    press(); // a third tap stops it
    QTRY_COMPARE(m_dictation->stops, 1);
    // The tap that stops the dictation must not count as a tap that hides the window.
    QVERIFY(window->visible);
}

void tst_ScratchpadFeature::holdDictatesIntoTheNoteInFront()
{
    makeController();
    FakeWindow *window = m_windows->addWindow(true, true, true);
    QTest::ignoreMessage(QtInfoMsg, "Scratchpad dictation requested hold=true");
    m_controller->handle(true, now());
    // Past the hold threshold with no release yet. The start arrives through the event loop, hence
    // the QTRY.
    advance(0.35);
    QTRY_COMPARE(m_dictation->starts.size(), 1);
    // The arbiter is taken for as long as the key is held and given back after the release, which
    // keeps other hotkey sources out in between.
    QCOMPARE(m_hotkeys->owner, std::optional(HotkeySource::Scratchpad));
    QCOMPARE(m_dictation->starts.first().sessionID, window->tabs.first()->id()); // the empty note itself
    advance(1);
    m_controller->handle(false, now());
    QTRY_COMPARE(m_dictation->stops, 1);
    QVERIFY(!m_hotkeys->owner);

    // A note with text: the dictation goes into a new tab beside it.
    m_dictation->current = ScratchpadDictationPort::Phase::Idle;
    // With the phase idle and no route, the next press begins a new gesture. Left as they were, it
    // would be taken as a press during a running dictation.
    m_dictation->route.reset();
    window->active->edit.blocks = {para("already written")};
    m_controller->handle(true, now());
    advance(0.4);
    QTRY_COMPARE(m_dictation->starts.size(), 2);
    QVERIFY(m_windows->calls.contains(QStringLiteral("newTab")));
    QCOMPARE(m_dictation->starts.last().sessionID, window->tabs.last()->id());
    m_controller->handle(false, now());
}

// "Open last active pinned note" before the notes are in: a tap waits for them and then opens the
// pinned note; a hold meanwhile does not wait, it shows the scratchpad and dictates there.
void tst_ScratchpadFeature::pinnedNoteWaitsForTheNotes()
{
    const QUuid pinned = QUuid::createUuid();
    m_feature->library().saveDocument({{para("pinned words")}}, pinned, ScratchpadEditSource::typed());
    m_feature->library().setPinned(true, pinned);
    m_feature->preferences().setOpenBehavior(ScratchpadOpenBehavior::OpenLastActivePinnedNote);
    // The next feature reads the note from disk, so the save and the pin must have been written
    // first.
    QCoro::waitFor(m_feature->library().waitForWrites());

    makeFeature();
    makeController();
    // The rest depends on this: with the notes already loaded, the tap would open the pinned note
    // directly and nothing would be deferred.
    QVERIFY(!m_feature->library().isLoaded());
    press();
    QVERIFY(m_windows->calls.isEmpty());
    QVERIFY(m_windows->deferredAction);
    QCoro::waitFor(m_feature->library().loadIfNeeded());
    // The fake only stores the action, so the test runs it itself, once the notes are loaded.
    m_windows->deferredAction();
    QCOMPARE(m_windows->calls, QStringList{QStringLiteral("open ") + pinned.toString(QUuid::WithoutBraces)});

    // A second restart gives an unloaded library and an empty call log, which is why the list
    // below can be compared with a single "show".
    makeFeature();
    makeController();
    FakeWindow *window = m_windows->addWindow(false, false, false);
    m_controller->handle(true, now());
    QVERIFY(m_windows->deferredAction);
    advance(0.35);
    QTRY_COMPARE(m_dictation->starts.size(), 1);
    QCOMPARE(m_windows->calls, QStringList{"show"});
    // The hold has replaced the opening that the press began to wait for. If that stayed, the
    // pinned note could come to the front during the dictation.
    QCOMPARE(m_windows->deferred, 0u);
    QCOMPARE(m_dictation->starts.first().sessionID, window->tabs.first()->id());
    m_controller->handle(false, now());
    QTRY_COMPARE(m_dictation->stops, 1);
}

void tst_ScratchpadFeature::releaseBeforeTheRecordingBegan()
{
    makeController();
    m_windows->addWindow(true, true, true);
    // The start is recorded but does not complete until finishStart().
    m_dictation->startHangs = true;
    m_controller->handle(true, now());
    advance(0.36);
    QTRY_COMPARE(m_dictation->starts.size(), 1);
    m_controller->handle(false, now());
    // The release comes while the start is still pending, so the stop is put off. Once the start
    // completes it must follow, or the recording would go on with no key held.
    QCOMPARE(m_dictation->stops, 0);
    m_dictation->finishStart();
    QTRY_COMPARE(m_dictation->stops, 1);
}

void tst_ScratchpadFeature::holdRespectsTheArbiterAndTabSwitches()
{
    makeController();
    FakeWindow *window = m_windows->addWindow(true, true, true, 2);
    // Another source owns the arbiter, so the hold may not start a dictation.
    m_hotkeys->owner = HotkeySource::Key;
    m_controller->handle(true, now());
    advance(0.4);
    m_controller->handle(false, now());
    // QTRY cannot show that something does not happen; the short wait gives a start that is on its
    // way the time to arrive.
    QTest::qWait(10);
    QVERIFY(m_dictation->starts.isEmpty());

    m_hotkeys->owner.reset();
    advance(1);
    m_controller->handle(true, now());
    // The hold belongs to the tab in front when the key went down. With another tab there at the
    // threshold nothing starts, and the arbiter is not left taken.
    window->active = window->tabs.last(); // another tab before the hold threshold
    advance(0.4);
    m_controller->handle(false, now());
    QTest::qWait(10);
    QVERIFY(m_dictation->starts.isEmpty());
    QVERIFY(!m_hotkeys->owner);
}

void tst_ScratchpadFeature::busyDictationIgnoresThePress()
{
    makeController();
    m_windows->addWindow(false, false, false);
    m_dictation->current = ScratchpadDictationPort::Phase::Recording; // the dictation key's dictation
    press();
    QVERIFY(m_windows->calls.isEmpty());
    // A scratchpad dictation is stopped by any press, and its release does nothing.
    m_dictation->route = ScratchpadDictationTicket{QUuid::createUuid(), QUuid::createUuid(), false};
    press();
    QTRY_COMPARE(m_dictation->stops, 1);
    QVERIFY(m_windows->calls.isEmpty());
}

void tst_ScratchpadFeature::resetEndsAHold()
{
    makeController();
    m_windows->addWindow(true, true, true);
    m_controller->handle(true, now());
    advance(0.4);
    QTRY_COMPARE(m_dictation->starts.size(), 1);
    QVERIFY(m_controller->holdsArbiter());
    // No release is ever sent here: editing the shortcut must itself stop the recording, give the
    // arbiter back and return the gesture to idle.
    m_feature->preferences().shortcutBinding().beginEditing(); // the shortcut dialog opens
    QTRY_COMPARE(m_dictation->stops, 1);
    QVERIFY(!m_hotkeys->owner);
    QCOMPARE(m_controller->gesture().state, ScratchpadShortcutGesture::State::idle());
}

void tst_ScratchpadFeature::unavailableShortcutIsReportedOnce()
{
    // The fake registrar refuses the shortcuts in this list, so the entry has to be there before
    // install() runs.
    m_registrar.held.append(ScratchpadPreferences::suggestedShortcut());
    makeController();
    QVERIFY(m_feature->preferences().shortcutBinding().unavailable());
    QCOMPARE(m_dictation->errors, QStringList{ScratchpadShortcutController::unavailableMessage()});
    QCOMPARE(ScratchpadShortcutController::unavailableMessage(),
             QStringLiteral("Scratchpad shortcut unavailable. Choose another shortcut in Settings."));
    // Choosing another dictation key leaves the shortcut still unavailable; the count must stay at
    // 1 after a second notice has had time to appear.
    m_hotkeys->choose(HotkeyOption::LeftOption);
    QTest::qWait(10);
    QCOMPARE(m_dictation->errors.size(), 1);

    // Available: registered with the dictation key at install; no notice.
    m_registrar.held.clear();
    makeController();
    QCOMPARE(m_registrar.registered, std::optional(ScratchpadPreferences::suggestedShortcut()));
    QVERIFY(m_dictation->errors.isEmpty());
}

// Runs without a GUI application, so the code under test must not create real windows here.
QTEST_GUILESS_MAIN(tst_ScratchpadFeature)
#include "tst_ScratchpadFeature.moc"
