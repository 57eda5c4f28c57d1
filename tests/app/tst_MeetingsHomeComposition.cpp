// The meetings home as the application composes it: the whole service root and the main window,
// offscreen, over a generated library and the stand-in AI service. Each test does what a user
// does on the home, its search dialog, ask bar, folders, rows and My Tasks, and checks what they
// then see: the words handed to the questions page, the skills the bar offers, a question of two
// lines in full, a renamed meeting's row, folder cells kept while the lists publish, the folders
// in a row's picker, Return opening the meeting the preview shows, the design kit's date picker,
// the page's loops stopping with the window, AI notes turned off in the settings reaching an
// open meeting page, and the page of a meeting whose audio is still its raw tracks saying so.
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/MeetingsWiring.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingSkillCatalog.h"
#include "meetings/settings/MeetingSettingValues.h"
#include "meetings/store/MeetingStore.h"
#include "shell/InteractiveTourController.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/folders/FolderEditor.h"
#include "ui/meetings/folders/FolderPicker.h"
#include "ui/meetings/folders/FolderView.h"
#include "ui/meetings/folders/FoldersGrid.h"
#include "ui/meetings/home/MeetingPageDestination.h"
#include "ui/meetings/home/MeetingsHomeView.h"
#include "ui/meetings/home/MeetingsRoutes.h"
#include "ui/meetings/home/PastNotesSection.h"
#include "ui/meetings/page/AudioPill.h"
#include "ui/meetings/page/MeetingComposer.h"
#include "ui/meetings/page/MeetingPageModel.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "ui/meetings/page/MeetingTitleField.h"
#include "ui/meetings/preview/MeetingsPreviewColumn.h"
#include "ui/meetings/questions/AskAnythingBar.h"
#include "ui/meetings/questions/AskComposer.h"
#include "ui/meetings/questions/AskPageView.h"
#include "ui/meetings/questions/MeetingAskConversation.h"
#include "ui/meetings/rows/MeetingRow.h"
#include "ui/meetings/search/MeetingSearchDialog.h"
#include "ui/meetings/tasks/MeetingTasksTab.h"
#include "ui/meetings/tasks/MyTasksView.h"
#include "ui/meetings/tasks/TaskDatePicker.h"
#include "ui/meetings/tasks/TaskRow.h"
#include "ui/meetings/tasks/TaskViewKit.h"
#include "ui/meetings/transcript/MeetingProcessingCard.h"

#include "aiservice/StandInAiService.h"

#include "../meetings/document/DocumentFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

namespace {

template<typename T>
T *shown(QWidget *root)
{
    for (T *widget : root->findChildren<T *>())
        if (widget->isVisible())
            return widget;
    return nullptr;
}

} // namespace

class tst_MeetingsHomeComposition : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<StandInAiService> m_ai = std::make_unique<StandInAiService>();
    ManualClock m_clock;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<MainWindow> m_window;
    QHash<QString, QUuid> m_ids; // by title

    MeetingFeature *feature() const { return m_services->meetingsWiring()->feature(); }
    MeetingsNavigator *navigator() const { return feature()->navigator(); }
    QString meetingsRoot() const { return QDir(AppDirectories::applicationSupport()).filePath(QStringLiteral("Meetings")); }

    // Four finished meetings a day apart, "Budget review" the newest; each has one task, due in
    // three days.
    void generate()
    {
        MeetingStore store(meetingsRoot(), m_clock);
        double startedAt = json::toReferenceSeconds(m_clock.wallNow()) - 4 * 86400;
        for (const QString &title : {QStringLiteral("Weekly hiring"), QStringLiteral("Design sync"), QStringLiteral("Roadmap"),
                                     QStringLiteral("Budget review")}) {
            MeetingRecord record = readyRecord(title, startedAt);
            startedAt += 86400;
            MeetingNotesDocument notes = aiNotesDocument(QStringLiteral("g1"), {QStringLiteral("Follow up on %1").arg(title)});
            notes.notes.overview = QStringLiteral("We talked about %1 and the budget.").arg(title.toLower());
            notes.notes.actionItems.front().dueDate = m_clock.wallNow().addDays(3).toString(QStringLiteral("yyyy-MM-dd"));
            store.sync([&](MeetingStore &s) {
                QDir().mkpath(s.meetingFolder(record.id));
                (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
                (void)s.writeFile(transcriptJson({{QStringLiteral("S0"), QStringLiteral("The %1 budget holds.").arg(title)}}),
                                  QStringLiteral("transcript.json"), record.id);
                (void)s.writeFile(notes.toJson(), QStringLiteral("notes.json"), record.id);
            });
            m_ids.insert(title, record.id);
        }
        // Two older meetings without notes: one where hardly anything was said, one whose notes
        // failed.
        const auto withoutNotes = [&](const QString &title, MeetingNotesState notes, const QString &said, double at) {
            MeetingRecord record = readyRecord(title, at);
            record.notes = notes;
            store.sync([&](MeetingStore &s) {
                QDir().mkpath(s.meetingFolder(record.id));
                (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
                (void)s.writeFile(transcriptJson({{QStringLiteral("S0"), said}}), QStringLiteral("transcript.json"),
                                  record.id);
            });
            m_ids.insert(title, record.id);
        };
        const double older = json::toReferenceSeconds(m_clock.wallNow()) - 10 * 86400;
        withoutNotes(QStringLiteral("Quick hello"), MeetingNotesState::NotRequested,
                     QStringLiteral("Hello, see you soon."), older);
        withoutNotes(QStringLiteral("Pricing call"), MeetingNotesState::Failed,
                     QStringLiteral(
                         "We went through the new prices for the spring and agreed that the small plan stays where it "
                         "is while the large plan goes up a little, and that sales tells the customers next month."),
                     older + 3600);
    }

    // The page of a meeting, once it shows.
    MeetingPageView *openPage(const QString &title, MeetingPageTab tab)
    {
        if (!openHome())
            return nullptr;
        navigator()->open(MeetingsNavigator::Route::meeting(m_ids.value(title), tab));
        const auto page = [this] {
            return routes()->destination() ? qobject_cast<MeetingPageView *>(routes()->destination()->page()) : nullptr;
        };
        (void)QTest::qWaitFor(
            [&] { return page() && page()->model().document() && page()->model().document()->hasLoaded(); }, 20000);
        return page();
    }
    template<typename T>
    static T *inTab(MeetingPageView *page)
    {
        QWidget *content = page->tabContent();
        if (auto *itself = qobject_cast<T *>(content))
            return itself;
        return content ? content->findChild<T *>() : nullptr;
    }

    MainWindowView *content() const { return m_window->content(); }
    MeetingsRoutes *routes() const { return qobject_cast<MeetingsRoutes *>(content()->page()); }
    MeetingsHomeView *home() const { return routes() ? qobject_cast<MeetingsHomeView *>(routes()->homePage()) : nullptr; }

    // The Meetings page on its home route, with its lists loaded.
    MeetingsHomeView *openHome()
    {
        navigator()->goHome();
        content()->setSelectedPage(SidebarPage::Meetings);
        // The answer is read again below.
        const auto listed = [this] { return home() && home()->pastNotes() && home()->pastNotes()->isVisible(); };
        (void)QTest::qWaitFor(listed, 10000);
        return listed() ? home() : nullptr;
    }
    MeetingRow *row(const QUuid &id) const
    {
        for (MeetingRow *r : home()->findChildren<MeetingRow *>())
            if (r->isVisible() && r->model().entry().id == id)
                return r;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_ai->start());
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("QUILLHAVEN_ENHANCEMENT_PROXY_URL", m_ai->baseUrl().toString().toUtf8());
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        QVERIFY(QDir().mkpath(meetingsRoot()));
        generate();
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        m_defaults->setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        // A user who has seen both tours: none takes the window to another page.
        m_defaults->setValue(InteractiveTourController::appTourVersionKey, 1);
        m_defaults->setValue(InteractiveTourController::meetingsTourVersionKey, 1);
        AppDefaults::shared().setValue(QStringLiteral("Quillhaven.AutomaticallyChecksForUpdates"), false);
        AppPlatform platform;
        platform.clock = &m_clock;
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        QVERIFY(feature() && feature()->libraryAsk() && feature()->asker());
        QCoro::waitFor(feature()->library()->refresh());
        QTRY_VERIFY_WITH_TIMEOUT(feature()->library()->hasIndexed(), 20000);
        QCoro::waitFor(feature()->folders()->load());

        m_window = std::make_unique<MainWindow>(*m_defaults);
        // As the application does: the window shows the services' toasts.
        m_window->setToastCenter(m_services->toasts());
        m_window->setServices(m_services.get());
        m_window->resize(MainWindow::defaultSize);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QVERIFY(content());
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_services.reset();
        m_defaults.reset();
        m_ai.reset();
    }

    void cleanup()
    {
        if (m_window && content())
            content()->closeModal();
    }

    // The meetings tour asked for while a meeting's page is open starts on the meetings home's
    // Past tab, where its targets are, and marks meetings as engaged.
    void meetingsTourStartsOnTheHomeFromAMeeting()
    {
        QVERIFY(openPage(QStringLiteral("Roadmap"), MeetingPageTab::Summary));
        navigator()->setHomeTab(MeetingsNavigator::HomeTab::Folders);
        InteractiveTourController *tours = m_services->interactiveTourController();
        QVERIFY(tours);
        tours->setPendingStart(TourKind::Meetings);
        QTRY_VERIFY(tours->session().has_value());
        QCOMPARE(navigator()->currentRoute(), MeetingsNavigator::Route::home());
        QCOMPARE(navigator()->homeTab(), MeetingsNavigator::HomeTab::Past);
        QVERIFY(m_defaults->boolValue(MainWindowView::meetingsEngagedKey));
        tours->end(InteractiveTourController::EndReason::Skipped);
    }

    // The search dialog the home opens hands the words to the questions page: its ask row is
    // offered, and choosing it starts a chat with them and shows the questions page.
    void searchAsksAboutTheWords()
    {
        QVERIFY(openHome());
        navigator()->setSearchRequest(MeetingSearchSeed{QStringLiteral("budget"), std::nullopt});
        QTRY_VERIFY(shown<MeetingSearchDialog>(m_window.get()));
        MeetingSearchDialog *dialog = shown<MeetingSearchDialog>(m_window.get());
        QVERIFY(dialog->model().offersAsk());
        auto *ask = dialog->findChild<QAbstractButton *>(QStringLiteral("ask"));
        QVERIFY(ask);
        QTRY_VERIFY(ask->isVisible());
        QCOMPARE(ask->text(), QStringLiteral("Ask about “budget”"));
        ask->click();
        QCOMPARE(navigator()->currentRoute(), MeetingsNavigator::Route::ask());
        QTRY_VERIFY(!shown<MeetingSearchDialog>(m_window.get()));
        QVERIFY(qobject_cast<AskPageView *>(routes()->shownPage()));
        MeetingAskSession *session = feature()->libraryAsk();
        QVERIFY(!session->turns().empty());
        QCOMPARE(session->turns().front().question, QStringLiteral("budget"));
        session->stop();
        navigator()->goHome();
    }

    // A question asked on the home's ask bar whose answer the AI could not use (nothing written,
    // then refused): the questions page says so under the question, and the window says it to a
    // screen reader once, though the chat is saved and the page refreshed after the failure.
    void aRefusedAnswerIsHeardOnce()
    {
        // As the service ends an answer it could not use: no text went out, then the failure.
        StandInReply refusal = StandInReply::raw(200, "event: error\ndata: {\"code\":\"invalid_provider_output\",\"retryable\":false}\n\n",
                                                 {{"Content-Type", "text/event-stream; charset=utf-8"}});
        refusal.delay = std::chrono::milliseconds(1500);
        m_ai->enqueue("POST", QStringLiteral("/meetings/v1/ask"), refusal);
        QVERIFY(openHome());
        QSignalSpy said(QHAnnouncer::of(m_window.get()), &QHAnnouncer::announced);
        auto *bar = qobject_cast<AskAnythingBar *>(home()->askBar());
        QVERIFY(bar);
        QVERIFY(bar->ask(QStringLiteral("What did we say about the budget?"), std::nullopt));
        QCOMPARE(navigator()->currentRoute(), MeetingsNavigator::Route::ask());
        const QString refused = QStringLiteral("The answer couldn\u2019t be written. The AI\u2019s answer couldn\u2019t be used.");
        MeetingAskSession *session = feature()->libraryAsk();
        QTRY_VERIFY_WITH_TIMEOUT(!session->turns().empty() && session->turns().back().state.kind == MeetingAskTurn::State::Kind::Failed, 20000);
        auto *page = qobject_cast<AskPageView *>(routes()->shownPage());
        QVERIFY(page);
        QTRY_COMPARE(page->conversation()->turnView(session->turns().back().id)->statusText(), refused);
        // What the page does as the chat is saved after the failure is done before counting.
        QTest::qWait(500);
        int heard = 0;
        for (const QList<QVariant> &words : std::as_const(said))
            heard += words.value(0).toString() == refused;
        QCOMPARE(heard, 1);
        navigator()->goHome();
    }

    // The search dialog comes up over My Tasks too (its Ctrl+K): either way out of it lands on the
    // Meetings page, on the chosen meeting or on the questions page, not behind My Tasks.
    void searchFromMyTasksShowsTheMeetingsPage_data()
    {
        QTest::addColumn<bool>("asks");
        QTest::newRow("opening a result") << false;
        QTest::newRow("asking about the words") << true;
    }
    void searchFromMyTasksShowsTheMeetingsPage()
    {
        QFETCH(bool, asks);
        navigator()->goHome();
        content()->setSelectedPage(SidebarPage::Tasks);
        QVERIFY(qobject_cast<MyTasksView *>(content()->page()));
        navigator()->setSearchRequest(MeetingSearchSeed{QStringLiteral("budget review"), std::nullopt});
        MeetingSearchDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shown<MeetingSearchDialog>(m_window.get())));
        MeetingSearchModel &model = dialog->model();
        if (asks) {
            QVERIFY(model.offersAsk());
            model.askAboutQuery();
        } else {
            // The title test finds it without waiting for the full-text lookup.
            QVERIFY(!model.results().empty());
            QCOMPARE(model.results().front().entry.id, m_ids.value(QStringLiteral("Budget review")));
            QVERIFY(model.submit());
        }
        QTRY_VERIFY(!shown<MeetingSearchDialog>(m_window.get()));
        QCOMPARE(content()->selectedPage(), SidebarPage::Meetings);
        QVERIFY(routes());
        if (asks) {
            QTRY_VERIFY(qobject_cast<AskPageView *>(routes()->shownPage()));
            feature()->libraryAsk()->stop();
        } else {
            QCOMPARE(navigator()->currentRoute(), MeetingsNavigator::Route::meeting(m_ids.value(QStringLiteral("Budget review"))));
            QTRY_VERIFY(routes()->destination() && routes()->destination()->page());
        }
        navigator()->goHome();
    }

    // The home's ask bar is the question composer over the library's skills: "Skills" opens the
    // picker, "/" opens the menu with the user's own skill, and a question of two lines shows
    // both lines in a bar that grew for them.
    void askBarHasTheComposersSkills()
    {
        MeetingSkillDraft draft = MeetingSkillDraft::forNew(MeetingSkillScope::Library);
        draft.name = QStringLiteral("Board summary");
        draft.command = QStringLiteral("board-summary");
        draft.instructions = QStringLiteral("Summarise for the board.");
        bool saved = false;
        QCoro::waitFor([&]() -> QCoro::Task<void> { saved = bool(co_await feature()->skills()->save(draft)); }());
        QVERIFY(saved);
        QVERIFY(openHome());
        auto *bar = qobject_cast<AskAnythingBar *>(home()->askBar());
        QVERIFY(bar);
        QVERIFY(bar->isVisible());

        bar->field()->setFocused(true);
        QTRY_VERIFY(bar->isExpanded());
        QTRY_VERIFY(bar->skillsPill()->isVisible());
        bar->skillsPill()->click();
        QVERIFY(bar->isPickerOpen());
        QTRY_VERIFY(bar->composer()->overlay()->isVisible());
        QTest::keyClick(bar->composer()->searchField(), Qt::Key_Escape);
        QVERIFY(!bar->isPickerOpen());

        bar->field()->setFocused(true);
        QTest::keyClicks(bar->field()->editor(), QStringLiteral("/board"));
        QTRY_VERIFY(bar->composer()->overlay()->isVisible());
        const auto offered = bar->composer()->model().menuSkills();
        QCOMPARE(offered.size(), size_t(1));
        QCOMPARE(offered.front().name, QStringLiteral("Board summary"));
        // The menu floats above the field, inside the page.
        const QRect menu(bar->composer()->overlay()->mapTo(home(), QPoint()), bar->composer()->overlay()->size());
        QVERIFY(home()->rect().contains(menu));
        QVERIFY(menu.bottom() < bar->field()->mapTo(home(), QPoint()).y());

        bar->setText(QStringLiteral("What did we promise the customer?\nAnd who follows it up?"));
        AskInputField *field = bar->field();
        const int line = QFontMetrics(field->editor()->font()).lineSpacing();
        QTRY_COMPARE(field->height(), field->sizeHint().height());
        QVERIFY(field->editor()->height() >= 2 * line);
        QVERIFY(field->rect().contains(field->editor()->geometry()));
        QVERIFY(home()->rect().contains(QRect(bar->mapTo(home(), QPoint()), bar->size())));
        bar->setText(QString());
        bar->field()->setFocused(false);
    }

    // A meeting renamed on its page has the new title in its row as soon as the home shows again,
    // before any refresh of the list (the test's clock never moves on).
    void renamedMeetingShowsInItsRowAtOnce()
    {
        QVERIFY(openHome());
        const QUuid roadmap = m_ids.value(QStringLiteral("Roadmap"));
        navigator()->open(MeetingsNavigator::Route::meeting(roadmap));
        MeetingPageView *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = routes()->destination() ? qobject_cast<MeetingPageView *>(routes()->destination()->page())
                                                                  : nullptr),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(routes()->destination()->document() && routes()->destination()->document()->record(), 20000);
        auto *title = page->findChild<MeetingTitleField *>();
        QVERIFY(title);
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Roadmap for Q3"));
        QTest::keyClick(title, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(routes()->destination()->document()->record()->title == QStringLiteral("Roadmap for Q3"), 20000);
        const auto entryTitle = [&] {
            for (const auto &entry : feature()->library()->entries())
                if (entry.id == roadmap)
                    return entry.title.value_or(QString());
            return QString();
        };
        QCOMPARE(entryTitle(), QStringLiteral("Roadmap for Q3"));
        navigator()->goHome();
        QTRY_VERIFY(row(roadmap));
        QCOMPARE(row(roadmap)->model().title(), QStringLiteral("Roadmap for Q3"));
    }

    // The Folders tab keeps its cells while the lists publish again: an open menu stays open on
    // a renamed folder's cell. The folder's page opens from the cell.
    void foldersGridKeepsItsCells()
    {
        MeetingFolderLibrary *folders = feature()->folders();
        const auto created = folders->store().sync([](MeetingFolderStore &s) { return s.createFolder(QStringLiteral("Finance"), {}, {}); });
        QVERIFY(created);
        (void)folders->store().sync([&](MeetingFolderStore &s) { return s.setMeeting(m_ids.value(QStringLiteral("Budget review")), created->id, true); });
        QCoro::waitFor(folders->load());
        QVERIFY(openHome());
        navigator()->setHomeTab(MeetingsNavigator::HomeTab::Folders);
        FoldersGrid *grid = nullptr;
        QTRY_VERIFY((grid = shown<FoldersGrid>(home())));
        QTRY_COMPARE(grid->cells().size(), 1);
        QPointer<FolderCell> cell = grid->cells().front();
        QCOMPARE(cell->count(), 1);
        cell->actionsButton()->click();
        QHOverlayHost *overlays = QHOverlayHost::of(grid);
        QVERIFY(overlays && overlays->popovers()->current());
        (void)folders->store().sync([&](MeetingFolderStore &s) { return s.updateFolder(created->id, QStringLiteral("Finance team"), {}, std::nullopt); });
        QCoro::waitFor(folders->load());
        QVERIFY(cell);
        QCOMPARE(grid->cells().front(), cell.data());
        QCOMPARE(cell->folder().name, QStringLiteral("Finance team"));
        QVERIFY(overlays->popovers()->current());
        overlays->popovers()->dismiss();

        // A click on the cell: the page builds its column again for the folder, the cell's
        // grid leaving it while the click is still being handled.
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        QTRY_VERIFY(home()->folderView() && home()->folderView()->isVisible());
        QVERIFY(qobject_cast<FolderView *>(home()->folderView()));
        navigator()->goHome();
        navigator()->setHomeTab(MeetingsNavigator::HomeTab::Past);
    }

    // A row's folder chip opens the picker with every folder, at full height.
    void folderChipPickerListsTheFolders()
    {
        MeetingFolderLibrary *folders = feature()->folders();
        for (const QString &name : {QStringLiteral("Hiring"), QStringLiteral("Offsite")})
            (void)folders->store().sync([&](MeetingFolderStore &s) { return s.createFolder(name, {}, {}); });
        QCoro::waitFor(folders->load());
        QVERIFY(openHome());
        const QUuid design = m_ids.value(QStringLiteral("Design sync"));
        QTRY_VERIFY(row(design));
        QHChip *chip = nullptr;
        for (auto *candidate : row(design)->findChildren<QHChip *>())
            if (candidate->role() == QHChip::Role::folder)
                chip = candidate;
        QVERIFY(chip);
        QTRY_VERIFY(chip->isVisible());
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(6, 13));
        FolderPicker *picker = nullptr;
        QTRY_VERIFY((picker = shown<FolderPicker>(m_window.get())));
        QCOMPARE(picker->rows().size(), int(folders->folders().size()));
        for (FolderPickerRow *pickerRow : picker->rows()) {
            QVERIFY(pickerRow->isVisible());
            QCOMPARE(pickerRow->height(), 32);
            QVERIFY(picker->rect().contains(QRect(pickerRow->mapTo(picker, QPoint()), pickerRow->size())));
        }
        auto *scroll = picker->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        chip->setPopoverShown(false);
    }

    // The search card comes up shadowed like the window's other cards (xl).
    void searchCardComesUpShadowed()
    {
        QVERIFY(openHome());
        navigator()->setSearchRequest(MeetingSearchSeed{QString(), std::nullopt});
        MeetingSearchDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shown<MeetingSearchDialog>(m_window.get())));
        bool shadowed = false;
        for (auto *shadow : dialog->parentWidget()->findChildren<QHShadowBackdrop *>(Qt::FindDirectChildrenOnly))
            shadowed = shadowed || (shadow->isVisible() && shadow->geometry().contains(dialog->geometry()));
        QVERIFY2(shadowed, "the search card casts no shadow");
        content()->closeModal();
    }

    // The folder editor a picker asks for comes up as the window's card, shadowed like the
    // window's other cards (xl) and titled by a heading.
    void folderEditorComesUpShadowed()
    {
        QVERIFY(openHome());
        navigator()->setFolderEditorRequest(FolderEditorMode::create(QStringLiteral("Weekly")));
        FolderEditor *editor = nullptr;
        QTRY_VERIFY((editor = qobject_cast<FolderEditor *>(content()->card())) && editor->isVisible());
        QCOMPARE(editor->nameField()->text(), QStringLiteral("Weekly"));
        bool shadowed = false;
        for (auto *shadow : editor->parentWidget()->findChildren<QHShadowBackdrop *>(Qt::FindDirectChildrenOnly))
            shadowed = shadowed || (shadow->isVisible() && shadow->geometry().contains(editor->geometry()));
        QVERIFY2(shadowed, "the editor card casts no shadow");
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(editor);
        QVERIFY(card);
        bool titled = false;
        for (int i = 0; i < card->childCount(); ++i)
            if (QAccessibleInterface *child = card->child(i); child && child->role() == QAccessible::Heading
                && child->text(QAccessible::Name) == QStringLiteral("Create Folder"))
                titled = true;
        QVERIFY(titled);
        content()->closeModal();
    }

    // With a filter that hides the meeting the preview column shows, Return still opens that
    // meeting, with the listed ones to step through.
    void returnOpensTheMeetingThePreviewShows()
    {
        QVERIFY(openHome());
        navigator()->select(std::nullopt);
        auto *preview = qobject_cast<MeetingsPreviewColumn *>(home()->previewColumn());
        QVERIFY(preview);
        QHExpandingSearchField *search = home()->pastNotes()->searchField();
        search->setSearching(true);
        QTest::keyClicks(search->editor(), QStringLiteral("hiring"));
        const std::optional<MeetingsNavigator::Selection> previewed = preview->resolved();
        QVERIFY(previewed);
        QCOMPARE(previewed->id, m_ids.value(QStringLiteral("Budget review")));
        home()->setFocus();
        QTRY_VERIFY(home()->hasFocus());
        QTest::keyClick(home(), Qt::Key_Return);
        QCOMPARE(navigator()->currentRoute(), MeetingsNavigator::Route::meeting(previewed->id));
        QCOMPARE(navigator()->chrono(), std::vector<QUuid>{m_ids.value(QStringLiteral("Weekly hiring"))});
        navigator()->goHome();
        QTRY_VERIFY(home()->pastNotes());
        home()->pastNotes()->searchField()->editor()->clear();
        home()->pastNotes()->searchField()->setSearching(false);
    }

    // My Tasks' date picker is the design system's month, not the platform's calendar.
    void myTasksPicksADayOnTheKitsCalendar()
    {
        content()->setSelectedPage(SidebarPage::Tasks);
        auto *tasks = qobject_cast<MyTasksView *>(content()->page());
        QVERIFY(tasks);
        TaskRow *taskRow = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((taskRow = shown<TaskRow>(tasks)), 10000);
        taskRow->setShowsDatePicker(true);
        TaskDatePicker *picker = nullptr;
        QTRY_VERIFY((picker = shown<TaskDatePicker>(m_window.get())));
        QVERIFY(picker->calendar()->isVisible());
        QVERIFY(!picker->findChild<QCalendarWidget *>());
        QCOMPARE(picker->calendar()->previousButton()->iconName(), QHIconName::chevronLeft);
        taskRow->setShowsDatePicker(false);
    }

    // A task's transcript line opens its meeting at the line without asking for a tab: the line
    // alone brings the Transcript, so a tab the user picks afterwards is not taken back each time
    // the page becomes current again. "Open Meeting" asks for the Tasks tab.
    void myTasksOpensAMeetingAtATasksLine()
    {
        content()->setSelectedPage(SidebarPage::Tasks);
        auto *tasks = qobject_cast<MyTasksView *>(content()->page());
        QVERIFY(tasks);
        const QUuid id = m_ids.value(QStringLiteral("Design sync"));
        std::optional<library::TaskItem> task;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     for (const library::TaskItem &t : feature()->library()->tasks())
                                         if (t.meetingID == id)
                                             task = t;
                                     return task.has_value();
                                 }()),
                                 10000);

        tasks->open(*task, std::nullopt);
        QCOMPARE(navigator()->currentRoute(), MeetingsNavigator::Route::meeting(id, MeetingPageTab::Tasks));
        tasks->open(*task, QStringLiteral("m0"));
        QCOMPARE(navigator()->currentRoute(), MeetingsNavigator::Route::meeting(id));

        // The application's own opening switches the window to the Meetings page.
        content()->setSelectedPage(SidebarPage::Meetings);
        const auto page = [this] {
            return routes() && routes()->destination() ? qobject_cast<MeetingPageView *>(routes()->destination()->page())
                                                       : nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(page() && page()->model().document() && page()->model().document()->id() == id
                                     && page()->model().document()->hasLoaded(),
                                 20000);
        QTRY_COMPARE(page()->model().currentTab(), MeetingPageTab::Transcript);
        QTRY_COMPARE(page()->model().highlighted(), std::optional<QString>(QStringLiteral("m0")));
        navigator()->goHome();
    }

    // The meetings routes change under a Meetings page that is leaving (My Tasks took its place in
    // the same turn, the old page not yet gone): its home, out of sight, leaves the keyboard where it
    // is, on My Tasks, instead of taking it into the page that is about to be deleted.
    void aLeavingHomeLeavesTheFocusOnTheNewPage()
    {
        MeetingsHomeView *leaving = openHome();
        QVERIFY(leaving);
        leaving->setFocus(Qt::OtherFocusReason); // the keyboard on the home's lists
        content()->setSelectedPage(SidebarPage::Tasks);
        auto *tasks = qobject_cast<MyTasksView *>(content()->page());
        QVERIFY(tasks);
        const auto onTasks = [tasks] {
            QWidget *focus = QApplication::focusWidget();
            return focus && (focus == tasks || tasks->isAncestorOf(focus));
        };
        QVERIFY(onTasks());
        navigator()->open(MeetingsNavigator::Route::meeting(m_ids.value(QStringLiteral("Design sync"))));
        navigator()->goBack();
        QCOMPARE(navigator()->currentRoute(), MeetingsNavigator::Route::home());
        QVERIFY(onTasks());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(onTasks());
    }

    // The list's refresh and the coming week's loop run while the Meetings page is on screen; the
    // window closed, they stop, and opened again, they run again.
    void closingTheWindowStopsThePagesLoops()
    {
        QVERIFY(openHome());
        MeetingsLibrary *library = feature()->library();
        UpcomingMeetings *upcoming = feature()->upcoming();
        QTRY_VERIFY(library->isRefreshing());
        QVERIFY(upcoming->isRunning());
        m_window->close();
        QVERIFY(!library->isRefreshing());
        QVERIFY(!upcoming->isRunning());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(upcoming->isRunning());
        QTRY_VERIFY(library->isRefreshing());
        // Another page in its place counts as leaving too.
        content()->setSelectedPage(SidebarPage::Home);
        QVERIFY(!upcoming->isRunning());
        QVERIFY(!library->isRefreshing());
    }

    // Too little said: "Write the Notes Again" says so at once, and notes asked for anyway make
    // no job (nothing waits, for the AI or anything else): the page goes on telling why there
    // are none, never "Preparing your notes" or "Waiting for AI".
    void aMeetingTooShortForNotesSaysWhy()
    {
        MeetingPageView *page = openPage(QStringLiteral("Quick hello"), MeetingPageTab::Summary);
        QVERIFY(page);
        const QUuid id = m_ids.value(QStringLiteral("Quick hello"));
        MeetingProcessingCard *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = inTab<MeetingProcessingCard>(page)), 10000);
        QCOMPARE(card->status().title(), QStringLiteral("No notes for this meeting"));

        page->commands().writeAgain();
        QVERIFY(m_services->toasts()->current());
        QCOMPARE(m_services->toasts()->current()->message, QStringLiteral("Too little was said to write notes."));
        QVERIFY(!feature()->notes()->job(id));

        QCoro::waitFor(feature()->notes()->enqueue(id));
        QVERIFY(!feature()->notes()->job(id));
        QVERIFY(!feature()->notes()->activity().contains(id));
        const auto title = [&] {
            auto *shownCard = inTab<MeetingProcessingCard>(page);
            return shownCard ? shownCard->status().title() : QString();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(title() == QStringLiteral("No notes for this meeting"), qPrintable(title()), 10000);
        QCOMPARE(inTab<MeetingProcessingCard>(page)->status().subtitle(),
                 QStringLiteral("Too little was said to write notes. The transcript is here."));
        navigator()->goHome();
    }

    // Notes that failed bring no tasks yet: the Tasks tab says so, not that none came up.
    void aTasksTabWithoutNotesSaysWhatTheNotesAreDoing()
    {
        MeetingPageView *page = openPage(QStringLiteral("Pricing call"), MeetingPageTab::Tasks);
        QVERIFY(page);
        MeetingTasksTab *tab = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((tab = inTab<MeetingTasksTab>(page)), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tab->emptyLabel()->isVisibleTo(tab), 10000);
        QCOMPARE(tab->emptyLabel()->text(), QStringLiteral("The notes couldn’t be written."));
        navigator()->goHome();
    }

    // "AI notes" turned off in Settings › Meetings (which writes the setting and applies it, as
    // its pane does) reaches a meeting page already open: its field asks to turn them on.
    void aiNotesTurnedOffInTheSettingsReachAnOpenPage()
    {
        QVERIFY(openHome());
        navigator()->open(MeetingsNavigator::Route::meeting(m_ids.value(QStringLiteral("Design sync"))));
        MeetingPageView *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = routes()->destination() ? qobject_cast<MeetingPageView *>(routes()->destination()->page())
                                                                  : nullptr),
                                 20000);
        QTRY_COMPARE_WITH_TIMEOUT(page->composer()->field()->placeholder(), QStringLiteral("Ask anything"), 20000);
        MeetingSettingValues *settings = m_services->meetings()->preferences();
        QVERIFY(settings);
        settings->setValue(MeetingSettingValues::Key::notesWithAI, false);
        m_services->meetings()->applySettings();
        QVERIFY(!feature()->preferences()->notesWithAI());
        QCOMPARE(page->model().notesAvailability(), AIFeatureAvailability::offByUser);
        QTRY_COMPARE(page->composer()->field()->placeholder(), QStringLiteral("Turn on AI notes to ask about this meeting"));
        settings->setValue(MeetingSettingValues::Key::notesWithAI, true);
        m_services->meetings()->applySettings();
        QTRY_COMPARE(page->composer()->field()->placeholder(), QStringLiteral("Ask anything"));
        navigator()->goHome();
    }

    // A meeting whose compressed audio could not be proven keeps its raw tracks: its page has
    // nothing to play and says, to the eye and to a screen reader, that the audio is kept and not
    // compressed yet.
    void aMeetingWhoseAudioIsKeptUncompressedSaysSo()
    {
        MeetingRecord record = readyRecord(QStringLiteral("Kept audio"), json::toReferenceSeconds(m_clock.wallNow()) - 20 * 86400);
        MeetingStore *store = feature()->store();
        store->sync([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
            (void)s.writeFile(transcriptJson({{QStringLiteral("S0"), QStringLiteral("The tracks stay.")}}),
                              QStringLiteral("transcript.json"), record.id);
            QFile track(s.meetingFile(record.id, QStringLiteral("microphone-0000.wav")));
            QVERIFY(track.open(QIODevice::WriteOnly));
            track.write(QByteArray(4096, '\0'));
        });
        QCoro::waitFor(feature()->library()->refresh());
        m_ids.insert(QStringLiteral("Kept audio"), record.id);
        MeetingPageView *page = openPage(QStringLiteral("Kept audio"), MeetingPageTab::Transcript);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->keptAudioNotice() && page->keptAudioNotice()->isVisible(), 10000);
        QVERIFY(!page->audioPill());
        QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(page->keptAudioNotice());
        QVERIFY(heard);
        QCOMPARE(heard->role(), QAccessible::StaticText);
        QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("Audio kept, not compressed yet"));
        QCOMPARE(heard->text(QAccessible::Description), QStringLiteral("It’s compressed again the next time Quillhaven starts."));
        navigator()->goHome();
    }
};

QTEST_MAIN(tst_MeetingsHomeComposition)
#include "tst_MeetingsHomeComposition.moc"
