#include "ui/meetings/upcoming/UpcomingRow.h"

#include "core/Clock.h"
#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/ask/JoinSplitButton.h"
#include "design/AccessibilityEvents.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qh;
using namespace std::chrono_literals;

class tst_UpcomingRow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<MeetingStore> m_store;
    std::unique_ptr<DeferredMeetingProcessor> m_processor;
    std::unique_ptr<MeetingCoordinator> m_coordinator;
    std::unique_ptr<MeetingsNavigator> m_navigator;
    QList<QUrl> m_opened;

    const QDateTime m_start = QDateTime(QDate(2026, 3, 10), QTime(9, 0, 20), QTimeZone::utc());

    UpcomingRow::Services services()
    {
        UpcomingRow::Services s{*m_navigator, *m_coordinator};
        s.clock = m_clock.get();
        s.zone = QTimeZone::utc();
        return s;
    }
    UpcomingMeetingEvent event(int startInMinutes, const std::optional<QString> &link = {})
    {
        UpcomingMeetingEvent e;
        e.event.identifier = QStringLiteral("evt");
        e.event.title = QStringLiteral("Sync");
        e.event.start = QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()).addSecs(startInMinutes * 60);
        e.event.end = e.event.start.addSecs(3600);
        if (link) {
            e.event.link = QUrl(*link);
            e.event.meeting = MeetingCatalog::pageMatch(*e.event.link);
        }
        return e;
    }

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<ManualClock>(m_start);
        m_store = std::make_unique<MeetingStore>(m_dir->path(), *m_clock);
        m_processor = std::make_unique<DeferredMeetingProcessor>();
        MeetingCoordinator::Dependencies deps;
        deps.store = m_store.get();
        deps.processor = m_processor.get();
        deps.openURL = [this](const QUrl &url) {
            m_opened << url;
            return true;
        };
        m_coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), *m_clock);
        m_navigator = std::make_unique<MeetingsNavigator>();
        m_opened.clear();
    }
    void cleanup()
    {
        m_coordinator.reset();
        m_store.reset();
    }

    // The countdown follows the clock minute by minute, computed from the minute's start.
    void countdownReArmsEachMinute()
    {
        UpcomingRow row(event(2), true, services());
        QCOMPARE(row.countdown().value_or(QString()), QStringLiteral("in 2 min"));
        m_clock->advance(40s); // 09:01:00
        QCOMPARE(row.countdown().value_or(QString()), QStringLiteral("in 1 min"));
        m_clock->advance(60s); // 09:02:00
        QCOMPARE(row.countdown().value_or(QString()), QStringLiteral("Starting now"));
    }

    // The second line already shows the time, so a start tomorrow counts down as the word alone.
    void countdownTomorrowIsTheWordOnly()
    {
        UpcomingRow row(event(24 * 60), true, services());
        QCOMPARE(row.countdown().value_or(QString()), QStringLiteral("tomorrow"));
    }

    void secondLine_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("later");  // minutes after 9:00 UTC
        QTest::addColumn<int>("length"); // minutes
        QTest::addColumn<bool>("declined");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("text");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale de(QLocale::German, QLocale::Germany);
        // ICU's interval patterns write a shared day period once and set the dash between thin spaces.
        QTest::newRow("one day period for both ends") << us << 0 << 60 << false << QString() << QStringLiteral("9:00\u2009–\u200910:00am");
        QTest::newRow("across noon: both day periods") << us << 150 << 60 << false << QString()
                                                       << QStringLiteral("11:30am\u2009–\u200912:30pm");
        QTest::newRow("24-hour locale") << de << 0 << 60 << false << QString() << QStringLiteral("09:00–10:00 Uhr");
        QTest::newRow("across midnight: two times, no dates") << us << 14 * 60 + 30 << 60 << false << QString()
                                                              << QStringLiteral("11:30pm – 12:30am");
        QTest::newRow("no length: the start alone") << us << 0 << 0 << false << QString() << QStringLiteral("9:00am");
        QTest::newRow("response, time and service")
            << us << 0 << 30 << true << QStringLiteral("https://meet.google.com/abc-defg-hij")
            << QStringLiteral("Declined • 9:00\u2009–\u20099:30am • Google Meet");
        QTest::newRow("unrecognised link: no service")
            << us << 0 << 30 << false << QStringLiteral("https://example.org/room") << QStringLiteral("9:00\u2009–\u20099:30am");
    }
    void secondLine()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, later);
        QFETCH(int, length);
        QFETCH(bool, declined);
        QFETCH(QString, link);
        QFETCH(QString, text);
        UpcomingMeetingEvent e = event(later, link.isEmpty() ? std::nullopt : std::optional<QString>(link));
        e.event.end = e.event.start.addSecs(length * 60);
        if (declined)
            e.myStatus = UpcomingAttendee::Status::Declined;
        QCOMPARE(UpcomingRow::secondLine(e, QTimeZone::utc(), locale), text);
    }

    // The fill of a hovered or selected row comes in with a 0.15 s ease on the injected clock,
    // and fades quickly under reduce motion.
    void hoverSelectionFillEases_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduce motion") << true;
    }
    void hoverSelectionFillEases()
    {
        QFETCH(bool, reduceMotion);
        QWidget window;
        env::set(&window, qhReduceMotion, reduceMotion);
        auto *row = new UpcomingRow(event(30), true, services(), &window);
        QHAnimator *look = row->hoverSelectionLook();
        QCOMPARE(look->value(), 0.0);
        m_navigator->select(MeetingsNavigator::Selection::upcoming(row->key()));
        QVERIFY(row->isSelected());
        QCOMPARE(look->runningAnimation(), std::optional(reduceMotion ? QHMotion::easeOut120() : UpcomingRow::lookAnimation()));
        m_clock->advance(75ms);
        look->tick();
        QVERIFY(look->value() > 0 && look->value() < 1);
        m_clock->advance(200ms);
        look->tick();
        QCOMPARE(look->value(), 1.0);
        m_navigator->select(MeetingsNavigator::Selection::upcoming(QStringLiteral("other")));
        QCOMPARE(look->target(), 0.0);
    }

    // No link: no action until five minutes before, then "Take Notes" until the end.
    void takeNotesAppearsFiveMinutesBefore()
    {
        UpcomingRow row(event(6), true, services());
        QCOMPARE(row.action(), UpcomingRow::Action::none);
        m_clock->advance(40s + 60s); // 09:02:00, four minutes before
        QCOMPARE(row.action(), UpcomingRow::Action::takeNotes);
        QVERIFY(row.actionView());
    }

    // The keyboard on the row's action when the action goes (the meeting ended, or its
    // recording's controls took the place of "Take Notes") is not dropped: it goes to the home's
    // lists with this row selected, where a reader finds the row as it is now.
    void theKeyboardOnAnActionThatGoesStaysOnTheRow()
    {
        QWidget window;
        int focused = 0;
        UpcomingRow::Services s = services();
        s.listFocus = [&] {
            ++focused;
            window.setFocus();
        };
        window.setFocusPolicy(Qt::StrongFocus);
        auto *row = new UpcomingRow(event(2), true, s, &window);
        row->setGeometry(0, 0, 480, 52);
        // Another row, whose action the keyboard is not on: its action goes quietly.
        auto *other = new UpcomingRow(event(3), true, s, &window);
        other->setGeometry(0, 60, 480, 52);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(row->action(), UpcomingRow::Action::takeNotes);
        row->actionView()->setFocus(Qt::TabFocusReason);
        QVERIFY(row->actionView()->hasFocus());
        m_clock->advance(62min); // past the end
        QCOMPARE(row->action(), UpcomingRow::Action::none);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(focused, 1);
        QVERIFY(window.hasFocus());
        QCOMPARE(m_navigator->selection(), std::optional(MeetingsNavigator::Selection::upcoming(row->key())));
        m_clock->advance(2min);
        QCOMPARE(other->action(), UpcomingRow::Action::none);
        QCOMPARE(focused, 1);
    }

    // The title and the second line keep the row's spacing, a spacer of at least 8 and the
    // spacing again (32 in all) before the trailing area: the countdown, else the action, else
    // the row's padding.
    void theTextsStopShortOfTheTrailingArea_data()
    {
        QTest::addColumn<int>("startInMinutes");
        QTest::addColumn<bool>("showsCountdown");
        QTest::newRow("countdown and Take Notes") << 2 << true;
        QTest::newRow("Take Notes, no countdown") << 2 << false;
        QTest::newRow("countdown only") << 30 << true;
        QTest::newRow("nothing trailing") << 30 << false;
    }
    void theTextsStopShortOfTheTrailingArea()
    {
        QFETCH(int, startInMinutes);
        QFETCH(bool, showsCountdown);
        UpcomingMeetingEvent e = event(startInMinutes);
        e.event.title = QStringLiteral("A title long enough to be cut short before the end of the row, and then some more");
        UpcomingRow row(e, showsCountdown, services());
        row.resize(480, 52);
        QCOMPARE(bool(row.actionView()), startInMinutes <= 5);
        const double trailing = row.actionView() ? row.actionView()->geometry().left() : row.width() - 12;
        if (showsCountdown) // the countdown (and 12 between it and the action) comes first
            QVERIFY(row.textRight() < trailing - (row.actionView() ? 12 : 0) - 32 - 20);
        else
            QCOMPARE(row.textRight(), trailing - 32);
    }

    void linkShowsTheJoinButtonProminentOnlyNearTheStart()
    {
        UpcomingRow row(event(120, QStringLiteral("https://meet.google.com/abc-defg-hij")), true, services());
        QCOMPARE(row.action(), UpcomingRow::Action::join);
        auto *join = qobject_cast<JoinSplitButton *>(row.actionView());
        QVERIFY(join);
        QVERIFY(!join->isProminent());
        QVERIFY(!join->isHappeningNow());
    }

    // A calendar change that keeps the meeting's link keeps its join button, and notes taken
    // from it are of the event as it reads now.
    void aChangedEventKeepsItsJoinButton()
    {
        const QString link = QStringLiteral("https://meet.google.com/abc-defg-hij");
        UpcomingRow row(event(120, link), true, services());
        auto *join = qobject_cast<JoinSplitButton *>(row.actionView());
        QVERIFY(join);
        UpcomingMeetingEvent moved = event(150, link);
        moved.event.title = QStringLiteral("Sync, moved");
        row.setEvent(moved);
        QCOMPARE(row.actionView(), join);
        QVERIFY(join->event() == moved.event);
    }

    // The row's "Join" accessibility action goes through the coordinator's join rule.
    void accessibilityJoinFollowsTheJoinRule_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("opened");
        QTest::newRow("known https") << QStringLiteral("https://meet.google.com/abc-defg-hij") << QStringLiteral("Join with Google Meet") << true;
        QTest::newRow("https, no meeting page") << QStringLiteral("https://example.org/r") << QStringLiteral("Join Meeting") << false;
        QTest::newRow("file") << QStringLiteral("file:///usr/share/applications/xterm.desktop") << QStringLiteral("Join Meeting") << false;
        QTest::newRow("custom scheme") << QStringLiteral("msteams://teams.microsoft.com/l/meetup") << QStringLiteral("Join Meeting") << false;
    }
    void accessibilityJoinFollowsTheJoinRule()
    {
        QFETCH(QString, link);
        QFETCH(QString, action);
        QFETCH(bool, opened);
        UpcomingRow row(event(2, link), true, services());
        QVERIFY(row.accessibilityActions().contains(action));
        row.performAccessibilityAction(action);
        QTRY_COMPARE(m_opened.size(), opened ? 1 : 0);
        QVERIFY(!m_coordinator->joinRequest()); // joining from the row never arms notes
    }

    void texts()
    {
        UpcomingMeetingEvent e = event(30);
        e.myStatus = UpcomingAttendee::Status::Tentative;
        e.overlaps = true;
        QCOMPARE(UpcomingRow::responseText(e).value_or(QString()), QStringLiteral("Maybe"));
        QCOMPARE(MeetingAccentBar::shapeFor(UpcomingRow::isMuted(e), e.overlaps), MeetingAccentBar::Shape::dotted);
        e.myStatus = UpcomingAttendee::Status::Accepted;
        QCOMPARE(UpcomingRow::responseText(e).value_or(QString()), QStringLiteral("Conflict"));
        QCOMPARE(MeetingAccentBar::shapeFor(UpcomingRow::isMuted(e), e.overlaps), MeetingAccentBar::Shape::parallel);
        UpcomingAttendee me;
        me.isCurrentUser = true;
        me.name = QStringLiteral("Me");
        UpcomingAttendee room;
        room.isRoom = true;
        room.name = QStringLiteral("Room 4");
        UpcomingAttendee blank;
        blank.name = QStringLiteral("   ");
        blank.email = QStringLiteral("sam@example.org");
        e.attendees = {me, room, blank};
        QCOMPARE(UpcomingRow::attendeeNames(e), QStringList{QStringLiteral("sam")});
        e.event.title.clear();
        QCOMPARE(UpcomingRow::titleText(e), QStringLiteral("Untitled event"));
    }

    // The row is its tallest part, the two lines of text (20, 2 apart, 16), with 8 above and
    // below: not the 36-point tile, which would put the texts into the padding.
    void theRowIsItsTextsAndItsPadding()
    {
        UpcomingRow row(event(2), true, services());
        QCOMPARE(row.sizeHint().height(), 8 + 20 + 2 + 16 + 8);
    }

    // Only the countdown has digits of one width (its minutes change in place); the second
    // line's time is 11/400/16 text in the font's own, narrower "1".
    void onlyTheCountdownHasEvenDigits_data()
    {
        QTest::addColumn<bool>("countdown");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("lineHeight");
        QTest::addColumn<bool>("evenDigits");
        QTest::newRow("countdown") << true << 15.0 << 20.0 << true;
        QTest::newRow("second line") << false << 11.0 << 16.0 << false;
    }
    void onlyTheCountdownHasEvenDigits()
    {
        QFETCH(bool, countdown);
        QFETCH(double, size);
        QFETCH(double, lineHeight);
        QFETCH(bool, evenDigits);
        const QHTextStyle &style = countdown ? UpcomingRow::countdownStyle() : UpcomingRow::secondLineStyle();
        QCOMPARE(style.spec.size, size);
        QCOMPARE(style.spec.weight, 400.0);
        QCOMPARE(style.lineHeight, std::optional<double>(lineHeight));
        const QFontMetricsF metrics(style.font());
        QCOMPARE(qFuzzyCompare(metrics.horizontalAdvance(QStringLiteral("1")), metrics.horizontalAdvance(QStringLiteral("0"))),
                 evenDigits);
    }

    // The bar stands in a 36-point frame; the dotted column (nine 3-point dots, 2 apart) is 43
    // points tall and keeps every dot whole, centred on that frame.
    void accentBarDrawsItsWholeShape_data()
    {
        QTest::addColumn<bool>("dotted");
        QTest::addColumn<bool>("parallel");
        QTest::addColumn<int>("minHeight");
        QTest::addColumn<int>("maxHeight");
        QTest::newRow("solid") << false << false << 36 << 36;
        QTest::newRow("parallel") << false << true << 36 << 36;
        QTest::newRow("dotted") << true << false << 43 << 44; // edge dots antialiased over half pixels
        QTest::newRow("dotted wins over parallel") << true << true << 43 << 44;
    }
    void accentBarDrawsItsWholeShape()
    {
        QFETCH(bool, dotted);
        QFETCH(bool, parallel);
        QFETCH(int, minHeight);
        QFETCH(int, maxHeight);
        MeetingAccentBar bar(std::nullopt, dotted, parallel);
        QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        int first = -1;
        int last = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
        QVERIFY(first >= 0);
        QVERIFY2(last - first + 1 >= minHeight && last - first + 1 <= maxHeight,
                 qPrintable(QStringLiteral("drawn %1 points tall").arg(last - first + 1)));
        // Centred: as much room above the shape as below it.
        QVERIFY(std::abs(first - (image.height() - 1 - last)) <= 1);
    }

    // The row as one element for a reader: its second line and the countdown it shows, and no
    // empty stop for the accent bar among its children.
    void readerReadsTheRowWhole_data()
    {
        QTest::addColumn<int>("startInMinutes");
        QTest::addColumn<bool>("showsCountdown");
        QTest::addColumn<QString>("countdown");
        QTest::newRow("half an hour off") << 30 << true << QStringLiteral(", in 30 min");
        QTest::newRow("starting") << 0 << true << QStringLiteral(", Starting now");
        QTest::newRow("a narrow card shows no countdown") << 30 << false << QString();
    }
    void readerReadsTheRowWhole()
    {
        QFETCH(int, startInMinutes);
        QFETCH(bool, showsCountdown);
        QFETCH(QString, countdown);
        const UpcomingMeetingEvent e = event(startInMinutes);
        UpcomingRow row(e, showsCountdown, services());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&row);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Sync"));
        QCOMPARE(face->text(QAccessible::Description), UpcomingRow::secondLine(e, QTimeZone::utc()) + countdown);
        auto *bar = row.findChild<MeetingAccentBar *>();
        QVERIFY(bar);
        for (int i = 0; i < face->childCount(); ++i)
            QVERIFY(face->child(i)->object() != bar);
    }

    // A reader keeps the description it read: each new minute's countdown, and the countdown
    // hidden, is told once; a change that leaves the words as they were (a new title) is not.
    void aNewDescriptionIsToldOnce()
    {
        test::AccessibilityEvents events;
        UpcomingRow row(event(2), true, services());
        row.show();
        const auto told = [&] { return events.objects(QAccessible::DescriptionChanged).count(&row); };
        events.clear();
        m_clock->advance(40s); // 09:01:00, "in 1 min"
        QCOMPARE(told(), 1);
        events.clear();
        UpcomingMeetingEvent renamed = event(2);
        renamed.event.title = QStringLiteral("Standup");
        row.setEvent(renamed);
        QCOMPARE(told(), 0);
        QCOMPARE(events.objects(QAccessible::NameChanged).count(&row), 1);
        // The same title on an event taken again (it overlaps another now) is no new name.
        events.clear();
        renamed.overlaps = true;
        row.setEvent(renamed);
        QCOMPARE(events.objects(QAccessible::NameChanged).count(&row), 0);
        // The overlap itself is new words on the second line ("Conflict"): told once.
        QCOMPARE(told(), 1);
        events.clear();
        row.setShowsCountdown(false);
        QCOMPARE(told(), 1);
        QCOMPARE(QAccessible::queryAccessibleInterface(&row)->text(QAccessible::Description),
                 UpcomingRow::secondLine(renamed, QTimeZone::utc()));
    }

    void hoverSelectsAndClickFocusesTheList()
    {
        int focused = 0;
        UpcomingRow::Services s = services();
        s.listFocus = [&] { ++focused; };
        UpcomingRow row(event(30), true, s);
        row.activate();
        QCOMPARE(m_navigator->selection(), std::optional(MeetingsNavigator::Selection::upcoming(row.key())));
        QVERIFY(row.isSelected());
        row.activate();
        QCOMPARE(focused, 2);
    }
};

QTEST_MAIN(tst_UpcomingRow)
#include "tst_UpcomingRow.moc"
