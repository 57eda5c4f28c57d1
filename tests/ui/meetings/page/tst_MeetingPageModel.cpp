/*
 * Checks the model behind a single meeting's page: which tab it shows, how it edits the title,
 * follows citations, plays lines, offers names and copies or exports the notes. Tests of a live
 * page build a PageFixture, get the model from its open method or construct it from edited
 * services, act on it, then compare its getters with what the fixture recorded, such as tabs told
 * to the navigator, steps, scheduled frames, clipboard and toasts. Saves and loads are coroutines,
 * awaited with QCoro::waitFor, while work left to a later event loop turn is polled with the QTRY
 * macros. Highlight timing runs on the fixture's clock, which moves when a test advances it.
 * Counting, menu and message rules are static functions and are tested from plain data without a
 * page.
 */
#include "PageFixture.h"
#include "../../../meetings/document/DocumentFixture.h"

#include "core/AppDefaults.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/meetings/page/MeetingPageCommands.h"
#include "meetings/transcript/MeetingAudioPlayer.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::test;

// The data tables carry these types through QVariant, from addColumn and newRow to QFETCH, so each
// needs to be known to the meta-type system. A new column type of the project's own belongs in
// this list too.
Q_DECLARE_METATYPE(std::optional<qh::MeetingPageTab>)
Q_DECLARE_METATYPE(qh::MeetingPageTab)
Q_DECLARE_METATYPE(qh::MeetingPhase)
Q_DECLARE_METATYPE(qh::MeetingPageModel::NavigationButton)
Q_DECLARE_METATYPE(std::vector<qh::library::TaskItem>)

namespace {

// Changes the phase and nothing else, so the rest of the record is that of a ready meeting titled
// Weekly. Several tests rely on that title as the stored one.
MeetingRecord recordIn(MeetingPhase phase)
{
    MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
    record.phase = phase;
    return record;
}

// Sets the two flags that the count depends on and leaves the other fields at their defaults. The
// order is done, then archived: task(true, false) is a finished task that still counts,
// task(false, true) an archived one that doesn't.
library::TaskItem task(bool done, bool archived)
{
    library::TaskItem item;
    item.isDone = done;
    item.isArchived = archived;
    return item;
}

} // namespace

// Qt Test runs the private slots one by one, and a slot whose name ends in _data fills the rows
// for the test of the same name. The class has no fields, so no test can depend on what an earlier
// one left behind.
class tst_MeetingPageModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tabOnBecomingCurrent_data()
    {
        QTest::addColumn<MeetingPhase>("phase");
        QTest::addColumn<std::optional<MeetingPageTab>>("requested");
        QTest::addColumn<MeetingPageTab>("expected");
        // With no tab asked for, the phase decides: a meeting still being recorded or paused opens
        // on Thoughts, a finished or failed one on Summary.
        QTest::newRow("finished, none asked") << MeetingPhase::Ready << std::optional<MeetingPageTab>() << MeetingPageTab::Summary;
        QTest::newRow("recording") << MeetingPhase::Recording << std::optional<MeetingPageTab>() << MeetingPageTab::Thoughts;
        QTest::newRow("paused") << MeetingPhase::Paused << std::optional<MeetingPageTab>() << MeetingPageTab::Thoughts;
        QTest::newRow("failed processing") << MeetingPhase::ProcessingFailed << std::optional<MeetingPageTab>()
                                           << MeetingPageTab::Summary;
        // Recording alone would give Thoughts, so Transcript here can come only from the request,
        // which outranks the phase.
        QTest::newRow("route asks for transcript")
            << MeetingPhase::Recording << std::optional(MeetingPageTab::Transcript) << MeetingPageTab::Transcript;
    }
    // The chosen tab has to agree in three places: the model's resolved tab, its optional tab,
    // which must hold a value by now, and the last tab told to the navigator.
    void tabOnBecomingCurrent()
    {
        QFETCH(MeetingPhase, phase);
        QFETCH(std::optional<MeetingPageTab>, requested);
        QFETCH(MeetingPageTab, expected);
        PageFixture p(recordIn(phase));
        MeetingPageModel &model = p.open(requested);
        QCOMPARE(model.currentTab(), expected);
        QCOMPARE(model.tab(), std::optional(expected));
        QCOMPARE(p.navigatorTabs.back(), std::optional(expected));
    }

    void requestedTabWinsEachTimeThePageBecomesCurrent()
    {
        PageFixture p;
        MeetingPageModel &model = p.open(MeetingPageTab::Transcript);
        // The request isn't used up by the first showing. The user moves from Transcript to Tasks,
        // yet the next becameCurrent goes back to Transcript.
        model.setTab(MeetingPageTab::Tasks);
        model.becameCurrent();
        QCOMPARE(model.currentTab(), MeetingPageTab::Transcript);
    }

    void tabIsNotToldToANavigatorShowingAnotherPage()
    {
        PageFixture p;
        MeetingPageModel &model = p.open();
        // Opening the page has already told the navigator a tab, so the list is emptied first.
        // Anything in it afterwards would come from the setTab below, made while another page is
        // current.
        p.navigatorTabs.clear();
        p.current = false;
        model.setTab(MeetingPageTab::Tasks);
        QVERIFY(p.navigatorTabs.empty());
    }

    void stepKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("textFocus");
        QTest::addColumn<int>("position"); // of this meeting in an order of three
        QTest::addColumn<bool>("handled");
        // Position 1 is the middle of three, with a neighbour on both sides, so the rows that use
        // it and expect no step are refused for the key, modifier or focus and not for want of a
        // neighbour.
        QTest::newRow("k steps forward") << "k" << 0 << false << 1 << true;
        QTest::newRow("j steps back") << "j" << 0 << false << 1 << true;
        // At either end there is nowhere to step, and the key must be reported as not handled so
        // that something else may use it.
        QTest::newRow("k on the last passes on") << "k" << 0 << false << 2 << false;
        QTest::newRow("j on the first passes on") << "j" << 0 << false << 0 << false;
        QTest::newRow("with Ctrl") << "k" << int(Qt::ControlModifier) << false << 1 << false;
        // Shift arrives both as a modifier and as a capital letter; the pair must not count as a
        // plain k.
        QTest::newRow("capital K") << "K" << int(Qt::ShiftModifier) << false << 1 << false;
        QTest::newRow("typing in a text view") << "k" << 0 << true << 1 << false;
        QTest::newRow("another letter") << "x" << 0 << false << 1 << false;
    }
    void stepKeys()
    {
        QFETCH(QString, key);
        QFETCH(int, modifiers);
        QFETCH(bool, textFocus);
        QFETCH(int, position);
        QFETCH(bool, handled);
        PageFixture p;
        // Fills the order with three strangers, then puts this meeting's id over one of them.
        // Position 2, for example, leaves two meetings before it and none after.
        p.order = {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
        p.order[size_t(position)] = p.id;
        MeetingPageModel &model = p.open();
        QCOMPARE(model.handleKey(key, Qt::KeyboardModifiers(modifiers), textFocus), handled);
        // A key reported as unhandled must not have stepped either, and a handled one steps
        // exactly once: by 1 for k, by -1 for j.
        QCOMPARE(p.steps.size(), size_t(handled ? 1 : 0));
        if (handled)
            QCOMPARE(p.steps[0], key == QLatin1String("k") ? 1 : -1);
    }

    void titleCommitSavesOnlyAChange()
    {
        PageFixture p;
        MeetingPageModel &model = p.open();
        // The spy is attached after the page has opened, so it counts only changes caused by the
        // commits below.
        QSignalSpy records(p.document.get(), &MeetingDocument::recordChanged);
        // The typed text equals the stored title, so the commit has nothing to write and the
        // record must not be announced as changed.
        model.setEditedTitle(QStringLiteral("Weekly"));
        QCoro::waitFor(model.commitTitle());
        QCOMPARE(records.count(), 0);
        model.setEditedTitle(QStringLiteral("Planning"));
        QCoro::waitFor(model.commitTitle());
        QCOMPARE(p.document->record()->title, std::optional(QStringLiteral("Planning")));
        // After a successful save the edit is dropped and titleText reads the record again. An
        // edit left in place would go on hiding later changes to the stored title.
        QCOMPARE(model.editedTitle(), std::nullopt);
        QCOMPARE(model.titleText(), QStringLiteral("Planning"));
    }

    void cancelRestoresTheStoredTitle()
    {
        PageFixture p;
        MeetingPageModel &model = p.open();
        // While an edit exists, titleText shows it in place of the stored title. Cancelling
        // discards the edit without touching the record.
        model.setEditedTitle(QStringLiteral("Draft"));
        QCOMPARE(model.titleText(), QStringLiteral("Draft"));
        model.cancelTitle();
        QCOMPARE(model.titleText(), QStringLiteral("Weekly"));
    }

    void failedTitleSaveKeepsTheTypedText()
    {
        PageFixture p;
        // The meeting is made read-only in the store and then loaded again, before the page opens,
        // so that the commit below runs into a failed save.
        p.f.call([&](MeetingStore &s) { s.markReadOnly(p.id); });
        QCoro::waitFor(p.document->load());
        MeetingPageModel &model = p.open();
        model.setEditedTitle(QStringLiteral("Planning"));
        QCoro::waitFor(model.commitTitle());
        QVERIFY(p.document->saveFailed());
        // The typed text survives the failure so the user doesn't lose it, while the record still
        // holds the old title. The two differ until a save succeeds or the edit is cancelled.
        QCOMPARE(model.titleText(), QStringLiteral("Planning"));
        QCOMPARE(p.document->record()->title, std::optional(QStringLiteral("Weekly")));
    }

    void storedTitleChangeDropsAnEditOutsideTheField()
    {
        PageFixture p;
        MeetingPageModel &model = p.open();
        model.setEditedTitle(QStringLiteral("Mine"));
        QCoro::waitFor(p.document->setTitle(QStringLiteral("Theirs")));
        // The argument tells whether the title field is in use. With true the typed text wins over
        // the new stored title; with false the leftover edit is dropped and the stored title, by
        // then Again, shows.
        model.recordTitleChanged(true);
        QCOMPARE(model.titleText(), QStringLiteral("Mine"));
        QCoro::waitFor(p.document->setTitle(QStringLiteral("Again")));
        model.recordTitleChanged(false);
        QCOMPARE(model.titleText(), QStringLiteral("Again"));
    }

    // A title still being typed when the user moves on (the next meeting, Back) is saved after
    // the page has gone, and the meetings list shows it then, not at its next refresh seconds
    // later. The page's document goes with the page when another meeting's page replaces it.
    void titleCommittedAsThePageGoesReachesTheList_data()
    {
        QTest::addColumn<bool>("documentGoesToo");
        QTest::newRow("the document stays") << false;
        QTest::newRow("the document goes with the page") << true;
    }
    void titleCommittedAsThePageGoesReachesTheList()
    {
        QFETCH(bool, documentGoesToo);
        PageFixture p;
        // The list is loaded while the title is still Weekly. The new title seen at the end must
        // therefore come from the save and not from this first load.
        QCoro::waitFor(p.library.refresh());
        MeetingPageServices services = p.services();
        services.library = &p.library;
        p.model = std::make_unique<MeetingPageModel>(*p.document, std::nullopt, services, p.pasteboard);
        p.model->becameCurrent();
        p.model->setEditedTitle(QStringLiteral("Planning"));
        // The closing call has to come before the model is destroyed, as it is the last chance to
        // take the typed title. Nothing waits for the save here: the model goes at once, and in
        // the second row the document too.
        p.model->pageClosing();
        p.model.reset();
        if (documentGoesToo)
            p.document.reset();
        // Gives an empty string while the meeting isn't listed or has no title, so the polling
        // below simply tries again until the saved title arrives.
        const auto listedTitle = [&] {
            for (const auto &entry : p.library.entries())
                if (entry.id == p.id)
                    return entry.title.value_or(QString());
            return QString();
        };
        QTRY_COMPARE(listedTitle(), QStringLiteral("Planning"));
    }

    void revealHighlightsOnTheNextTurnForTwoSeconds()
    {
        PageFixture p;
        MeetingPageModel &model = p.open();
        // The filter is set so that revealing has something to clear: a line hidden by a speaker
        // filter could not be shown to the reader.
        model.setSpeakerFilter(QStringLiteral("S1"));
        model.revealLine(QStringLiteral("m10000"), false);
        QCOMPARE(model.currentTab(), MeetingPageTab::Transcript);
        QCOMPARE(model.speakerFilter(), std::nullopt);
        // The highlight isn't set within the call itself but on a later event loop turn, hence
        // empty here and polled on the next line.
        QCOMPARE(model.highlighted(), std::nullopt);
        QTRY_COMPARE(model.highlighted(), std::optional(QStringLiteral("m10000")));
        // Tests both sides of the two-second limit: at 1999 ms the line is still highlighted, and
        // one more millisecond, 2000 in all, ends it. Processing events gives a timer that fired
        // too early the chance to show itself.
        p.f.clock.advance(std::chrono::milliseconds(1999));
        QCoreApplication::processEvents();
        QCOMPARE(model.highlighted(), std::optional(QStringLiteral("m10000")));
        p.f.clock.advance(std::chrono::milliseconds(1));
        QTRY_COMPARE(model.highlighted(), std::nullopt);
    }

    void aLaterRevealOfAnotherLineOutlivesTheFirstTimer()
    {
        PageFixture p;
        MeetingPageModel &model = p.open();
        model.revealLine(QStringLiteral("m0"), false);
        // The reveals are one second apart. At 2 s the first one's time is up, but the highlight
        // now belongs to the second line and must stay; at 3 s, two seconds after its own reveal,
        // it goes.
        p.f.clock.advance(std::chrono::seconds(1));
        model.revealLine(QStringLiteral("m10000"), false);
        QTRY_COMPARE(model.highlighted(), std::optional(QStringLiteral("m10000")));
        p.f.clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        QCOMPARE(model.highlighted(), std::optional(QStringLiteral("m10000")));
        p.f.clock.advance(std::chrono::seconds(1));
        QTRY_COMPARE(model.highlighted(), std::nullopt);
    }

    void revealAndPlayStartsHalfASecondEarlyButNotBeforeZero_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("fromFrame");
        // The line starts at 10 s, less half a second gives 9.5 s, and at 16000 frames a second
        // that is frame 152000.
        QTest::newRow("second line at 10 s") << "m10000" << qint64(9.5 * 16000);
        // Half a second before 0 s would be -0.5 s, or frame -8000, so the start is held at 0.
        QTest::newRow("first line at 0 s") << "m0" << qint64(0);
        // An id that isn't in the transcript plays nothing: scheduledFrom is left at -1, which is
        // no frame of the recording.
        QTest::newRow("no such line") << "nope" << qint64(-1);
    }
    void revealAndPlayStartsHalfASecondEarlyButNotBeforeZero()
    {
        QFETCH(QString, line);
        QFETCH(qint64, fromFrame);
        PageFixture p = PageFixture::withAudio();
        // The audio is written before the page opens, so that the model finds it and has a player
        // with the recording loaded.
        p.writeAudio();
        MeetingPageModel &model = p.open();
        QVERIFY(model.player());
        QCOMPARE(model.loadedAudio(), p.document->audioPath());
        model.revealLine(line, true);
        QCOMPARE(p.engine->scheduledFrom, fromFrame);
        // The player holds one cue for each of the transcript's two lines.
        QCOMPARE(model.player()->cues().size(), size_t(2));
    }

    // A transcript processed again may hold as many lines as before, with other ids and times:
    // the line heard must come from the new ones.
    void cuesFollowATranscriptReplacedByOneOfTheSameLength()
    {
        PageFixture p = PageFixture::withAudio();
        p.writeAudio();
        MeetingPageModel &model = p.open();
        QVERIFY(model.player());
        // Cues are looked up by time in seconds: 5 s falls in the first line, which starts at 0.
        // This also shows that the old cues were in place before the transcript is replaced.
        QCOMPARE(model.player()->cue(5), std::optional(QStringLiteral("m0")));

        // Built with two lines, as many as before, so that comparing the number of lines could not
        // reveal the change. Only ids and times differ.
        MeetingTranscript again = *MeetingTranscript::fromJson(transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")},
                                                                                {QStringLiteral("S1"), QStringLiteral("Hi")}}));
        again.utterances[0].id = QStringLiteral("r3000");
        again.utterances[0].start = 3;
        again.utterances[1].id = QStringLiteral("r30000");
        again.utterances[1].start = 30;
        again.utterances[1].end = 39;
        // Written through the store, behind the document's back, so the load that follows is what
        // brings the new transcript to the page and its player.
        p.f.call([&](MeetingStore &s) { (void)s.writeFile(again.toJson(), QStringLiteral("transcript.json"), p.id); });
        QCoro::waitFor(p.document->load());

        // The first line now starts at 3 s and so covers 5. The time 15 lies after its end and
        // before the second line's start at 30, where no line is heard, and 31 lies within 30 to
        // 39.
        QCOMPARE(model.player()->cue(5), std::optional(QStringLiteral("r3000")));
        QCOMPARE(model.player()->cue(15), std::nullopt);
        QCOMPARE(model.player()->cue(31), std::optional(QStringLiteral("r30000")));
    }

    // A citation followed from Summary or My Notes plays its line, from half a second before
    // it, as one from the chat does; the way back names where it came from.
    void aCitationFromATabPlaysItsLine_data()
    {
        QTest::addColumn<MeetingPageTab>("origin");
        QTest::addColumn<MeetingPageModel::NavigationButton>("button");
        QTest::newRow("Summary") << MeetingPageTab::Summary << MeetingPageModel::NavigationButton::backToSummary;
        QTest::newRow("My Notes") << MeetingPageTab::Thoughts << MeetingPageModel::NavigationButton::backToMyNotes;
    }
    void aCitationFromATabPlaysItsLine()
    {
        QFETCH(MeetingPageTab, origin);
        QFETCH(MeetingPageModel::NavigationButton, button);
        PageFixture p = PageFixture::withAudio();
        p.writeAudio();
        // The page opens on the tab that holds the citation, so landing on Transcript is the work
        // of citeFrom. The filter on S0 must go as well, as it does for revealLine.
        MeetingPageModel &model = p.open(origin);
        model.setSpeakerFilter(QStringLiteral("S0"));
        model.citeFrom(origin, QStringLiteral("element-2"), QStringLiteral("m10000"));
        QCOMPARE(model.currentTab(), MeetingPageTab::Transcript);
        QCOMPARE(model.speakerFilter(), std::nullopt);
        QCOMPARE(p.engine->scheduledFrom, qint64(9.5 * 16000));
        QVERIFY(p.engine->playing);
        QCOMPARE(model.navigationButton(), button);
        QTRY_COMPARE(model.highlighted(), std::optional(QStringLiteral("m10000")));
    }

    void pendingLineIsTakenOnlyByTheCurrentPage()
    {
        PageFixture p;
        // Another page is current at first, so the waiting line may be meant for that one: this
        // page must neither highlight it nor take it away. Once current, it takes the line, which
        // empties the slot so that it can't be revealed twice.
        p.current = false;
        p.pendingLine = QStringLiteral("m10000");
        MeetingPageModel &model = p.open();
        QCOMPARE(model.highlighted(), std::nullopt);
        QVERIFY(p.pendingLine);
        p.current = true;
        model.becameCurrent();
        QCOMPARE(p.pendingLine, std::nullopt);
        QCOMPARE(model.currentTab(), MeetingPageTab::Transcript);
        QTRY_COMPARE(model.highlighted(), std::optional(QStringLiteral("m10000")));
    }

    void theNavigatorsPendingLineAndOrder()
    {
        PageFixture p;
        MeetingsNavigator navigator;
        const QUuid before = QUuid::createUuid();
        // The order lists one other meeting and then this one, and the line is left waiting for
        // the page that opens.
        navigator.open(MeetingsNavigator::Route::meeting(p.id), std::vector<QUuid>{before, p.id}, QStringLiteral("m10000"));
        MeetingPageServices services = p.services();
        // Empties the fixture's own navigation hooks, so that the pending line, the tab and the
        // stepping below go through the real navigator.
        services.navigation = {};
        services.navigator = &navigator;
        MeetingPageModel model(*p.document, std::nullopt, services, p.pasteboard);
        model.becameCurrent();
        QCOMPARE(navigator.pendingLine(), std::nullopt);
        QCOMPARE(model.currentTab(), MeetingPageTab::Transcript);
        QCOMPARE(navigator.currentTab(), std::optional(MeetingPageTab::Transcript));
        // This meeting is last of the two, so k has no next one and isn't handled. The j key is,
        // and it moves the navigator's route to the meeting before.
        QVERIFY(!model.handleKey(QStringLiteral("k"), Qt::NoModifier, false));
        QVERIFY(model.handleKey(QStringLiteral("j"), Qt::NoModifier, false));
        QCOMPARE(navigator.currentRoute().id, before);
    }

    void routeChangesActOnlyWhenThePageBecomesShown()
    {
        PageFixture p;
        MeetingPageModel &model = p.open(MeetingPageTab::Transcript);
        model.setTab(MeetingPageTab::Tasks);
        // The page was shown before this route change and still is, so the tab the user chose
        // stays.
        model.routeChanged();
        QCOMPARE(model.currentTab(), MeetingPageTab::Tasks);
        p.current = false;
        // The model has to see the page hidden before it can notice it being shown again. Only
        // that move from hidden to shown applies the requested Transcript tab once more.
        model.routeChanged();
        p.current = true;
        model.routeChanged();
        QCOMPARE(model.currentTab(), MeetingPageTab::Transcript);
    }

    // Without an AI service the page's notes are unavailable (not on, not off by the user) and
    // its cards carry the service's reason.
    void notesUnavailableWithoutAnAiService()
    {
        PageFixture p;
        MeetingPageServices services = p.services();
        const QString reason = QStringLiteral("This copy of Quillhaven has no AI service set up.");
        services.aiUnavailable = [reason] { return reason; };
        MeetingPageModel model(*p.document, std::nullopt, services, p.pasteboard);
        QCOMPARE(model.notesAvailability(), AIFeatureAvailability::unavailable);
        QCOMPARE(model.processingStatus(false, std::nullopt).aiUnavailable, reason);
        // An empty reason means that the service can be used. A second model is built with it, and
        // its notes are on.
        services.aiUnavailable = [] { return QString(); };
        MeetingPageModel reachable(*p.document, std::nullopt, services, p.pasteboard);
        QCOMPARE(reachable.notesAvailability(), AIFeatureAvailability::on);
    }

    void calendarAttendeesBecomeNameSuggestions()
    {
        MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
        // The event id is what makes the model ask for attendees; the fixture is built from this
        // record so that the document holds it from the start.
        record.calendarEventID = QStringLiteral("event-1");
        PageFixture p(record);
        MeetingPageServices services = p.services();
        QStringList asked;
        // The fake notes each event id it is asked about and answers at once. It holds asked by
        // reference, which is declared before the model and so outlives it.
        services.attendees = [&asked](QString eventID) -> QCoro::Task<QStringList> {
            asked << eventID;
            co_return QStringList{QStringLiteral("Ana"), QStringLiteral("Ben")};
        };
        MeetingPageModel model(*p.document, std::nullopt, services, p.pasteboard);
        QTRY_COMPARE(model.nameSuggestions(), (QStringList{"Ana", "Ben"}));
        // Comparing the whole list shows that the calendar was asked once, for this event and no
        // other.
        QCOMPARE(asked, QStringList{"event-1"});
    }

    // Calendars turned off leave the names offered as they were: the meeting's event changing
    // meanwhile neither asks a calendar that is off nor takes the names away.
    void calendarsOffKeepTheNamesSuggested()
    {
        MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
        record.calendarEventID = QStringLiteral("event-1");
        PageFixture p(record);
        QTemporaryDir dir;
        // The preferences live in a temporary folder, so the test neither reads nor changes the
        // user's own settings.
        AppDefaults defaults(dir.filePath(QStringLiteral("prefs.conf")), QStringLiteral("Tests"));
        MeetingPreferences preferences(defaults);
        // On at first, so that Ana and Ben arrive and there are names to lose later on.
        preferences.setCalendarEnabled(true);
        MeetingPageServices services = p.services();
        services.preferences = &preferences;
        QStringList asked;
        // As the application's: a calendar that is off answers no names.
        services.attendees = [&asked, &preferences](QString eventID) -> QCoro::Task<QStringList> {
            if (!preferences.calendarEnabled())
                co_return QStringList{};
            asked << eventID;
            co_return QStringList{QStringLiteral("Ana"), QStringLiteral("Ben")};
        };
        MeetingPageModel model(*p.document, std::nullopt, services, p.pasteboard);
        QTRY_COMPARE(model.nameSuggestions(), (QStringList{"Ana", "Ben"}));
        preferences.setCalendarEnabled(false);
        // The record is written back under the fixture's meeting id, so it has to carry that same
        // id. Only the event id then differs from what the page already knows.
        record.id = p.id;
        record.calendarEventID = QStringLiteral("event-2");
        QVERIFY(p.f.call([&](MeetingStore &s) { return s.writeRecord(p.id, record); }));
        QCoro::waitFor(p.document->load());
        QCOMPARE(p.document->record()->calendarEventID, std::optional(QStringLiteral("event-2")));
        // Gives a request queued by the changed event the chance to run before the test concludes
        // that none was made.
        QCoreApplication::processEvents();
        // While calendars are off the fake answers with no names and notes nothing, so a request
        // made now would show as names lost here, not as a second entry in asked.
        QCOMPARE(model.nameSuggestions(), (QStringList{"Ana", "Ben"}));
        QCOMPARE(asked, QStringList{"event-1"});
    }

    void tasksCount_data()
    {
        QTest::addColumn<std::vector<library::TaskItem>>("tasks");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << std::vector<library::TaskItem>{} << QString();
        // Archived tasks don't count at all. With nothing else in the list there is no count to
        // show, the same as for an empty list.
        QTest::newRow("only archived") << std::vector{task(true, true)} << QString();
        // The archived task is left out, which leaves two, one of them done: (1/2).
        QTest::newRow("one done, one archived, one open")
            << std::vector{task(true, false), task(false, true), task(false, false)} << QStringLiteral("(1/2)");
    }
    void tasksCount()
    {
        QFETCH(std::vector<library::TaskItem>, tasks);
        QFETCH(QString, text);
        // A missing text and an empty one are treated alike, so the rows can write no count as an
        // empty string.
        QCOMPARE(MeetingPageModel::tasksCountText(tasks).value_or(QString()), text);
    }

    void headerMenuRows_data()
    {
        QTest::addColumn<bool>("transcript");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("notes");
        QTest::addColumn<bool>("rewriting");
        QTest::addColumn<bool>("canDelete");
        QTest::addColumn<QString>("enabled"); // ids of the enabled rows
        QTest::newRow("everything") << true << true << true << false << true << "copy markdown export rewrite deleteAudio delete";
        // Copying, exporting and rewriting all need a transcript, so without one only the two
        // delete rows remain.
        QTest::newRow("no transcript yet") << false << true << true << false << true << "deleteAudio delete";
        QTest::newRow("AI notes off") << true << false << false << false << true << "copy markdown export delete";
        // A rewrite can't be started while one is running. The audio row is off only because this
        // meeting has no audio.
        QTest::newRow("notes being written") << true << false << true << true << true << "copy markdown export delete";
        QTest::newRow("being recorded") << false << false << true << false << false << "";
    }
    void headerMenuRows()
    {
        QFETCH(bool, transcript);
        QFETCH(bool, audio);
        QFETCH(bool, notes);
        QFETCH(bool, rewriting);
        QFETCH(bool, canDelete);
        QFETCH(QString, enabled);
        // Five flags of the same type are passed by position, in the order of the columns.
        // Swapping two would still compile, so keep both in step.
        const auto rows = MeetingPageModel::headerMenu({transcript, audio, notes, rewriting, canDelete}, {});
        QStringList ids;
        QStringList on;
        for (const auto &row : rows) {
            ids << row.id();
            // Dividers have an id but hold no Action, so get_if gives null for them and they count
            // only towards the list of ids.
            if (const auto *action = std::get_if<QHMenuItem::Action>(&row.row); action && action->isEnabled)
                on << action->id;
        }
        // The rows and their order are the same for every combination: what can't be used is
        // disabled, not removed, so the menu keeps its shape.
        QCOMPARE(ids, (QStringList{"copy", "markdown", "export", "divider.notes", "rewrite", "deleteAudio", "divider.delete",
                                   "delete"}));
        QCOMPARE(on.join(QLatin1Char(' ')), enabled);
        QVERIFY(std::get<QHMenuItem::Action>(rows.last().row).isDestructive);
    }

    void navigationButton()
    {
        PageFixture p;
        MeetingPageModel &model = p.open();
        QCOMPARE(model.navigationButton(), MeetingPageModel::NavigationButton::none);
        model.citeFrom(MeetingPageTab::Summary, QStringLiteral("block-1"), QStringLiteral("m0"));
        QCOMPARE(model.navigationButton(), MeetingPageModel::NavigationButton::backToSummary);
        // The latest citation wins: the way back to the Summary is replaced by one to the chat.
        model.citeFromChat(QStringLiteral("m0"));
        QCOMPARE(model.navigationButton(), MeetingPageModel::NavigationButton::backToChat);
        // With the chat already in view there is nothing to go back to, so the button disappears.
        model.setShowsChat(true);
        QCOMPARE(model.navigationButton(), MeetingPageModel::NavigationButton::none);
        model.setShowsChat(false);
        model.tabChangedByUser(MeetingPageTab::Summary);
        QCOMPARE(model.navigationButton(), MeetingPageModel::NavigationButton::none);

        // The page moving to another tab itself (the Summary after a failed save) ends the way
        // back as well: back on the transcript, neither way back returns.
        for (const bool fromChat : {false, true}) {
            if (fromChat)
                model.citeFromChat(QStringLiteral("m0"));
            else
                model.citeFrom(MeetingPageTab::Summary, QStringLiteral("block-1"), QStringLiteral("m0"));
            // Makes sure that a way back exists before the tabs move; otherwise finding none at
            // the end would prove nothing.
            QVERIFY(model.navigationButton() != MeetingPageModel::NavigationButton::none);
            model.setTab(MeetingPageTab::Summary);
            model.setTab(MeetingPageTab::Transcript);
            QCOMPARE(model.navigationButton(), MeetingPageModel::NavigationButton::none);
        }
    }

    void backToOriginReturnsAndScrolls()
    {
        PageFixture p;
        MeetingPageModel &model = p.open();
        // The element's id is remembered with its tab, so that going back can scroll to the very
        // note the citation was in.
        model.citeFrom(MeetingPageTab::Thoughts, QStringLiteral("note-3"), QStringLiteral("m0"));
        QCOMPARE(model.navigationButton(), MeetingPageModel::NavigationButton::backToMyNotes);
        model.goBackToOrigin();
        QCOMPARE(model.currentTab(), MeetingPageTab::Thoughts);
        QCOMPARE(model.scrollTarget(), std::optional(QStringLiteral("note-3")));
        // Going back uses up the origin, so the page doesn't offer the same way back a second
        // time.
        QCOMPARE(model.citationOrigin(), std::nullopt);
    }

    void nearEnd_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("near");
        // With 500 visible out of 1500, the furthest offset is 1500 - 500 = 1000. An offset of 850
        // is 150 short of it and still counts as near, while 849 is 151 short and doesn't.
        QTest::newRow("at the end") << 1000.0 << true;
        QTest::newRow("150 above") << 850.0 << true;
        QTest::newRow("151 above") << 849.0 << false;
    }
    void nearEnd()
    {
        QFETCH(double, offset);
        QFETCH(bool, near);
        QCOMPARE(MeetingPageModel::nearEnd(offset, 500, 1500), near);
    }

    // Every copy first saves the summary corrections still being typed. A correction that can't
    // be saved stops the copy: nothing reaches the clipboard, no toast says it did, and the
    // Summary tab shows the correction that failed. Once saved, the copy goes on, and a meeting
    // without AI notes says its transcript was copied.
    void aCorrectionThatCannotBeSavedStopsTheCopy()
    {
        // Without AI notes, copying the notes falls back to the transcript, which is what the
        // final toast names.
        MeetingRecord withoutNotes = readyRecord(QStringLiteral("Weekly"));
        withoutNotes.notes = MeetingNotesState::NotRequested;
        PageFixture p(withoutNotes);
        MeetingSummaryDrafts drafts;
        // The save function below holds this by reference. As long as it has a value each save
        // fails with it, and resetting it later lets the same draft be saved.
        std::optional<Error> failing = MeetingSummarySaveErrors::make(MeetingSummarySaveErrors::Kind::Unavailable);
        const MeetingSummaryDraft::SaveFunction save = [&failing](QString, QString, std::optional<MeetingSummaryDraft::Mentions>,
                                                                  MeetingNotesDocument base, QString) -> QCoro::Task<Result<MeetingNotesDocument>> {
            if (failing)
                co_return *failing;
            co_return base;
        };
        // The draft starts with the same text, Was, for both of its texts, and the update to Typed
        // is what leaves it with something to save.
        auto draft = std::make_shared<MeetingSummaryDraft>(p.id, QStringLiteral("overview"), MeetingNotesDocument{}, QStringLiteral("Was"),
                                                           QStringLiteral("Was"), [](const QString &raw) { return raw; }, save, p.f.clock);
        drafts.add(draft, p.document.get());
        draft->update(QStringLiteral("Typed"));
        MeetingPageServices services = p.services();
        services.drafts = &drafts;
        // Opened on Transcript, so that a move to the Summary tab can only come from the failed
        // correction.
        p.model = std::make_unique<MeetingPageModel>(*p.document, MeetingPageTab::Transcript, services, p.pasteboard);
        p.model->becameCurrent();
        MeetingPageCommands commands(*p.model);
        QCOMPARE(p.model->currentTab(), MeetingPageTab::Transcript);

        QCoro::waitFor(commands.copyNotes());
        QCOMPARE(p.model->currentTab(), MeetingPageTab::Summary);
        QCOMPARE(p.pasteboard.count, qint64(0));
        QVERIFY(!p.toasts.current());

        // Back on Transcript before the second try, to show that a copy whose corrections are
        // saved leaves the tab alone.
        p.model->setTab(MeetingPageTab::Transcript);
        failing.reset();
        QCoro::waitFor(commands.copyNotes());
        QCOMPARE(p.model->currentTab(), MeetingPageTab::Transcript);
        QVERIFY(p.pasteboard.count > 0);
        QVERIFY(p.toasts.current());
        QCOMPARE(p.toasts.current()->message, QStringLiteral("Transcript copied"));
    }

    // A copy or the export started just before another meeting took the page's place (the page
    // and its document gone while the corrections settle) still finishes, from the meeting as
    // stored. A meeting no longer stored says so, as a copy that finds no notes does.
    void aCopyStartedAsThePageGoesFinishes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("told");
        QTest::newRow("notes") << "notes" << true << "Notes copied";
        QTest::newRow("markdown") << "markdown" << true << "Copied as Markdown";
        QTest::newRow("section") << "section" << true << "Section copied";
        // A finished export is judged by the file it writes, so this row has no message to expect.
        QTest::newRow("export") << "export" << true << QString();
        QTest::newRow("notes, meeting gone") << "notes" << false << "Couldn’t copy the meeting notes.";
        QTest::newRow("markdown, meeting gone") << "markdown" << false << "Couldn’t copy the meeting notes.";
        QTest::newRow("section, meeting gone") << "section" << false << "Couldn’t copy the meeting notes.";
        QTest::newRow("export, meeting gone") << "export" << false << "The meeting couldn’t be exported";
    }
    void aCopyStartedAsThePageGoesFinishes()
    {
        QFETCH(QString, command);
        QFETCH(bool, stored);
        QFETCH(QString, told);
        // The task Send the deck is in the notes so that its text can be looked for in whatever a
        // command produces, be it notes, Markdown, section or file.
        PageFixture p(readyRecord(QStringLiteral("Weekly")),
                      transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")}, {QStringLiteral("S1"), QStringLiteral("Hi")}}),
                      aiNotes(QStringLiteral("g1"), {QStringLiteral("Send the deck")}));
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("Weekly.md"));
        MeetingPageServices services = p.services();
        // Opens the meeting afresh from the store by its id. A command whose page and document are
        // gone has this as its way to the content.
        services.openDocument = [&p](const QUuid &id) { return std::make_unique<MeetingDocument>(id, *p.f.store, *p.f.people); };
        // Answers with a path in the temporary folder at once, so no file dialog is needed.
        services.chooseFile = [file](const QString &) { return std::optional(file); };
        p.model = std::make_unique<MeetingPageModel>(*p.document, MeetingPageTab::Summary, services, p.pasteboard);
        p.model->becameCurrent();
        auto commands = std::make_unique<MeetingPageCommands>(*p.model);
        // The returned task is dropped, not awaited, so the command is still under way when the
        // page is taken down. Dropping a QCoro task doesn't stop its coroutine.
        if (command == QLatin1String("notes"))
            (void)commands->copyNotes();
        else if (command == QLatin1String("markdown"))
            (void)commands->copyMarkdown();
        else if (command == QLatin1String("section"))
            (void)commands->copySection(QStringLiteral("next-steps"));
        else
            (void)commands->exportMarkdown();
        // Another meeting takes the page's place, as the meetings page replaces it.
        commands.reset();
        // Taken down from the outside in: the commands refer to the model, and the model to the
        // document, so each goes before what it was built on.
        p.model.reset();
        p.document.reset();
        // Gone as another program would take it: again where the store's thread wrote a file into
        // it meanwhile.
        if (!stored)
            QTRY_VERIFY(QDir(p.f.store->meetingFolder(p.id)).removeRecursively());

        // Waits for whichever outcome comes first, as the command decides it: a toast for a copy,
        // a dialog for a failed export, a file for one that worked.
        QTRY_VERIFY(p.toasts.current() || p.dialogs.current() || QFile::exists(file));
        if (command == QLatin1String("export")) {
            if (stored) {
                QVERIFY(!p.dialogs.current());
                QFile written(file);
                QVERIFY(written.open(QIODevice::ReadOnly));
                QVERIFY(QString::fromUtf8(written.readAll()).contains(QStringLiteral("Send the deck")));
            } else {
                QCOMPARE(p.dialogs.current()->title, told);
                // A failed export must not leave a file behind at the chosen path.
                QVERIFY(!QFile::exists(file));
            }
            return;
        }
        // The toast comes from the fixture and not from the page, so it can still be shown after
        // the model has gone. When the meeting is no longer stored, the clipboard must stay
        // untouched as well.
        QCOMPARE(p.toasts.current()->message, told);
        if (stored)
            QVERIFY2(p.pasteboard.text && p.pasteboard.text->contains(QStringLiteral("Send the deck")),
                     qPrintable(p.pasteboard.text.value_or(QString())));
        else
            QCOMPARE(p.pasteboard.count, qint64(0));
    }

    void carryOverMessage_data()
    {
        QTest::addColumn<qint64>("carried");
        QTest::addColumn<qint64>("kept");
        QTest::addColumn<QString>("message");
        // The two counts make a sentence each, with their own singular and plural: 2 tasks carried
        // over, 1 task kept.
        QTest::newRow("both") << qint64(2) << qint64(1)
                              << "Kept your changes to 2 tasks. 1 task no longer in the notes is now yours.";
        QTest::newRow("carried only") << qint64(2) << qint64(0) << "Kept your changes to 2 tasks.";
        // With nothing carried over and nothing kept there is nothing to tell, and the message is
        // empty.
        QTest::newRow("nothing") << qint64(0) << qint64(0) << "";
    }
    void carryOverMessage()
    {
        QFETCH(qint64, carried);
        QFETCH(qint64, kept);
        QFETCH(QString, message);
        QCOMPARE(MeetingPageModel::taskCarryOverMessage(carried, kept), message);
    }
};


// Runs the tests with a QCoreApplication and no GUI, which still gives the event loop that the
// coroutines and polling need. The moc output is included after it because the Q_OBJECT class is
// declared in a source file, not a header.
QTEST_GUILESS_MAIN(tst_MeetingPageModel)
#include "tst_MeetingPageModel.moc"
