#include "../../../meetings/library/LibraryFixture.h"

#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/questions/MeetingAskSession.h"
#include "ui/meetings/search/MeetingSearchMarks.h"
#include "ui/meetings/search/MeetingSearchModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::test;
using Range = MeetingSearchModel::DateRange;
using Empty = MeetingSearchModel::EmptyState;

Q_DECLARE_METATYPE(qh::MeetingSearchModel::DateRange)

namespace searchtest {

// Answers nothing at once: enough for a question to be taken.
class SilentAsker final : public MeetingAsking {
public:
    QCoro::Task<std::optional<AiServiceFailure>> ask(QByteArray, std::function<void(const MeetingAskEvent &)>, CancellationToken) override
    {
        co_return std::nullopt;
    }
};

} // namespace searchtest

using searchtest::SilentAsker;

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime local(int month, int day, int h = 12, int m = 0, int s = 0)
{
    return QDateTime(QDate(2025, month, day), QTime(h, m, s), berlin);
}

struct SearchFixture : LibraryFixture {
    MeetingsLibrary library{*store, *people, clock};
    MeetingFolderStore folderStore{root() + QStringLiteral("/folders.json"), clock};
    MeetingFolderLibrary folders{folderStore};
    MeetingsNavigator navigator;
    // Monday 31 March 2025, the day after the clocks went forward in Berlin.
    ManualClock dialogClock{local(3, 31, 10)};
    int closed = 0;
    struct Opened {
        QUuid id;
        std::vector<QUuid> chrono;
        std::optional<QString> line;
    };
    std::optional<Opened> opened;
    std::unique_ptr<MeetingSearchModel> model;

    MeetingSearchModel &make(MeetingSearchSeed seed = {}, MeetingSearchModel::Ask ask = std::nullopt)
    {
        MeetingSearchModel::Services services{library, folders, navigator, dialogClock, ask};
        services.zone = berlin;
        services.openMeeting = [this](const QUuid &id, const std::vector<QUuid> &chrono, const std::optional<QString> &line) {
            opened = Opened{id, chrono, line};
        };
        model = std::make_unique<MeetingSearchModel>(services, seed, [this] { ++closed; });
        model->applySeed();
        return *model;
    }
    void load()
    {
        QSignalSpy indexed(&library, &MeetingsLibrary::indexingFinished);
        QCoro::waitFor(library.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(indexed.count() > 0, 10000);
        QCoro::waitFor(folders.load());
    }
    QUuid add(const QString &title, const QDateTime &start, const Json &transcript = {}, const Json &notes = {})
    {
        MeetingRecord record = readyRecord(title);
        record.startedAt = start.toUTC();
        return addMeeting(record, transcript, notes);
    }
    void type(const QString &query)
    {
        model->setQuery(query);
        dialogClock.advance(MeetingSearchModel::kDebounce);
        QTRY_VERIFY(!model->isLookingUp());
    }
    std::vector<QUuid> ids() const
    {
        std::vector<QUuid> out;
        for (const auto &r : model->results())
            out.push_back(r.entry.id);
        return out;
    }
};

} // namespace

class tst_MeetingSearchModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The day at a row's end counts calendar days in the dialog's zone: "now" is Monday 31 March
    // in Berlin, the day after the clocks went forward.
    void dayText_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("text");
        QTest::newRow("today") << local(3, 31, 0, 30) << QStringLiteral("Today, Mar 31");
        QTest::newRow("yesterday, across the change") << local(3, 30, 1, 30) << QStringLiteral("Yesterday, Mar 30");
        QTest::newRow("late on the day before yesterday") << local(3, 29, 23, 59) << QStringLiteral("Sat, Mar 29");
        // 23:30 UTC on the 30th is already the 31st in Berlin.
        QTest::newRow("the zone's day, not UTC's") << QDateTime(QDate(2025, 3, 30), QTime(23, 30), QTimeZone::utc())
                                                    << QStringLiteral("Today, Mar 31");
    }
    void dayText()
    {
        QFETCH(QDateTime, start);
        QFETCH(QString, text);
        SearchFixture f;
        const QUuid id = f.add(QStringLiteral("Standup"), start);
        f.load();
        auto &m = f.make();
        QCOMPARE(m.results().size(), size_t(1));
        QCOMPARE(m.results().front().entry.id, id);
        QCOMPARE(m.dayText(m.results().front()), text);
    }

    void findsTitlesNotesAndTranscripts()
    {
        SearchFixture f;
        const QUuid titled = f.add(QStringLiteral("Forecast planning"), local(3, 30));
        const QUuid spoken = f.add(QStringLiteral("Budget"), local(3, 29, 9, 5),
                                   transcriptJson({{"S0", "we could look at the forecast at some point later this week if there is time for it"},
                                                   {"S1", "forecast forecast"}}));
        const QUuid noted = f.add(QStringLiteral("Weekly sync"), local(3, 28),
                                  {}, notesJson(QStringLiteral("g1"), {{QStringLiteral("Send the Forecast deck"), {}, {}}}));
        f.add(QStringLiteral("Lunch"), local(3, 27), transcriptJson({{"S0", "nothing to see"}}));
        f.load();
        auto &m = f.make();
        QCOMPARE(m.results().size(), size_t(4));
        QCOMPARE(m.heading(), QStringLiteral("Recent notes"));

        f.type(QStringLiteral("  forecast\n"));
        // The list keeps the library's date order; relevance picks each meeting's first match.
        QCOMPARE(f.ids(), (std::vector<QUuid>{titled, spoken, noted}));
        QCOMPARE(m.heading(), QStringLiteral("Notes"));
        const auto results = m.results();
        QVERIFY(!results[0].snippet && !results[0].line);
        QCOMPARE(m.detail(results[0]), QStringLiteral("12:00pm"));
        QCOMPARE(results[1].snippet, QStringLiteral("forecast forecast"));
        QCOMPARE(results[1].line, QStringLiteral("m10000"));
        QVERIFY(results[2].snippet && results[2].snippet->contains(QStringLiteral("Forecast")));
        QVERIFY(!results[2].line);

        // The snippet is marked where the query stands, whatever its case.
        const QString detail = m.detail(results[2]);
        const auto marks = meetingSearchMarks(detail, m.trimmedQuery());
        QCOMPARE(marks.size(), 1);
        QCOMPARE(detail.mid(marks[0].start, marks[0].length), QStringLiteral("Forecast"));
    }

    void marks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("starts");
        QTest::addColumn<QList<int>>("lengths");
        QTest::newRow("two places") << "Banana" << "an" << QList<int>{1, 3} << QList<int>{2, 2};
        QTest::newRow("accent in text") << "Café" << "cafe" << QList<int>{0} << QList<int>{4};
        QTest::newRow("combining accent stays with its letter") << "Cafe\u0301 noir" << "cafe" << QList<int>{0} << QList<int>{5};
        QTest::newRow("no overlap") << "aaa" << "aa" << QList<int>{0} << QList<int>{2};
        QTest::newRow("empty query") << "Banana" << "" << QList<int>{} << QList<int>{};
        QTest::newRow("fallback title") << "Untitled meeting" << "TITLED" << QList<int>{2} << QList<int>{6};
    }
    void marks()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QList<int>, starts);
        QFETCH(QList<int>, lengths);
        const auto ranges = meetingSearchMarks(text, query);
        QCOMPARE(ranges.size(), starts.size());
        for (int i = 0; i < ranges.size(); ++i) {
            QCOMPARE(int(ranges[i].start), starts[i]);
            QCOMPARE(int(ranges[i].length), lengths[i]);
        }
        // The marks carry the highlight's own ink, so marked letters stay legible in the dark
        // look, where the line's light ink would vanish on the light highlight.
        const auto formats = meetingSearchMarkFormats(text, query, Qt::yellow, Qt::black);
        QCOMPARE(formats.size(), ranges.size());
        for (const auto &format : formats) {
            QCOMPARE(format.format.background().color(), QColor(Qt::yellow));
            QCOMPARE(format.format.foreground().color(), QColor(Qt::black));
        }
    }

    void dateRanges_data()
    {
        QTest::addColumn<Range>("range");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<bool>("included");
        QTest::newRow("today from midnight") << Range::Today << local(3, 31, 0, 0, 0) << true;
        QTest::newRow("not yesterday's last second") << Range::Today << local(3, 30, 23, 59, 59) << false;
        // The lower bounds are the start of today less 6 and 29 times 86,400 seconds. Today's
        // midnight is in summer time, so across the clock change they fall at 23:00 the evening
        // before the calendar day: the last hour of 24 March (and of 1 March) is let in.
        QTest::newRow("week from six days' length ago") << Range::Week << local(3, 24, 23, 0, 0) << true;
        QTest::newRow("week, a second earlier") << Range::Week << local(3, 24, 22, 59, 59) << false;
        QTest::newRow("week across the clock change") << Range::Week << local(3, 24, 23, 30) << true;
        QTest::newRow("month from 29 days' length ago") << Range::Month << local(3, 1, 23, 0, 0) << true;
        QTest::newRow("month, a second earlier") << Range::Month << local(3, 1, 22, 59, 59) << false;
        QTest::newRow("no upper bound") << Range::Week << local(4, 2) << true;
        QTest::newRow("any time") << Range::Any << QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()) << true;
    }
    void dateRanges()
    {
        QFETCH(Range, range);
        QFETCH(QDateTime, start);
        QFETCH(bool, included);
        SearchFixture f;
        auto &m = f.make();
        QCOMPARE(m.includes(range, start), included);
    }

    void filtersAndEmptyStates()
    {
        SearchFixture f;
        auto &empty = f.make({QStringLiteral("anything"), std::nullopt});
        empty.setRange(Range::Today);
        QCOMPARE(empty.emptyState(), Empty::NoNotes);

        const QUuid work = f.add(QStringLiteral("Work review"), local(3, 31, 9));
        const QUuid lunch = f.add(QStringLiteral("Lunch"), local(3, 20));
        auto made = f.folderStore.sync([](MeetingFolderStore &s) {
            return s.createFolder(QStringLiteral("Work"), QString(), {FolderIcon::Briefcase, FolderColor::Blue});
        });
        QVERIFY(made);
        const QUuid folder = made->id;
        QVERIFY(f.folderStore.sync([&](MeetingFolderStore &s) { return s.setMeeting(work, folder, true); }));
        f.load();

        auto &m = f.make({QString(), folder});
        QCOMPARE(f.ids(), std::vector<QUuid>{work});
        QCOMPARE(m.folderPillTitle(), QStringLiteral("Folder: Work"));
        // The pill and the menu draw the folder's own icon.
        QCOMPARE(m.chosenFolderAppearance(), std::optional(FolderAppearance{FolderIcon::Briefcase, FolderColor::Blue}));
        QCOMPARE(m.folderChoices().front().appearance, (FolderAppearance{FolderIcon::Briefcase, FolderColor::Blue}));
        f.type(QStringLiteral("review"));
        QCOMPARE(m.heading(), QStringLiteral("Notes in Work"));

        f.type(QStringLiteral("lunch"));
        QVERIFY(m.results().empty());
        QCOMPARE(m.emptyState(), Empty::FilteredOut);
        QCOMPARE(m.filteredOutMessage(), QStringLiteral("None are in this folder."));
        m.setRange(Range::Today);
        QCOMPARE(m.datePillTitle(), QStringLiteral("Today"));
        QCOMPARE(m.filteredOutMessage(), QStringLiteral("None from these dates are in this folder."));
        m.clearFilters();
        QCOMPARE(f.ids(), std::vector<QUuid>{lunch});
        QCOMPARE(m.datePillTitle(), QStringLiteral("Date"));

        // A folder that went: nothing passes it, the texts fall back, and the words still find.
        m.setFolderID(QUuid::createUuid());
        QCOMPARE(m.heading(), QStringLiteral("Notes"));
        QCOMPARE(m.folderPillTitle(), QStringLiteral("Folder"));
        QVERIFY(!m.chosenFolderAppearance());
        QCOMPARE(m.emptyState(), Empty::FilteredOut);

        m.clearFilters();
        f.type(QStringLiteral("zebra"));
        QCOMPARE(m.emptyState(), Empty::NoMatch);
        // An empty query with a filter that leaves nothing.
        f.type(QStringLiteral(" \n "));
        m.setRange(Range::Today);
        m.setFolderID(folder);
        QCOMPARE(m.heading(), QStringLiteral("Recent notes"));
        QCOMPARE(f.ids(), std::vector<QUuid>{work});
        m.setRange(Range::Any);
        m.setFolderID(QUuid::createUuid());
        QCOMPARE(m.emptyState(), Empty::FilteredOut);
        QCOMPARE(m.filteredOutMessage(), QStringLiteral("None are in this folder."));
    }

    void debouncesTheLookUp()
    {
        SearchFixture f;
        f.add(QStringLiteral("Standup"), local(3, 30), transcriptJson({{"S0", "the forecast slipped"}, {"S1", "ok"}}));
        f.add(QStringLiteral("Retro"), local(3, 29));
        f.load();
        auto &m = f.make();
        m.setSelected(1);
        m.setQuery(QStringLiteral("forec"));
        QVERIFY(m.isLookingUp());
        QCOMPARE(m.emptyState(), Empty::LookingUp);
        f.dialogClock.advance(100ms);
        m.setQuery(QStringLiteral("forecast"));
        f.dialogClock.advance(100ms);
        QTest::qWait(30);
        QVERIFY(f.library.searchMatches().isEmpty());
        QVERIFY(m.isLookingUp());
        QCOMPARE(m.selected(), 1);
        f.dialogClock.advance(50ms);
        QTRY_VERIFY(!m.isLookingUp());
        QCOMPARE(f.library.searchMatches().size(), 1);
        QCOMPARE(m.results().size(), size_t(1));
        QCOMPARE(m.selected(), 0);

        // Spaces only: no wait, no lookup pending, and the recent list.
        m.setQuery(QStringLiteral("   "));
        QVERIFY(!m.isLookingUp());
        QTRY_VERIFY(f.library.searchMatches().isEmpty());
        QCOMPARE(m.results().size(), size_t(2));
    }

    void opensAtTheLineAndMovesTheSelection()
    {
        SearchFixture f;
        for (int i = 0; i < 5; ++i)
            f.add(QStringLiteral("Call %1").arg(i), local(3, 30 - i), transcriptJson({{"S0", "hello"}, {"S1", "alpha bravo"}}));
        f.load();
        auto &m = f.make();
        f.type(QStringLiteral("alpha"));
        const auto ids = f.ids();
        QCOMPARE(ids.size(), size_t(5));

        for (int i = 0; i < 7; ++i)
            m.moveSelection(+1);
        QCOMPARE(m.selected(), 4);
        for (int i = 0; i < 9; ++i)
            m.moveSelection(-1);
        QCOMPARE(m.selected(), 0);

        m.setSelected(2);
        QVERIFY(m.submit());
        QCOMPARE(f.closed, 1);
        QVERIFY(f.opened);
        QCOMPARE(f.opened->id, ids[2]);
        QCOMPARE(f.opened->chrono, ids);
        QCOMPARE(f.opened->line, QStringLiteral("m10000"));

        // After the list shrank below the selection, Return does nothing.
        f.type(QStringLiteral("nothing like it"));
        m.setSelected(3);
        QVERIFY(!m.submit());
        m.setSelected(0);
        m.moveSelection(+1);
        QCOMPARE(m.selected(), 0);
        QCOMPARE(f.closed, 1);
    }

    void handsTheWordsToQuestions()
    {
        SearchFixture f;
        SilentAsker asker;
        // The session reaches its question client only while the service can be reached.
        bool reachable = true;
        MeetingAskSession::Dependencies d;
        d.asker = [&]() -> MeetingAsking * { return reachable ? &asker : nullptr; };
        d.permitsRequest = [] { return true; };
        d.now = [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()); };
        d.safetyIdentifier = [] { return QStringLiteral("s"); };
        d.languageHints = [] { return QStringList{}; };
        MeetingAskSession session(MeetingAskSession::Scope::Library, std::nullopt, d,
                                  [](QString, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext)
                                      -> QCoro::Task<std::optional<MeetingAskSources>> { co_return MeetingAskSources{}; });
        auto &m = f.make({QStringLiteral("  budget cuts \n"), std::nullopt}, std::ref(session));
        QVERIFY(m.offersAsk());
        reachable = false;
        QVERIFY(!m.offersAsk());
        reachable = true;

        f.navigator.open(MeetingsNavigator::Route::folder(QUuid::createUuid()));
        m.askAboutQuery();
        QCOMPARE(f.closed, 1);
        QVERIFY(!session.turns().empty());
        QCOMPARE(session.turns().front().question, QStringLiteral("budget cuts"));
        QCOMPARE(f.navigator.current(), MeetingsNavigator::Route::ask());

        m.setQuery(QStringLiteral(" "));
        QVERIFY(!m.offersAsk());
    }
};

QTEST_GUILESS_MAIN(tst_MeetingSearchModel)
#include "tst_MeetingSearchModel.moc"
