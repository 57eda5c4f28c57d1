// A meeting's page as the application builds it: the whole service root and the main window,
// offscreen over the sound server of scripts/test-env, on a stored meeting with AI notes, a
// transcript, its audio and the user's own notes. Each thing a user does there once, checked by
// what they see next: the real tabs and nothing over the title; an action item ticked (and
// undone); the notes and a section copied, a correction typed just before Copy copied with them,
// a copy started as the user goes back finishing, another route to the meeting keeping its page,
// and the copies of the home, its preview and the questions page ending a dictation's clipboard
// loan; stale notes offering "Update Summary" only while it can work, a press the page's own;
// a voice named, and the name the notes heard offered; a find that keeps the speaker filter; a
// line played; a mention copied and pasted in My Notes; words typed in My Notes kept by every
// way out of the application; a voice linked to a contact; new notes
// that unfold the summary; and a quit held back by a correction that could not be saved.
#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/MeetingsWiring.h"
#include "shell/SystemSession.h"
#include "app/SystemWiring.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "insertion/paste/ClipboardLease.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/notes/MeetingUserNote.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/store/MeetingStore.h"
#include "meetings/transcript/MeetingAudioPlayer.h"
#include "shell/MainWindowPresenter.h"
#include "shell/MenuBarManager.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/settings/SettingsModalView.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/main/shell/ModalOverlay.h"
#include "ui/meetings/home/MeetingPageDestination.h"
#include "ui/meetings/kit/CitationPills.h"
#include "ui/meetings/home/MeetingsRoutes.h"
#include "ui/meetings/kit/SelectableText.h"
#include "ui/meetings/mynotes/MyNotesEditor.h"
#include "ui/meetings/mynotes/MyNotesEditorModel.h"
#include "ui/meetings/mynotes/MyNotesLineRow.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "ui/meetings/page/MeetingTitleField.h"
#include "ui/meetings/people/MeetingMentionText.h"
#include "ui/meetings/people/MeetingNoteMentionInput.h"
#include "ui/meetings/people/MeetingPersonPicker.h"
#include "ui/meetings/questions/AskPageView.h"
#include "ui/meetings/questions/MeetingAskConversation.h"
#include "ui/meetings/rows/MeetingRow.h"
#include "ui/meetings/rows/MeetingRowModel.h"
#include "ui/meetings/summary/MeetingSummaryTab.h"
#include "ui/meetings/summary/MeetingSummaryText.h"
#include "ui/meetings/summary/SummaryBlocks.h"
#include "ui/design/controls/QHCheckbox.h"
#include "ui/meetings/tasks/MeetingTasksTab.h"
#include "ui/meetings/transcript/MeetingTranscriptTab.h"
#include "ui/meetings/transcript/RenameSpeakerForm.h"
#include "ui/meetings/transcript/SpeakerLabel.h"
#include "ui/meetings/transcript/TranscriptBubble.h"

#include "../meetings/document/DocumentFixture.h"
#include "../meetings/processing/ProcessingFixture.h"
#include "sentinel/Sentinel.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

namespace {

const QUuid noteID = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

// Notes written before the transcript was last corrected: two action items (one for S1), a
// topic, and the name the service heard for S1.
MeetingNotesDocument launchNotes(const QString &generation)
{
    MeetingNotesDocument d = aiNotesDocument(generation, {QStringLiteral("Send the deck"), QStringLiteral("Book the room")});
    d.notes.actionItems[0].owner = QStringLiteral("S1");
    MeetingNotesPayload::Section budget;
    budget.heading = QStringLiteral("Budget");
    budget.bullets = {{QStringLiteral("Travel takes most of it"), {QStringLiteral("m10000")}, {}}};
    budget.firstSource = QStringLiteral("m10000");
    budget.lastSource = QStringLiteral("m20000");
    d.notes.sections = {budget};
    d.notes.decisions = {{QStringLiteral("Ship in May"), {QStringLiteral("m0")}, {}}};
    d.notes.nameHints = {{QStringLiteral("S1"), QStringLiteral("Tom"), {QStringLiteral("m10000")}},
                         {QStringLiteral("S1"), QStringLiteral("Thomas"), {}}};
    return d;
}

} // namespace

class tst_MeetingPageComposition : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    ManualClock m_clock;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<SystemWiring> m_system;
    std::unique_ptr<MainWindow> m_window;
    QUuid m_id;

    MeetingFeature *feature() const { return m_services->meetingsWiring()->feature(); }
    QString meetingsRoot() const { return QDir(AppDirectories::applicationSupport()).filePath(QStringLiteral("Meetings")); }
    MeetingsRoutes *routes() const { return qobject_cast<MeetingsRoutes *>(m_window->content()->page()); }

    MeetingPageView *shownPage() const
    {
        MeetingsRoutes *shown = routes();
        MeetingPageDestination *destination = shown ? shown->destination() : nullptr;
        auto *page = destination && shown->shownPage() == destination ? qobject_cast<MeetingPageView *>(destination->page()) : nullptr;
        return page && page->model().document() && page->model().document()->hasLoaded() ? page : nullptr;
    }

    // The meeting's page as the tray's or the list's opening shows it, on `tab`: a page of its
    // own, as one opened from the list is, not the one an earlier check left with what was set
    // there; none when it did not come (the meeting is read on the store's thread: slow on a
    // busy machine).
    MeetingPageView *openPage(MeetingPageTab tab)
    {
        if (shownPage()) {
            const sentinel::Allowance allow("the user goes back to the list to open the meeting from it");
            feature()->navigator()->goHome();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        feature()->openMeeting(m_id);
        feature()->navigator()->open(MeetingsNavigator::Route::meeting(m_id, tab));
        [[maybe_unused]] const bool came = QTest::qWaitFor([&] { return shownPage() && shownPage()->model().currentTab() == tab; }, 30000);
        return shownPage();
    }

    template<typename T>
    T *inTab(MeetingPageView *page) const
    {
        QWidget *content = page->tabContent();
        if (auto *itself = qobject_cast<T *>(content))
            return itself;
        return content ? content->findChild<T *>() : nullptr;
    }

    QString toast() const
    {
        const auto &current = m_services->toasts()->current();
        return current ? current->message : QString();
    }

    SpeakerLabel *labelOf(MeetingPageView *page, const QString &speaker) const
    {
        for (SpeakerLabel *label : page->findChildren<SpeakerLabel *>())
            if (label->inputs().speaker == speaker && label->isVisible())
                return label;
        return nullptr;
    }

    // The library's task of the action item at `index`.
    std::optional<library::TaskItem> taskOf(int index) const
    {
        for (const auto &task : feature()->library()->tasks(m_id))
            if (task.origin.kind == library::TaskItem::Origin::Kind::Notes && task.origin.index == index)
                return task;
        return std::nullopt;
    }

    // A dictation lends the clipboard, then `copy` runs: the copy ends the loan, so the clipboard
    // from before the dictation never comes back over it, and the clipboard holds `kept`.
    void copyEndsTheLoan(const QString &kept, const std::function<void()> &copy)
    {
        ClipboardLeaseManager *leases = m_services->clipboardLeases();
        QVERIFY(leases);
        QApplication::clipboard()->setText(QStringLiteral("what the user had copied"));
        const std::shared_ptr<ClipboardLease> lease = leases->lend(QStringLiteral("the dictated words"), std::nullopt, false);
        QVERIFY(lease);
        QVERIFY(leases->hasPendingRestore());
        copy();
        QCOMPARE(lease->finish(), std::optional(ClipboardLease::Finish::Superseded));
        QVERIFY(!leases->hasPendingRestore());
        lease->settle(ClipboardLease::Settlement::Delivered);
        QVERIFY2(QApplication::clipboard()->text().contains(kept), qPrintable(QApplication::clipboard()->text()));
    }

    MeetingRow *rowOf(const QUuid &id) const
    {
        QWidget *home = routes() ? routes()->homePage() : nullptr;
        for (MeetingRow *row : home ? home->findChildren<MeetingRow *>() : QList<MeetingRow *>())
            if (row->isVisible() && row->model().entry().id == id)
                return row;
        return nullptr;
    }

    template<typename T>
    static T *shownIn(QWidget *root)
    {
        for (T *widget : root ? root->findChildren<T *>() : QList<T *>())
            if (widget->isVisible())
                return widget;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        // An AI service on this computer, so that the notes can be written again: the page
        // offers what can work, and nothing here sends anything to it.
        qputenv("QUILLHAVEN_ENHANCEMENT_PROXY_URL", "http://127.0.0.1:9/");
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        QVERIFY(QDir().mkpath(meetingsRoot()));
        {
            MeetingStore store(meetingsRoot(), m_clock);
            MeetingRecord record = readyRecord(QStringLiteral("Launch review"));
            record.audio = MeetingAudioState::Compressed;
            record.durationSeconds = 40;
            record.transcriptRevision = 1; // corrected after the notes: they are out of date
            MeetingUserNote note;
            note.id = noteID;
            note.at = 12;
            note.text = QStringLiteral("Ask Tom now");
            note.mentions = {{4, QStringLiteral("Tom"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), true}};
            m_id = record.id;
            store.sync([&](MeetingStore &s) {
                QDir().mkpath(s.meetingFolder(record.id));
                (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
                (void)s.writeFile(transcriptJson({{QStringLiteral("S0"), QStringLiteral("The budget is late")},
                                                  {QStringLiteral("S1"), QStringLiteral("Which budget, travel?")},
                                                  {QStringLiteral("S1"), QStringLiteral("I send the deck on Friday")}}),
                                  QStringLiteral("transcript.json"), record.id);
                (void)s.writeFile(launchNotes(QStringLiteral("g1")).toJson(), QStringLiteral("notes.json"), record.id);
                (void)s.writeFile(MeetingUserNote::listToJson({note}), MeetingUserNote::fileName, record.id);
            });
            QVERIFY(writeWav(store.meetingFile(record.id, QStringLiteral("audio.m4a")), std::vector<float>(size_t(40 * kRate), 0.0f)));
        }
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        m_defaults->setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        AppPlatform platform;
        platform.clock = &m_clock;
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        QVERIFY(m_services->meetingsWiring() && feature());
        m_system = std::make_unique<SystemWiring>(m_services.get(), nullptr, [] {});
        m_window = std::make_unique<MainWindow>(*m_defaults, nullptr, m_services->announcementCenter());
        m_window->setToastCenter(m_services->toasts());
        m_window->setServices(m_services.get());
        MainWindowPresenter::shared().setMainWindow(m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The test screen is smaller than a desk's, which the window fits: the window a desk
        // gives it, wide enough for the home's preview beside the list.
        m_window->resize(MainWindow::defaultSize);
        QVERIFY(m_window->content());

        MeetingsLibrary *library = feature()->library();
        QCoro::waitFor(library->refresh());
        QTRY_VERIFY_WITH_TIMEOUT(library->hasIndexed(), 20000);
        QTRY_VERIFY(taskOf(0));
    }

    void cleanupTestCase()
    {
        MainWindowPresenter::shared().setMainWindow(nullptr);
        m_window.reset();
        m_system.reset();
        m_services.reset();
        m_defaults.reset();
    }

    // Every tab is the real one, and nothing is drawn over the title.
    void thePageShowsItsRealTabs()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Summary);
        QVERIFY(page);
        QVERIFY(inTab<MeetingSummaryTab>(page));
        QVERIFY(inTab<MeetingSummarySaveStatus>(page));
        MeetingTitleField *title = page->titleField();
        // A page still arriving may stand under its transition for a moment; a card left over it
        // stays there.
        QWidget *atTitle = nullptr;
        const auto titleUncovered = [&] {
            atTitle = m_window->childAt(title->mapTo(m_window.get(), title->rect().center()));
            return atTitle == title || title->isAncestorOf(atTitle);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(titleUncovered(),
                                  qPrintable(QStringLiteral("over the title: %1").arg(atTitle ? atTitle->metaObject()->className() : "nothing")),
                                  5000);
        // The folder chip under the title is always active on the page: an unfiled meeting
        // shows its prompt.
        QHChip *folderChip = nullptr;
        for (QHChip *chip : title->parentWidget()->findChildren<QHChip *>())
            if (chip->role() == QHChip::Role::folder)
                folderChip = chip;
        QVERIFY(folderChip);
        QVERIFY(folderChip->isActive() && folderChip->isDrawn());
        QVERIFY(!folderChip->shownName().isEmpty());
        page->model().setTab(MeetingPageTab::Tasks);
        QTRY_VERIFY(inTab<MeetingTasksTab>(page));
        page->model().setTab(MeetingPageTab::Thoughts);
        QTRY_VERIFY(inTab<MyNotesEditor>(page));
        page->model().setTab(MeetingPageTab::Transcript);
        QTRY_VERIFY(inTab<MeetingTranscriptTab>(page));
    }

    // The way the notes card offers to what Settings mends (a key refused, a certificate not
    // trusted) opens Settings on the AI pane over the page.
    void theWayToSettingsOpensTheAiPane()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Summary);
        QVERIFY(page);
        const auto open = page->model().services().openAiSettings;
        QVERIFY(open);
        open();
        SettingsModalView *modal = nullptr;
        QTRY_VERIFY((modal = m_window->content()->findChild<SettingsModalView *>()) && modal->isVisible());
        QCOMPARE(modal->selectedTab(), SettingsTab::AiEnhancement);
        m_window->content()->dismissModal();
        QTRY_VERIFY(!m_window->content()->modals().activeModal());
    }

    // A ticked action item that became a task redraws ticked at once; Edit › Undo unticks it.
    void tickingAnActionItemTicksIt()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Summary);
        QVERIFY(page);
        const auto box = [page, this]() -> QHCheckbox * {
            auto *tab = inTab<MeetingSummaryTab>(page);
            QWidget *row = tab ? tab->find(QStringLiteral("action-0")) : nullptr;
            return row ? row->findChild<QHCheckbox *>() : nullptr;
        };
        QTRY_VERIFY(box() && !box()->isChecked());
        Q_EMIT box()->toggleRequested();
        QTRY_VERIFY(box() && box()->isChecked());
        QTRY_VERIFY(taskOf(0) && taskOf(0)->isDone);
        QUndoStack *undo = page->model().services().undoStack;
        QVERIFY(undo);
        QCOMPARE(undo->undoText(), QStringLiteral("Mark as Done"));
        undo->undo();
        QTRY_VERIFY(box() && !box()->isChecked());
        QCoro::waitFor(feature()->library()->pendingWrites());
    }

    // Copy Notes and a section's Copy are the page's copies: the clipboard and a toast.
    void copiesSayWhatWasCopied()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Summary);
        QVERIFY(page);
        auto *tab = inTab<MeetingSummaryTab>(page);
        QVERIFY(tab);
        QApplication::clipboard()->clear();
        tab->findChild<QHIconButton *>(QStringLiteral("copy-notes"))->click();
        QTRY_COMPARE(toast(), QStringLiteral("Notes copied"));
        QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("Ship in May")));
        Q_EMIT tab->heading(QStringLiteral("section-0"))->copyRequested();
        QTRY_COMPARE(toast(), QStringLiteral("Section copied"));
        QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("Travel takes most of it")));
    }

    // A correction still being typed when Copy is pressed goes out with the copy: the copy saves
    // it first rather than copying the notes as they were on disk.
    void aCorrectionTypedJustBeforeCopyIsCopied()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Summary);
        QVERIFY(page);
        auto *tab = inTab<MeetingSummaryTab>(page);
        QVERIFY(tab);
        auto *text = tab->findChild<MeetingSummaryText *>(MeetingSummaryWiring::fieldKey(MeetingSummaryField::overview()));
        QVERIFY(text);
        text->beginEditing();
        auto draft = text->draft();
        QVERIFY(draft);
        const QString typed = QStringLiteral("Overview typed a moment ago");
        draft->update(typed);
        QVERIFY(draft->hasUnsavedChanges());
        m_services->toasts()->show({QUuid::createUuid(), QStringLiteral("before"), ToastCenter::Toast::Kind::info, std::nullopt},
                                 std::chrono::seconds(3));
        QApplication::clipboard()->clear();
        tab->findChild<QHIconButton *>(QStringLiteral("copy-notes"))->click();
        QTRY_COMPARE(toast(), QStringLiteral("Notes copied"));
        QVERIFY2(QApplication::clipboard()->text().contains(typed), qPrintable(QApplication::clipboard()->text()));
        QVERIFY(!draft->hasUnsavedChanges());
        text->endEditing(draft.get());
        draft.reset();
        QVERIFY(!m_services->meetings()->hasPendingSummaryDrafts());
        m_services->toasts()->show({QUuid::createUuid(), QStringLiteral("next"), ToastCenter::Toast::Kind::info, std::nullopt},
                                 std::chrono::seconds(3));
    }

    // Another route to the meeting shown (a search hit on its transcript, the tray's recent
    // meeting) shows its tab in the same page, with what the user set there; one without a tab
    // leaves the page on the tab it shows.
    void anotherRouteToTheShownMeetingKeepsItsPage()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Summary);
        QVERIFY(page);
        const QPointer<MeetingPageView> shown(page);
        page->model().setSpeakerFilter(QStringLiteral("S1"));
        feature()->navigator()->open(MeetingsNavigator::Route::meeting(m_id, MeetingPageTab::Transcript));
        QVERIFY(shown);
        QCOMPARE(page->model().currentTab(), MeetingPageTab::Transcript);
        QCOMPARE(page->model().speakerFilter(), std::optional(QStringLiteral("S1")));
        feature()->navigator()->open(MeetingsNavigator::Route::meeting(m_id));
        QVERIFY(shown);
        QCOMPARE(page->model().currentTab(), MeetingPageTab::Transcript);
        page->model().setSpeakerFilter(std::nullopt);
    }

    // A copy started just before the user went back (Escape, the moment after Copy) still
    // reaches the clipboard and says so, though the page and its document went before the
    // meeting was read again.
    void aCopyStartedAsThePageGoesFinishes_data()
    {
        QTest::addColumn<bool>("markdown");
        QTest::addColumn<QString>("told");
        QTest::newRow("notes") << false << "Notes copied";
        QTest::newRow("markdown") << true << "Copied as Markdown";
    }
    void aCopyStartedAsThePageGoesFinishes()
    {
        QFETCH(bool, markdown);
        QFETCH(QString, told);
        MeetingPageView *page = openPage(MeetingPageTab::Summary);
        QVERIFY(page);
        m_services->toasts()->show({QUuid::createUuid(), QStringLiteral("before"), ToastCenter::Toast::Kind::info, std::nullopt},
                                 std::chrono::seconds(3));
        QApplication::clipboard()->clear();
        const MeetingPageModel::HeaderActions actions = page->commands().headerActions();
        (markdown ? actions.copyMarkdown : actions.copyNotes)();
        const QPointer<MeetingPageView> going(page);
        const QPointer<MeetingDocument> document(page->model().document());
        {
            const sentinel::Allowance allow("the user goes back from the page they are on");
            feature()->navigator()->goBack();
            // The pages the route left go now, before the store answers the copy's reading.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY(!going && !document);
        QTRY_COMPARE(toast(), told);
        QVERIFY2(QApplication::clipboard()->text().contains(QStringLiteral("Ship in May")), qPrintable(QApplication::clipboard()->text()));
    }

    // A dictation still lends the clipboard while the user copies from the page: the notes, a
    // section, the Markdown, a line's words. Each copy ends the loan, so nothing of it comes back
    // later, and the clipboard keeps the copy.
    void copiesEndADictationsClipboardLoan_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("kept");
        QTest::newRow("notes") << "notes" << "Ship in May";
        QTest::newRow("section") << "section" << "Travel takes most of it";
        QTest::newRow("markdown") << "markdown" << "Ship in May";
        QTest::newRow("line") << "line" << "travel?";
    }
    void copiesEndADictationsClipboardLoan()
    {
        QFETCH(QString, what);
        QFETCH(QString, kept);
        MeetingPageView *page = openPage(what == QLatin1String("line") ? MeetingPageTab::Transcript : MeetingPageTab::Summary);
        QVERIFY(page);
        TranscriptBubble *bubble = nullptr;
        if (what == QLatin1String("line")) {
            const QString line = QStringLiteral("m10000"); // "Which budget, travel?"
            QTRY_VERIFY(page->transcriptTab() && page->transcriptTab()->row(line) && page->transcriptTab()->row(line)->bubble()
                        && page->transcriptTab()->row(line)->bubble()->isVisible());
            bubble = page->transcriptTab()->row(line)->bubble();
            const QRectF box = bubble->bubbleRect();
            const QPointF from(box.left() + box.width() * 0.6, box.center().y());
            const QPointF to(box.right() - 1, box.center().y());
            QMouseEvent press(QEvent::MouseButtonPress, from, bubble->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(bubble, &press);
            QMouseEvent drag(QEvent::MouseMove, to, bubble->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(bubble, &drag);
            // Let go at the end, as the user does once the words are selected.
            QMouseEvent release(QEvent::MouseButtonRelease, to, bubble->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(bubble, &release);
            QVERIFY2(bubble->selectedText().endsWith(kept), qPrintable(bubble->selectedText()));
            kept = bubble->selectedText();
        }
        auto *tab = inTab<MeetingSummaryTab>(page);
        copyEndsTheLoan(kept, [&] {
            if (what == QLatin1String("notes")) {
                tab->findChild<QHIconButton *>(QStringLiteral("copy-notes"))->click();
                QTRY_COMPARE(toast(), QStringLiteral("Notes copied"));
            } else if (what == QLatin1String("section")) {
                Q_EMIT tab->heading(QStringLiteral("section-0"))->copyRequested();
                QTRY_COMPARE(toast(), QStringLiteral("Section copied"));
            } else if (what == QLatin1String("markdown")) {
                page->commands().headerActions().copyMarkdown();
                QTRY_COMPARE(toast(), QStringLiteral("Copied as Markdown"));
            } else {
                QTest::keyClick(bubble, Qt::Key_C, Qt::ControlModifier);
            }
        });
        m_services->toasts()->show({QUuid::createUuid(), QStringLiteral("next"), ToastCenter::Toast::Kind::info, std::nullopt},
                                 std::chrono::seconds(3));
    }

    // The same off the page: the meeting's row on the home (Copy Notes, Copy as Markdown), the
    // preview's words, and an answer on the questions page.
    void homeCopiesEndADictationsClipboardLoan_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("kept");
        QTest::newRow("row's notes") << "notes" << "Ship in May";
        QTest::newRow("row's Markdown") << "markdown" << "Ship in May";
        QTest::newRow("preview") << "preview" << "Overview";
        QTest::newRow("answer") << "answer" << "The budget is late.";
    }
    void homeCopiesEndADictationsClipboardLoan()
    {
        QFETCH(QString, what);
        QFETCH(QString, kept);
        MeetingsNavigator *navigator = feature()->navigator();
        feature()->openMeeting(std::nullopt);
        navigator->goHome();
        MeetingRow *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = rowOf(m_id)), 20000);
        MeetingAskSession *session = feature()->libraryAsk();
        QVERIFY(session);
        MeetingAskTurn answered;
        answered.askedAt = m_clock.wallNow();
        answered.question = QStringLiteral("Is the budget late?");
        answered.segments = {{QStringLiteral("The budget is late."), {}}};
        answered.state.kind = MeetingAskTurn::State::Kind::Done;
        AskPageView *askPage = nullptr;
        SelectableText *text = nullptr;
        if (what == QLatin1String("preview")) {
            navigator->select(MeetingsNavigator::Selection::meeting(m_id));
            QTRY_VERIFY((text = shownIn<SelectableText>(routes()->homePage())));
        } else if (what == QLatin1String("answer")) {
            session->mergeTurns({answered});
            navigator->open(MeetingsNavigator::Route::ask());
            QTRY_VERIFY((askPage = qobject_cast<AskPageView *>(routes()->shownPage())));
            QTRY_VERIFY(askPage->conversation()->turnView(answered.id));
        }
        copyEndsTheLoan(kept, [&] {
            if (what == QLatin1String("notes"))
                QCoro::waitFor(row->model().runCopyNotes());
            else if (what == QLatin1String("markdown"))
                QCoro::waitFor(row->model().runCopyMarkdown());
            else if (text)
                QTest::keySequence(text, QKeySequence::Copy); // nothing selected: all of it
            else
                askPage->conversation()->turnView(answered.id)->copy();
        });
        session->clear();
        navigator->goHome();
    }

    // A citation followed from the Summary tab plays its line from half a second before it on
    // the Transcript tab, with the speaker filter cleared; "Back to Summary" returns.
    void aSummaryCitationPlaysItsLine()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Summary);
        QVERIFY(page);
        page->model().setSpeakerFilter(QStringLiteral("S0"));
        MeetingAudioPlayer *player = page->model().player();
        QVERIFY(player);
        QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 0, 10000);
        auto *tab = inTab<MeetingSummaryTab>(page);
        QVERIFY(tab);
        auto *pill = tab->heading(QStringLiteral("section-0"))->findChild<CitationPillButton *>();
        QVERIFY(pill);
        pill->click();
        QCOMPARE(page->model().currentTab(), MeetingPageTab::Transcript);
        QCOMPARE(page->model().speakerFilter(), std::nullopt);
        QVERIFY(player->isPlaying());
        player->pause();
        QVERIFY2(player->currentTime() >= 9.5 && player->currentTime() < 10.0, qPrintable(QString::number(player->currentTime())));
        QTRY_COMPARE(page->model().highlighted(), std::optional(QStringLiteral("m10000")));
        QTRY_VERIFY(page->navigationButton() && page->navigationButton()->isVisible());
        QCOMPARE(page->navigationButton()->text(), QStringLiteral("Back to Summary"));
        page->navigationButton()->click();
        QTRY_COMPARE(page->model().currentTab(), MeetingPageTab::Summary);
        QCOMPARE(page->model().citationOrigin(), std::nullopt);
    }

    // The notes are out of date: the notice offers "Update Summary" while writing them again
    // can start, not with AI notes off; a press is the page's "Write the notes again?", which for
    // this short meeting says at once that too little was said, and starts no notes job.
    void updateSummaryOnlyWhileItCanWork()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Summary);
        QVERIFY(page);
        const auto update = [page, this]() -> QHButton * {
            auto *tab = inTab<MeetingSummaryTab>(page);
            QWidget *notice = tab ? tab->find(QStringLiteral("stale-notice")) : nullptr;
            return notice ? notice->findChild<QHButton *>() : nullptr;
        };
        QTRY_VERIFY(update() && update()->isEnabled());
        feature()->preferences()->setNotesWithAI(false);
        QTRY_VERIFY(!update());
        feature()->preferences()->setNotesWithAI(true);
        QTRY_VERIFY(update() && update()->isEnabled());

        QHDialogCenter *dialogs = m_window->content()->overlays()->dialogs();
        QVERIFY(!dialogs->current());
        update()->click();
        QCOMPARE(toast(), QStringLiteral("Too little was said to write notes."));
        QVERIFY(!dialogs->current());
        QVERIFY(!feature()->notes()->job(m_id));
        QVERIFY(update());
    }

    // The rename form offers the name the notes heard first; the new name reaches the tasks.
    void namingAVoiceReachesItsTasks()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Transcript);
        QVERIFY(page);
        QTRY_VERIFY(labelOf(page, QStringLiteral("S1")));
        SpeakerLabel *label = labelOf(page, QStringLiteral("S1"));
        QCOMPARE(label->inputs().heard, std::optional<QString>(QStringLiteral("Tom")));
        label->chooseRename();
        QTRY_VERIFY(m_window->findChild<RenameSpeakerForm *>());
        auto *form = m_window->findChild<RenameSpeakerForm *>();
        QVERIFY(form->showsHeard());
        form->setName(QStringLiteral("Tomas"));
        form->renameButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(taskOf(0) && taskOf(0)->owner == QStringLiteral("Tomas"), 10000);
    }

    // A find keeps the speaker filter and flashes nothing.
    void findKeepsTheSpeakerFilter()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Transcript);
        QVERIFY(page);
        page->model().setSpeakerFilter(QStringLiteral("S1"));
        QTRY_VERIFY(page->transcriptTab() && page->transcriptTab()->lineCount() == 2);
        page->transcriptTab()->setQuery(QStringLiteral("budget"));
        QCoreApplication::processEvents();
        QCOMPARE(page->model().speakerFilter(), std::optional<QString>(QStringLiteral("S1")));
        QCOMPARE(page->transcriptTab()->lineCount(), 2);
        QVERIFY(!page->model().highlighted());
        page->model().setSpeakerFilter(std::nullopt);
    }

    // A line played from its bubble starts half a second before the line.
    void playingALineStartsJustBeforeIt()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Transcript);
        QVERIFY(page);
        MeetingAudioPlayer *player = page->model().player();
        QVERIFY(player);
        QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 0, 10000);
        const QString line = QStringLiteral("m10000");
        QTRY_VERIFY(page->transcriptTab() && page->transcriptTab()->row(line) && page->transcriptTab()->row(line)->bubble());
        Q_EMIT page->transcriptTab()->row(line)->bubble()->playRequested();
        QVERIFY(player->isPlaying());
        player->pause();
        QVERIFY2(player->currentTime() >= 9.5 && player->currentTime() < 10.0, qPrintable(QString::number(player->currentTime())));
    }

    // A mention copied in My Notes pastes as a mention.
    void aMentionSurvivesCopyAndPaste()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Thoughts);
        QVERIFY(page);
        QTRY_VERIFY(inTab<MyNotesEditor>(page) && inTab<MyNotesEditor>(page)->row(noteID));
        MeetingNoteMentionInput *input = inTab<MyNotesEditor>(page)->row(noteID)->input();
        NoteMentionTextView *view = input->textView();
        m_window->activateWindow();
        // A click on the note's text opens it for typing.
        QVERIFY(input->renderedText());
        input->renderedText()->activate();
        QTRY_VERIFY(view->isVisible() && view->hasFocus());
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(7, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        cursor.setPosition(view->toPlainText().size());
        view->setTextCursor(cursor);
        QTest::keyClicks(view, QStringLiteral(" "));
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(input->line().text, QStringLiteral("Ask Tom now Ask Tom"));
        QCOMPARE(input->line().spans.size(), size_t(2));
    }

    void myNotesTypedJustBeforeTheEndAreSaved_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("the display goes") << QStringLiteral("displayGone");
        QTest::newRow("the session manager asks") << QStringLiteral("sessionSave");
        QTest::newRow("the user quits") << QStringLiteral("quit");
    }
    // Words typed in My Notes within its two-second save are on disk after every way out of the
    // application (the page's clock never lets the delayed save come by itself).
    void myNotesTypedJustBeforeTheEndAreSaved()
    {
        QFETCH(QString, way);
        MeetingPageView *page = openPage(MeetingPageTab::Thoughts);
        QVERIFY(page);
        QTRY_VERIFY(inTab<MyNotesEditor>(page) && inTab<MyNotesEditor>(page)->row(noteID));
        MyNotesEditor *editor = inTab<MyNotesEditor>(page);
        MeetingNoteMentionInput *input = editor->row(noteID)->input();
        NoteMentionTextView *view = input->textView();
        m_window->activateWindow();
        QVERIFY(input->renderedText());
        input->renderedText()->activate();
        QTRY_VERIFY(view->isVisible() && view->hasFocus());
        QTextCursor cursor = view->textCursor();
        cursor.movePosition(QTextCursor::End);
        view->setTextCursor(cursor);
        const QString word = QStringLiteral("before-") + way;
        QTest::keyClicks(view, QStringLiteral(" ") + word);
        QVERIFY(editor->model()->hasPendingSave());
        const QString file = feature()->store()->meetingFile(m_id, MeetingUserNote::fileName);
        const auto stored = [&file] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QVERIFY(!stored().contains(word));

        SystemSession session;
        AppDelegate delegate(m_clock, &session);
        delegate.menuBarManager = m_services->menuBarManager();
        delegate.transcriptionController = m_services->transcriptionController();
        delegate.meetingCoordinator = m_services->meetings()->coordinator();
        delegate.meetingFeature = m_services->meetings();
        delegate.modelStore = m_services->modelStore();
        if (way == QLatin1String("displayGone")) {
            delegate.terminateWithoutEventLoop();
            QVERIFY(!delegate.terminationAttempt());
        } else if (way == QLatin1String("sessionSave")) {
            delegate.saveForSession();
        } else {
            QSignalSpy replies(&delegate, &AppDelegate::terminationReplied);
            delegate.requestQuit();
            QTRY_COMPARE(replies.count(), 1);
            QCOMPARE(replies.first().first().toBool(), true);
        }
        QVERIFY2(stored().contains(word), qPrintable(stored()));
        QVERIFY(!editor->model()->hasPendingSave());
    }

    // A voice linked to a contact from its label: the library names the voice at once.
    void linkingAVoiceReachesTheLibrary()
    {
        const MeetingPerson maria =
            feature()->people()->sync([](MeetingPeopleStore &p) { return p.save(std::nullopt, QStringLiteral("Maria"), std::nullopt); }).value();
        MeetingPageView *page = openPage(MeetingPageTab::Transcript);
        QVERIFY(page);
        // The open document follows the contacts file's change notice; no reload.
        const auto knows = [page, &maria] {
            const auto &people = page->model().document()->people();
            return std::any_of(people.begin(), people.end(), [&](const MeetingPerson &p) { return p.id == maria.id; });
        };
        QTRY_VERIFY(knows());
        QTRY_VERIFY(labelOf(page, QStringLiteral("S0")));
        labelOf(page, QStringLiteral("S0"))->chooseContact();
        QTRY_VERIFY(m_window->findChild<MeetingPersonPicker *>());
        m_window->findChild<MeetingPersonPicker *>()->choose(MeetingPersonChoice::forPerson(maria.id));
        const auto named = [this] {
            const auto voices = feature()->library()->digests().value(m_id).voices;
            return std::any_of(voices.begin(), voices.end(), [](const library::Voice &v) { return v.label == QLatin1String("Maria"); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(named(), 10000);
    }

    // Notes written again build a fresh Summary tab: a folded section is open again.
    void newNotesUnfoldTheSummary()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Summary);
        QVERIFY(page);
        auto *tab = inTab<MeetingSummaryTab>(page);
        QVERIFY(tab);
        tab->toggleSection(QStringLiteral("section-0"));
        QVERIFY(tab->folded().contains(QStringLiteral("section-0")));
        const QUuid id = m_id;
        QVERIFY(feature()->store()->sync([id](MeetingStore &s) {
            return s.writeFile(launchNotes(QStringLiteral("g2")).toJson(), QStringLiteral("notes.json"), id);
        }));
        QCoro::waitFor(page->model().document()->load());
        QTRY_VERIFY(inTab<MeetingSummaryTab>(page) && inTab<MeetingSummaryTab>(page) != tab);
        QVERIFY(inTab<MeetingSummaryTab>(page)->folded().isEmpty());
    }

    // A correction that could not be saved shows as "Couldn't save changes" under the title and
    // as its notice on the Summary tab; it holds the quit back and shows itself again (the
    // meeting's Summary tab with the notice); the header's copies then only show that tab.
    void aCorrectionThatCannotBeSavedHoldsTheQuit()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Summary);
        QVERIFY(page);
        const QString edits = feature()->store()->meetingFile(m_id, QStringLiteral("edits.json"));
        const QByteArray kept = [&] {
            QFile file(edits);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QFile::remove(edits);
        QVERIFY(QDir().mkpath(edits + QStringLiteral("/inside")));
        auto *text = inTab<MeetingSummaryTab>(page)->findChild<MeetingSummaryText *>(
            MeetingSummaryWiring::fieldKey(MeetingSummaryField::overview()));
        QVERIFY(text);
        text->beginEditing();
        QVERIFY(text->isEditing());
        auto draft = text->draft();
        draft->update(QStringLiteral("Overview, corrected"));
        text->endEditing(draft.get());
        QTRY_VERIFY(draft->failure());
        draft.reset();
        QTRY_VERIFY(page->showsSaveFailure());
        QTRY_VERIFY(inTab<MeetingSummarySaveStatus>(page) && !inTab<MeetingSummarySaveStatus>(page)->notices().isEmpty());
        QVERIFY(m_services->meetings()->hasPendingSummaryDrafts());

        page->model().setTab(MeetingPageTab::Transcript);
        feature()->navigator()->goHome();
        SystemSession session;
        AppDelegate delegate(m_clock, &session);
        delegate.menuBarManager = m_services->menuBarManager();
        delegate.transcriptionController = m_services->transcriptionController();
        delegate.meetingCoordinator = m_services->meetings()->coordinator();
        delegate.meetingFeature = m_services->meetings();
        delegate.modelStore = m_services->modelStore();
        QSignalSpy replies(&delegate, &AppDelegate::terminationReplied);
        delegate.requestQuit();
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), false);
        QTRY_VERIFY_WITH_TIMEOUT(shownPage() && shownPage()->model().currentTab() == MeetingPageTab::Summary, 30000);
        page = shownPage();
        const auto notice = [page, this]() -> SummaryDraftNotice * {
            auto *status = inTab<MeetingSummarySaveStatus>(page);
            return status && !status->notices().isEmpty() ? status->notices().front() : nullptr;
        };
        QTRY_VERIFY(notice() && notice()->isVisible());
        QCOMPARE(notice()->title(), QStringLiteral("Couldn’t save changes"));

        page->model().setTab(MeetingPageTab::Transcript);
        m_services->toasts()->show({QUuid::createUuid(), QStringLiteral("before"), ToastCenter::Toast::Kind::info, std::nullopt},
                                 std::chrono::seconds(3));
        QApplication::clipboard()->setText(QStringLiteral("the user's own copy"));
        page->commands().headerActions().copyNotes();
        QTRY_COMPARE(page->model().currentTab(), MeetingPageTab::Summary);
        QCOMPARE(toast(), QStringLiteral("before"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("the user's own copy"));

        // Mended, the correction goes through and the quit is free again.
        QDir(edits).removeRecursively();
        if (!kept.isEmpty()) {
            QFile file(edits);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kept);
        }
        QTRY_VERIFY(notice());
        notice()->button(QStringLiteral("Retry"))->click();
        QTRY_VERIFY(!m_services->meetings()->hasPendingSummaryDrafts());
        QTRY_VERIFY(inTab<MeetingSummarySaveStatus>(page)->notices().isEmpty());
    }

    // What the notepad saves for the open meeting (its last lines land as the recording ends)
    // shows in My Notes without opening the page again, beside the notes the page held. Last:
    // the notepad's save adds to the meeting's notes.
    void myNotesShowWhatTheNotepadSaved()
    {
        MeetingPageView *page = openPage(MeetingPageTab::Thoughts);
        QVERIFY(page);
        QTRY_VERIFY(inTab<MyNotesEditor>(page) && inTab<MyNotesEditor>(page)->row(noteID));
        // What the earlier functions typed in My Notes is saved first: a save of theirs landing
        // after the notepad's would write the page's older notes back over it.
        QTRY_VERIFY_WITH_TIMEOUT(!inTab<MyNotesEditor>(page)->model()->hasPendingSave(), 20000);
        MeetingNotepad *notepad = m_services->meetingsWiring()->notepadFeature()->notepad();
        QVERIFY(notepad);
        notepad->start(m_id, QDateTime::currentDateTimeUtc().addSecs(-30), QStringLiteral("Launch review"));
        const QUuid line = notepad->lines().front().id;
        (void)notepad->setText(QStringLiteral("Book the venue"), line);
        QCOMPARE(notepad->userNotes().size(), size_t(1));
        QCoro::waitFor(notepad->saveNow());
        const auto shown = [&] {
            const auto &notes = page->model().document()->userNotes();
            return std::any_of(notes.begin(), notes.end(), [](const MeetingUserNote &n) { return n.text == QLatin1String("Book the venue"); });
        };
        // The reload reads the meeting's files on the store's thread: a slow build takes its time.
        QTRY_VERIFY_WITH_TIMEOUT(shown(), 20000);
        QTRY_VERIFY(inTab<MyNotesEditor>(page) && inTab<MyNotesEditor>(page)->row(line));
        // The notepad's lines join what the page held: its save does not write over them.
        QVERIFY(inTab<MyNotesEditor>(page)->row(noteID));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tst_MeetingPageComposition test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MeetingPageComposition.moc"
