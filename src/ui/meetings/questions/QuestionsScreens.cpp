#include "ui/meetings/questions/QuestionsScreens.h"

#include "core/AppDefaults.h"
#include "core/EventWait.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingChatStore.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/design/controls/QHChip.h"
#include "ui/meetings/questions/AskAnythingBar.h"
#include "ui/meetings/questions/AskComposer.h"
#include "ui/meetings/questions/AskPageView.h"
#include "ui/meetings/questions/ChatHistoryRail.h"

#include <QLineEdit>
#include "ui/screens/ScreenBackdrop.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace qh {

namespace {

// The page beside the sidebar of 1350 and 1200 wide windows.
constexpr QSize kWide(1110, 850);
constexpr QSize kNarrow(960, 720);

const QUuid kPlanning("{3f0c1d52-7a41-4c1e-9b0a-5d2f6c7e8a01}");
const QUuid kStandup("{3f0c1d52-7a41-4c1e-9b0a-5d2f6c7e8a02}");

struct Fixture {
    QTemporaryDir dir;
    ManualClock storeClock{ScreenContext::fixedNow()};
    MeetingChatStore chats{dir.filePath(QStringLiteral("Chats")), storeClock};
    ScreenAskSession ask{&chats};
    MeetingAskSession *session = &ask.session();
    ScreenPasteboard clipboard;

    Fixture()
    {
        const QDateTime now = ScreenContext::fixedNow();
        const std::pair<const char *, qint64> stored[] = {{"What did we decide about pricing?", 3600},
                                                         {"Recap my week", 3600 * 20},
                                                         {"Who owns the launch checklist?", 86400 * 3},
                                                         {"Open questions from design reviews", 86400 * 9},
                                                         {"Hiring plan for Q2", 86400 * 40}};
        for (const auto &[question, age] : stored) {
            MeetingChat chat;
            chat.id = QUuid::createUuid();
            chat.createdAt = chat.updatedAt = now.addSecs(-age);
            MeetingAskTurn turn;
            turn.askedAt = chat.createdAt;
            turn.question = QString::fromUtf8(question);
            turn.segments = {{QStringLiteral("An answer."), {}}};
            turn.state = {MeetingAskTurn::State::Kind::Done, {}};
            chat.turns = {turn};
            (void)chats.sync([&](MeetingChatStore &s) { return s.restore(chat); });
        }
        auto loading = session->loadChats();
        processEventsUntil([this] { return session->hasLoadedChats(); }, 3000);
    }
};

std::vector<MeetingStore::IndexEntry> entries()
{
    MeetingStore::IndexEntry planning;
    planning.id = kPlanning;
    planning.startedAt = ScreenContext::fixedNow().addDays(-1);
    planning.title = QStringLiteral("Pricing review");
    MeetingStore::IndexEntry standup;
    standup.id = kStandup;
    standup.startedAt = ScreenContext::fixedNow().addDays(-2);
    standup.title = QStringLiteral("Team standup");
    return {planning, standup};
}

MeetingAskTurn answeredTurn()
{
    MeetingAskTurn turn;
    turn.askedAt = ScreenContext::fixedNow();
    turn.question = QStringLiteral("What did we decide about pricing this week?");
    const MeetingAskRequestBody::LineRef a{kPlanning, QStringLiteral("u12")}, b{kPlanning, QStringLiteral("u31")},
        c{kStandup, QStringLiteral("u4")};
    turn.segments = {{QStringLiteral("The team settled on **two plans** instead of three, and {{S1}} will write the new pricing page."),
                      {a, b}},
                     {QStringLiteral(" The annual discount stays at 20%."), {c}},
                     {QStringLiteral("\n- Launch moves to *April 14*\n- The free tier keeps its limits"), {b}}};
    turn.state = {MeetingAskTurn::State::Kind::Done, {}};
    turn.speakers.insert(QStringLiteral("S1"), {kPlanning, QStringLiteral("spk_1")});
    turn.names.insert(QStringLiteral("S1"), QStringLiteral("Maria"));
    turn.cited.insert(MeetingAskTurn::citedKey(a), {QStringLiteral("spk_1"), 312, QStringLiteral("Let's just do two plans.")});
    turn.cited.insert(MeetingAskTurn::citedKey(b), {QStringLiteral("spk_2"), 1490, QStringLiteral("April 14 works for us.")});
    turn.cited.insert(MeetingAskTurn::citedKey(c), {QStringLiteral("spk_1"), 95, QStringLiteral("Twenty percent stays.")});
    turn.coverage = MeetingAskCoverage{9, 4, 400, 260, 0};
    return turn;
}

enum class Composer { plain, slashMenu, picker, longNote, chip, chipMarked };

QWidget *page(ScreenContext &context, std::vector<MeetingAskTurn> turns, Composer composer = Composer::plain)
{
    auto fixture = std::make_shared<Fixture>();
    if (!turns.empty())
        fixture->session->mergeTurns(turns);
    AskPageServices services;
    services.clock = &context.clock();
    services.zone = QTimeZone::utc();
    services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    auto *view = new AskPageView(*fixture->session, std::nullopt, services, fixture->clipboard);
    view->setEntries(entries());
    QObject::connect(view, &QObject::destroyed, [fixture] {});
    switch (composer) {
    case Composer::plain:
        break;
    case Composer::slashMenu:
        context.afterShown([view] {
            view->composer()->field()->setFocused(true);
            view->composer()->setText(QStringLiteral("/"));
        });
        break;
    case Composer::picker:
        context.afterShown([view] {
            // After the page's first load, which gives the field the focus when it is done.
            processEventsFor(400);
            view->composer()->setText(QStringLiteral("compare with last week"));
            view->composer()->setPickerOpen(true);
            view->composer()->searchField()->setText(QStringLiteral("week"));
        });
        break;
    case Composer::chip:
    case Composer::chipMarked:
        context.afterShown([view, composer] {
            view->composer()->field()->setFocused(true);
            view->composer()->setSkill(MeetingAskSkill::libraryBuiltIns().at(2));
            if (composer == Composer::chip) {
                view->composer()->setText(QStringLiteral("about pricing"));
                return;
            }
            // Delete in the empty field marks the chip for removal.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QCoreApplication::sendEvent(view->composer()->field()->editor(), &press);
        });
        break;
    case Composer::longNote:
        context.afterShown([view] {
            view->composer()->setSkill(MeetingAskSkill::libraryBuiltIns().front());
            view->composer()->setText(QString(1001, QLatin1Char('a')));
        });
        break;
    }
    return view;
}

// The meetings home's question bar over its page, with the library's session and skills.
struct BarFixture {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("settings.conf")), QStringLiteral("Screens")};
    MeetingPreferences preferences{defaults};
    MeetingsNavigator navigator;
    MeetingSkillCatalog skills{dir.filePath(QStringLiteral("MeetingSkills.json")), MeetingAskSkill::builtIns};
    ScreenAskSession ask;
};

enum class Bar { closed, open, draft, twoLines, skills, off };

QWidget *barScreen(ScreenContext &context, Bar look)
{
    auto fixture = std::make_shared<BarFixture>();
    fixture->preferences.setNotesWithAI(look != Bar::off);
    auto *page = new ScreenBackdrop;
    page->hold(fixture);
    new QHOverlayHost(page, context.clock());
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto *bar = new AskAnythingBar(fixture->navigator, fixture->preferences, std::ref(fixture->ask.session()), fixture->skills,
                                   look != Bar::closed && look != Bar::off, page, context.clock());
    if (look == Bar::draft)
        bar->setText(QStringLiteral("What did we promise the customer?"));
    if (look == Bar::twoLines)
        bar->setText(QStringLiteral("What did we promise the customer?\nAnd who follows it up?"));
    column->addWidget(bar);
    // On the meetings home the window's focus starts elsewhere, so a closed bar stays closed: here
    // the backdrop takes it, not the bar's field.
    if (look == Bar::closed || look == Bar::off) {
        page->setFocusPolicy(Qt::StrongFocus);
        page->setFocus();
    }
    if (look == Bar::skills)
        context.afterShown([bar] { bar->skillsPill()->click(); });
    return page;
}

// The rail's rows in their states, as the rail stacks them: the open chat, one still being
// answered, one whose answer came while another was open, and an untitled one.
QWidget *railRows(ScreenContext &context)
{
    auto *page = new ScreenBackdrop;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(2);
    struct Row {
        const char *title;
        ChatHistoryRow::State state;
    };
    const Row rows[] = {
        {"What did we decide about pricing?", {true, false, false, false, false}},
        {"Recap my week", {false, true, false, false, false}},
        {"Who owns the launch checklist?", {false, false, true, false, false}},
        {"", {false, false, false, false, false}},
    };
    quint32 n = 0;
    for (const Row &r : rows) {
        const MeetingChatSummary chat{QUuid(++n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x51), QString::fromUtf8(r.title),
                                      ScreenContext::fixedNow(), std::nullopt, std::nullopt};
        auto *row = new ChatHistoryRow(chat, context.clock(), page);
        row->setState(r.state);
        column->addWidget(row);
    }
    column->addStretch(1);
    return page;
}

} // namespace

void registerQuestionsScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("questions-rail-rows"), QSize(256, 200), railRows);
    const QSize bar(760, 240);
    catalogue.add(QStringLiteral("meetings-ask-bar-closed"), bar, [](ScreenContext &c) { return barScreen(c, Bar::closed); });
    catalogue.add(QStringLiteral("meetings-ask-bar-open"), bar, [](ScreenContext &c) { return barScreen(c, Bar::open); });
    catalogue.add(QStringLiteral("meetings-ask-bar-draft"), bar, [](ScreenContext &c) { return barScreen(c, Bar::draft); });
    catalogue.add(QStringLiteral("meetings-ask-bar-two-lines"), bar, [](ScreenContext &c) { return barScreen(c, Bar::twoLines); });
    catalogue.add(QStringLiteral("meetings-ask-bar-skills"), QSize(760, 560), [](ScreenContext &c) { return barScreen(c, Bar::skills); });
    catalogue.add(QStringLiteral("meetings-ask-bar-off"), bar, [](ScreenContext &c) { return barScreen(c, Bar::off); });
    for (const auto &[suffix, size] : {std::pair{QString(), kWide}, std::pair{QStringLiteral("-narrow"), kNarrow}}) {
        catalogue.add(QStringLiteral("questions-page-empty") + suffix, size, [](ScreenContext &c) { return page(c, {}); });
        catalogue.add(QStringLiteral("questions-page-coverage") + suffix, size, [](ScreenContext &c) {
            MeetingAskTurn streaming;
            streaming.askedAt = ScreenContext::fixedNow();
            streaming.question = QStringLiteral("And who is writing the announcement?");
            streaming.segments = {{QStringLiteral("Maria offered to draft it after the pricing page is done, with a first version by"), {}}};
            streaming.state = {MeetingAskTurn::State::Kind::Answering, {}};
            return page(c, {answeredTurn(), streaming});
        });
        catalogue.add(QStringLiteral("questions-page-error") + suffix, size, [](ScreenContext &c) {
            MeetingAskTurn stopped = answeredTurn();
            stopped.state = {MeetingAskTurn::State::Kind::Incomplete, {}};
            stopped.stoppedByUser = true;
            stopped.coverage.reset();
            MeetingAskTurn failed;
            failed.askedAt = ScreenContext::fixedNow();
            failed.question = QStringLiteral("Summarise every meeting since January");
            failed.state = MeetingAskTurn::State::failed(QStringLiteral("network"));
            return page(c, {stopped, failed});
        });
        catalogue.add(QStringLiteral("questions-page-slash-menu") + suffix, size,
                      [](ScreenContext &c) { return page(c, {}, Composer::slashMenu); });
        catalogue.add(QStringLiteral("questions-page-skills-picker") + suffix, size,
                      [](ScreenContext &c) { return page(c, {}, Composer::picker); });
        catalogue.add(QStringLiteral("questions-page-skill-chip") + suffix, size,
                      [](ScreenContext &c) { return page(c, {}, Composer::chip); });
        catalogue.add(QStringLiteral("questions-page-skill-chip-marked") + suffix, size,
                      [](ScreenContext &c) { return page(c, {}, Composer::chipMarked); });
        catalogue.add(QStringLiteral("questions-page-long-note") + suffix, size,
                      [](ScreenContext &c) { return page(c, {}, Composer::longNote); });
    }
}

} // namespace qh
