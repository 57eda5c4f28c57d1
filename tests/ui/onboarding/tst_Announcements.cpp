/*
 * Checks when the application may announce something: the centre's stored log and its due rules,
 * version comparison, the news catalogue, the choice made at launch, and milestones. Tests that
 * need a log build a Fixture, whose temporary settings file outlives the centre and whose clock
 * moves only through advance(), so limits are tested to the second without waiting. Such a test
 * often records an event, moves the clock to just before a limit and then onto it, and asks again.
 * The log is the shared state: MainWindowAnnouncements works on it through the centre, so one
 * pick() can change what the next one finds.
 */
#include "core/AppDefaults.h"
#include "core/StoredJson.h"
#include "ui/onboarding/announcements/AnnouncementCenter.h"
#include "ui/onboarding/announcements/MainWindowAnnouncements.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

#include <algorithm>

using namespace qh;

Q_DECLARE_METATYPE(std::optional<qh::dictation::DictationMilestone>)

namespace {

const QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC);

// A settings file and a clock the test moves.
struct Fixture {
    // Members are destroyed in reverse order, so the centre goes before the settings it was built
    // on, and those before the directory that holds their file.
    QTemporaryDir dir;
    std::unique_ptr<AppDefaults> defaults = std::make_unique<AppDefaults>(dir.filePath(QStringLiteral("a.conf")),
                                                                          QStringLiteral("Test"));
    QDateTime now = start;
    std::unique_ptr<AnnouncementCenter> center;

    // Builds a new centre over the same settings, as a restart would, and destroys the previous
    // one, so references from an earlier call dangle. The clock function holds this, so the
    // fixture must stay in place while its centre lives.
    AnnouncementCenter &make()
    {
        center = std::make_unique<AnnouncementCenter>(*defaults, [this] { return now; });
        return *center;
    }
    void advance(double seconds) { now = now.addMSecs(qint64(seconds * 1000)); }
};

QStringList ids(const QList<WhatsNewEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out.append(e.id);
    return out;
}

} // namespace

class tst_Announcements : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedBytes();
    void unreadableStoredLog_data();
    void unreadableStoredLog();
    void equalCommitWritesNothing();
    void dueRules();
    void armedLifetime();
    void versions_data();
    void versions();
    void catalogueFilters();
    void catalogueNamesOnlyWhatThisDesktopHas();
    void launchAnnouncement();
    void welcomeBack();
    void onboardingCompletedHidesOldNews();
    void milestones();
};

void tst_Announcements::storedBytes()
{
    Fixture f;
    auto &center = f.make();
    center.recordShown(QStringLiteral("welcomeBack"), AnnouncementRule::welcomeBack());
    f.advance(0.5);
    center.recordShown(QStringLiteral("card.milestone"), AnnouncementRule::milestone());
    center.recordDismissed(QStringLiteral("welcomeBack"));
    center.noteVersionSeen(QStringLiteral("0.31.0"));
    // Seeding stores the highest level already reached: 3,000 words give 1,000 and a two-day
    // streak gives 0.
    center.seedMilestones(3'000, 2);

    // 2026-03-14 10:00 UTC is 795,175,200 s after 2001-01-01.
    const QByteArray expected =
        R"({"records":{"card.milestone":{"shownCount":1,"lastShownAt":795175200.5,"dismissedCount":0},)"
        R"("welcomeBack":{"shownCount":1,"lastShownAt":795175200,"dismissedCount":1}},)"
        R"("lastFeatureCardAt":795175200.5,"lastSeenVersion":"0.31.0","celebratedWords":1000,)"
        R"("celebratedStreakDays":0,"milestonesSeeded":true})";
    // Compares exact bytes, which fixes the field order, the records sorted by identifier rather
    // than by time, whole seconds without a fraction, and the absence of unset fields such as the
    // arming date.
    QCOMPARE(f.defaults->dataValue(AnnouncementCenter::storageKey), expected);

    // Read back by a new centre, the log is the same.
    const AnnouncementLog before = center.log();
    // make() destroys the centre that the reference names, so the log was copied beforehand.
    QCOMPARE(f.make().log(), before);
}

void tst_Announcements::unreadableStoredLog_data()
{
    // Each row spoils one thing in the stored text: its syntax, a required field, or the type of a
    // value.
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("not json") << QByteArray("{records");
    QTest::newRow("celebratedWords missing")
        << QByteArray(R"({"records":{},"celebratedStreakDays":0,"milestonesSeeded":false})");
    QTest::newRow("record without dismissedCount")
        << QByteArray(R"({"records":{"x":{"shownCount":1}},"celebratedWords":0,"celebratedStreakDays":0,"milestonesSeeded":false})");
    QTest::newRow("count as text")
        << QByteArray(R"({"records":{"x":{"shownCount":"1","dismissedCount":0}},"celebratedWords":0,"celebratedStreakDays":0,"milestonesSeeded":false})");
    QTest::newRow("date as text")
        << QByteArray(R"({"records":{},"lastFeatureCardAt":"yesterday","celebratedWords":0,"celebratedStreakDays":0,"milestonesSeeded":false})");
}

void tst_Announcements::unreadableStoredLog()
{
    QFETCH(QByteArray, stored);
    Fixture f;
    f.defaults->setValue(AnnouncementCenter::storageKey, stored);
    auto &center = f.make();
    QCOMPARE(center.log(), AnnouncementLog());
    QCOMPARE(f.defaults->dataValue(AnnouncementCenter::storageKey), stored); // left until the next commit
    center.recordActed(QStringLiteral("x"));
    QVERIFY(AnnouncementLog::decode(f.defaults->dataValue(AnnouncementCenter::storageKey)).has_value());
}

void tst_Announcements::equalCommitWritesNothing()
{
    Fixture f;
    // The extra key marks the stored bytes: decoding accepts it, and finding it again after the
    // two calls below shows that they did not replace the text with a fresh encoding.
    f.defaults->setValue(AnnouncementCenter::storageKey,
                         QByteArray(R"({"records":{},"lastSeenVersion":"1.2","unknown":5,"celebratedWords":0,)"
                                    R"("celebratedStreakDays":0,"milestonesSeeded":false})"));
    auto &center = f.make();
    QSignalSpy spy(&center, &AnnouncementCenter::logChanged);
    center.noteVersionSeen(QStringLiteral("1.2"));
    center.commit(center.log());
    QCOMPARE(spy.count(), 0);
    QVERIFY(f.defaults->dataValue(AnnouncementCenter::storageKey).contains("unknown"));
    center.noteVersionSeen(QStringLiteral("1.2.0")); // exact text, not the version rule
    QCOMPARE(spy.count(), 1);
    QCOMPARE(center.log().lastSeenVersion, QStringLiteral("1.2.0"));
}

void tst_Announcements::dueRules()
{
    Fixture f;
    auto &center = f.make();
    // No limit on shows, 86,400 s between them, no lifetime after arming, and two dismissals at
    // most.
    const AnnouncementRule daily{AnnouncementRule::unlimited, 86'400, std::nullopt, 2, false};
    const QString id = QStringLiteral("x");
    QVERIFY(center.isDue(id, daily));
    QVERIFY(!center.hasBeenSeen(id));

    center.recordShown(id, daily);
    QVERIFY(center.hasBeenSeen(id));
    // One second short of the day; the next second reaches it, and the limit itself counts as due.
    f.advance(86'399);
    QVERIFY(!center.isDue(id, daily));
    f.advance(1);
    QVERIFY(center.isDue(id, daily));

    center.recordDismissed(id);
    QVERIFY(center.isDue(id, daily));
    center.recordDismissed(id);
    QVERIFY(!center.isDue(id, daily));

    // A feature card at 10:00 holds every other feature card until 13:00, nothing else.
    Fixture g;
    auto &cards = g.make();
    cards.recordShown(QStringLiteral("card.a"), AnnouncementRule::featureCardOnce());
    g.advance(10'799);
    QVERIFY(!cards.isDue(QStringLiteral("card.b"), AnnouncementRule::featureCardOnce()));
    QVERIFY(cards.isDue(QStringLiteral("badge.help"), AnnouncementRule::badgeOnce()));
    g.advance(1);
    QVERIFY(cards.isDue(QStringLiteral("card.b"), AnnouncementRule::featureCardOnce()));
    QVERIFY(!cards.isDue(QStringLiteral("card.a"), AnnouncementRule::featureCardOnce())); // shown once

    // An action ends an announcement for good; hasBeenSeen counts it.
    cards.recordActed(QStringLiteral("card.c"));
    QVERIFY(cards.hasBeenSeen(QStringLiteral("card.c")));
    // Never shown or dismissed, so only the recorded action can be what stops it.
    QVERIFY(!cards.isDue(QStringLiteral("card.c"), AnnouncementRule{}));
}

void tst_Announcements::armedLifetime()
{
    Fixture f;
    auto &center = f.make();
    // One show, no spacing, and 3,600 s of life counted from arm().
    const AnnouncementRule armed{1, 0, 3'600, std::nullopt, false};
    const QString id = QStringLiteral("armed");
    // A rule with a lifetime is not due before it is armed, even if never shown.
    QVERIFY(!center.isDue(id, armed));
    center.recordShown(id, armed);
    center.recordActed(id);
    center.arm(id); // clears the show count and the action
    QVERIFY(center.isDue(id, armed));
    // The last second still counts: due at 3,600 s, no longer at 3,601 s.
    f.advance(3'600);
    QVERIFY(center.isDue(id, armed));
    f.advance(1);
    QVERIFY(!center.isDue(id, armed));

    center.arm(id);
    center.recordShown(id, armed);
    // Showing uses up the arming, so another show needs another arm().
    QVERIFY(!center.log().records.value(id).armedAt);
    QVERIFY(!center.isDue(id, armed));
}

void tst_Announcements::versions_data()
{
    // The newer column says whether a is strictly newer than b. Versions compare piece by piece as
    // numbers, a missing piece counting as 0, so 1.2 beats 1.1.9 at the second piece and 1.2.0
    // equals 1.2.
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("newer");
    QTest::newRow("minor") << "1.2" << "1.1.9" << true;
    QTest::newRow("trailing zero") << "1.2.0" << "1.2" << false;
    QTest::newRow("trailing zero reversed") << "1.2" << "1.2.0" << false;
    QTest::newRow("patch") << "0.31.0" << "0.30.9" << true;
    QTest::newRow("letters count as zero") << "1.x" << "1.0" << false;
    // Reads as 1.2. Had the empty piece counted as 0, it would be 1.0.2, older than 1.1.
    QTest::newRow("empty pieces dropped") << "1..2." << "1.1" << true;
    QTest::newRow("zero is oldest") << "0" << "0.0.1" << false;
    QTest::newRow("equal") << "0.31" << "0.31.0" << false;
    // A piece is a whole decimal number with at most a sign in front; one with a space in it is
    // not a number, so it counts as 0 rather than as the digits inside it.
    QTest::newRow("signed piece") << "1.+2" << "1.1" << true;
    QTest::newRow("negative piece") << "1.-1" << "1" << false;
    QTest::newRow("space before digits") << "1. 2" << "1.1" << false;
    QTest::newRow("space after digits") << "1.2 " << "1.1" << false;
    QTest::newRow("tab before digits") << "2.\t5" << "2.1" << false;
}

void tst_Announcements::versions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, newer);
    QCOMPARE(AnnouncementCenter::isVersion(a, b), newer);
}

void tst_Announcements::catalogueFilters()
{
    // The range leaves out its lower version and takes in its upper one, newest first.
    QCOMPARE(ids(WhatsNewEntry::entries(QStringLiteral("0.29.0"), QStringLiteral("0.31.0"))),
             QStringList({QStringLiteral("0.31.0-detection"), QStringLiteral("0.30.0-chats")}));
    // 0 lies below every entry's version, so this is the whole catalogue; its size is written out
    // here and below, and an added entry has to change it.
    QCOMPARE(WhatsNewEntry::entries(QStringLiteral("0"), QStringLiteral("0.31.0")).size(), 11);
    QVERIFY(WhatsNewEntry::entries(QStringLiteral("0.31.0"), QStringLiteral("0.31.0")).isEmpty());
    const auto upTo = ids(WhatsNewEntry::entriesUpTo(QStringLiteral("0.25.5")));
    QCOMPARE(upTo.first(), QStringLiteral("0.25.0-scratchpad"));
    QCOMPARE(upTo.last(), QStringLiteral("0.17.0-meetings"));
    QCOMPARE(upTo.size(), 6);
    QCOMPARE(WhatsNewEntry::entriesUpTo(QStringLiteral("1.0")).size(), 11);
    QCOMPARE(WhatsNewEntry::catalog(), WhatsNewEntry::catalog());
}

// The catalogue speaks of this application on Linux: no menu bar, no Command key, no other
// system's settings; the window's own View and Help menus it names, as they are there.
void tst_Announcements::catalogueNamesOnlyWhatThisDesktopHas()
{
    const QStringList foreign{QStringLiteral("menu bar"), QStringLiteral("⌘"), QStringLiteral("Spotlight"),
                              QStringLiteral("Siri"), QStringLiteral("System Settings"), QStringLiteral("macOS")};
    for (const WhatsNewEntry &entry : WhatsNewEntry::catalog()) {
        const QStringList texts = QStringList{entry.title, entry.message, entry.actionTitle} + entry.points;
        for (const QString &text : texts)
            for (const QString &word : foreign)
                QVERIFY2(!text.contains(word, Qt::CaseInsensitive), qPrintable(entry.id + QStringLiteral(": ") + text));
    }
    const QList<WhatsNewEntry> catalog = WhatsNewEntry::catalog();
    const auto anywhere = std::find_if(catalog.cbegin(), catalog.cend(),
                                       [](const WhatsNewEntry &entry) { return entry.id == QStringLiteral("0.23.0-anywhere"); });
    QVERIFY(anywhere != catalog.cend());
    // value(2) gives an empty string if there is no third point, so the comparison fails instead
    // of the index asserting.
    QCOMPARE(anywhere->points.value(2),
             QStringLiteral("View and Help menus, Ctrl+/ for every shortcut, and the arrow keys in your lists."));
}

void tst_Announcements::launchAnnouncement()
{
    struct Case {
        const char *name;
        qint64 words;
        double onboardingAge;
        bool expectWhatsNew;
    };
    // Enough words and a full day since onboarding are both needed: 499 words are too few and 600
    // enough, 86,399 s too short and 86,400 s enough.
    const Case cases[] = {
        {"600 words, onboarding two days ago", 600, 2 * 86'400, true},
        {"499 words", 499, 2 * 86'400, false},
        {"onboarding 86,399 s ago", 600, 86'399, false},
        {"onboarding 86,400 s ago", 600, 86'400, true},
    };
    for (const Case &c : cases) {
        Fixture f;
        auto &center = f.make();
        center.noteVersionSeen(QStringLiteral("0.29.0"));
        // The last dictation is the present moment, so no absence can bring up the welcome
        // instead.
        MainWindowAnnouncements::Context context{QStringLiteral("0.31.0"), c.words, start.addMSecs(qint64(-c.onboardingAge * 1000)), start};
        MainWindowAnnouncements announcements(center, [&] { return context; });
        const auto picked = announcements.pick();
        // pick() stores the running version whether or not it picks something, so it cannot be
        // called just to look.
        QCOMPARE(center.log().lastSeenVersion, QStringLiteral("0.31.0"));
        if (!c.expectWhatsNew) {
            QVERIFY2(!picked, c.name);
            QVERIFY2(!announcements.pick(), c.name); // the version was noted: nothing new later
            continue;
        }
        QVERIFY2(picked && picked->kind == MainWindowAnnouncement::Kind::WhatsNew, c.name);
        QCOMPARE(ids(picked->entries), QStringList({QStringLiteral("0.31.0-detection"), QStringLiteral("0.30.0-chats")}));
        // A pick of several entries goes by the identifier of its first, the newest.
        QCOMPARE(picked->recordID(), QStringLiteral("whatsNew.0.31.0-detection"));
        announcements.markShown(*picked);
        const AnnouncementLog after = center.log();
        // markShown() counts a show for the other entry too, not just the one that names the pick.
        QCOMPARE(after.records.value(QStringLiteral("whatsNew.0.30.0-chats")).shownCount, 1);
        QVERIFY(!announcements.pick());
        QCOMPARE(center.log(), after);
    }

    // A downgrade: no candidates, and the stored version goes back to the running one.
    Fixture f;
    auto &center = f.make();
    center.noteVersionSeen(QStringLiteral("0.40.0"));
    // Enough words and ten days since onboarding, so the higher stored version is what leaves
    // nothing to pick.
    MainWindowAnnouncements announcements(center, [] {
        return MainWindowAnnouncements::Context{QStringLiteral("0.31.0"), 10'000, start.addDays(-10), start};
    });
    QVERIFY(!announcements.pick());
    QCOMPARE(center.log().lastSeenVersion, QStringLiteral("0.31.0"));
}

void tst_Announcements::welcomeBack()
{
    Fixture f;
    auto &center = f.make();
    center.noteVersionSeen(QStringLiteral("0.31.0"));
    // 40 days since onboarding and 31 since the last dictation are both over thirty, which makes
    // an absence. Ten words are too few for news, and the stored version is already the running
    // one.
    MainWindowAnnouncements::Context context{QStringLiteral("0.31.0"), 10, start.addDays(-40), start.addDays(-31)};
    auto announcements = std::make_unique<MainWindowAnnouncements>(center, [&] { return context; });
    auto picked = announcements->pick();
    QVERIFY(picked);
    QCOMPARE(picked->kind, MainWindowAnnouncement::Kind::WelcomeBack);
    QVERIFY(picked->entries.isEmpty()); // nothing fresh, still welcomed
    QCOMPARE(picked->recordID(), QStringLiteral("welcomeBack"));
    announcements->markShown(*picked);
    center.recordDismissed(picked->recordID());

    // A new launch 29 days later: not again; 30 days later: again, with at most three entries.
    f.advance(29 * 86'400.0);
    // The dates move with the clock so the absence still holds; what stops the welcome now is that
    // it was shown only 29 days ago. The context is captured by reference, so the next pick()
    // reads these values.
    context.lastDictationDay = f.now.addDays(-31);
    context.onboardingCompletedAt = f.now.addDays(-100);
    context.currentVersion = QStringLiteral("0.31.0");
    center.noteVersionSeen(QStringLiteral("0.20.0"));
    announcements = std::make_unique<MainWindowAnnouncements>(center, [&] { return context; });
    picked = announcements->pick();
    QVERIFY(!picked || picked->kind == MainWindowAnnouncement::Kind::WhatsNew);
    // The pick before moved the stored version on, so it is set back to leave entries to show.
    center.noteVersionSeen(QStringLiteral("0.20.0"));
    f.advance(86'400);
    announcements = std::make_unique<MainWindowAnnouncements>(center, [&] { return context; });
    picked = announcements->pick();
    QVERIFY(picked);
    QCOMPARE(picked->kind, MainWindowAnnouncement::Kind::WelcomeBack);
    // Cut to three: the catalogue has 11 entries and 6 of them go up to 0.25.5, so at least five
    // are newer than 0.20.0.
    QCOMPARE(picked->entries.size(), 3);
    announcements->markShown(*picked);
    center.recordDismissed(picked->recordID());

    // Dismissed twice: never again.
    f.advance(60 * 86'400.0);
    announcements = std::make_unique<MainWindowAnnouncements>(center, [&] { return context; });
    picked = announcements->pick();
    QVERIFY(!picked || picked->kind != MainWindowAnnouncement::Kind::WelcomeBack);

    // Exactly thirty days, since the last dictation or since onboarding, is not an absence.
    const struct {
        // Each case puts one of the two dates at exactly thirty days and the other beyond, so one
        // long gap alone is not enough.
        const char *name;
        int onboardingDays, dictationDays;
    } exactCases[] = {{"last dictation", 40, 30}, {"onboarding", 30, 31}};
    for (const auto &c : exactCases) {
        Fixture g;
        auto &other = g.make();
        MainWindowAnnouncements exact(other, [&c] {
            return MainWindowAnnouncements::Context{QStringLiteral("0.31.0"), 0, start.addDays(-c.onboardingDays),
                                                    start.addDays(-c.dictationDays)};
        });
        QVERIFY2(!exact.pick(), c.name);
    }
}

void tst_Announcements::onboardingCompletedHidesOldNews()
{
    Fixture f;
    auto &center = f.make();
    MainWindowAnnouncements announcements(center, [] {
        return MainWindowAnnouncements::Context{QStringLiteral("0.31.0"), 0, std::nullopt, std::nullopt};
    });
    announcements.onboardingCompleted();
    QCOMPARE(center.log().lastSeenVersion, QStringLiteral("0.31.0"));
    // onboardingCompleted() also uses up these badges, so they are not due to someone who has just
    // been shown around.
    for (const char *badge : {"badge.help", "badge.meetings", "badge.scratchpad"})
        QVERIFY(!center.isDue(QString::fromLatin1(badge), AnnouncementRule::badgeOnce()));
    // Marking the badges must not start the spacing between feature cards, or the first card would
    // be held back for three hours.
    QVERIFY(!center.log().lastFeatureCardAt);
}

void tst_Announcements::milestones()
{
    using M = dictation::DictationMilestone;
    using C = AnnouncementCenter;
    // milestoneLevel() gives the highest threshold reached, and 0 below the first.
    QCOMPARE(C::milestoneLevel(C::milestoneWordThresholds(), 999), 0);
    QCOMPARE(C::milestoneLevel(C::milestoneWordThresholds(), 1'000'001), 1'000'000);
    QCOMPARE(C::milestoneLevel(C::milestoneStreakThresholds(), 400), 365);

    Fixture f;
    auto &center = f.make();
    // Unseeded: the first check seeds and celebrates nothing already passed.
    QCOMPARE(center.dueMilestone(3'000, 2), std::optional<M>());
    QCOMPARE(center.log().celebratedWords, 1'000);
    QCOMPARE(center.log().celebratedStreakDays, 0);
    QCOMPARE(center.dueMilestone(4'999, 6), std::optional<M>());

    // Streak first; the words follow a day later, and never an intermediate level.
    QCOMPARE(center.dueMilestone(12'000, 7), std::optional<M>(M{M::Kind::Streak, 7}));
    // celebrate() raises the streak level and records a show, from which the day's wait for the
    // words runs.
    center.celebrate(M{M::Kind::Streak, 7});
    QCOMPARE(center.dueMilestone(12'000, 7), std::optional<M>());
    f.advance(86'399);
    QCOMPARE(center.dueMilestone(12'000, 7), std::optional<M>());
    f.advance(1);
    QCOMPARE(center.dueMilestone(12'000, 7), std::optional<M>(M{M::Kind::Words, 10'000}));

    // Levels only rise; the show and the feature-card date still count.
    center.celebrate(M{M::Kind::Words, 10'000});
    center.celebrate(M{M::Kind::Words, 5'000});
    QCOMPARE(center.log().celebratedWords, 10'000);
    // Three celebrate() calls make three shows, including the one for the lower level.
    QCOMPARE(center.log().records.value(QStringLiteral("card.milestone")).shownCount, 3);
    QCOMPARE(center.log().lastFeatureCardAt, std::optional<QDateTime>(f.now));

    // An action on the card ends milestones for good.
    f.advance(10 * 86'400.0);
    QVERIFY(center.dueMilestone(2'000'000, 400).has_value());
    // This is the identifier under which celebrate() records its shows, so the action covers words
    // and streaks alike.
    center.recordActed(QStringLiteral("card.milestone"));
    QCOMPARE(center.dueMilestone(2'000'000, 400), std::optional<M>());
}

// No test here makes a widget, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(tst_Announcements)
#include "tst_Announcements.moc"
