#include "core/Clock.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/meetings/folders/FolderView.h"
#include "ui/meetings/kit/MeetingTexts.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace qh;

namespace {

std::vector<MeetingStore::IndexEntry> meetings(int count, const QDateTime &now)
{
    std::vector<MeetingStore::IndexEntry> entries;
    for (int i = 0; i < count; ++i) {
        MeetingStore::IndexEntry e;
        e.id = QUuid::createUuidV5(QUuid(), QString::number(i));
        e.title = QStringLiteral("Meeting %1").arg(i);
        e.startedAt = now.addSecs(-3600 * (i + 1)); // newest first, a few a day
        e.durationSeconds = 1800;
        e.phase = MeetingPhase::Ready;
        entries.push_back(e);
    }
    return entries;
}

// A list of many meetings in a short scroll area, its rows counted as they are made.
struct Scrolled {
    ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(18, 0), QTimeZone::utc())};
    MeetingsNavigator navigator;
    std::vector<MeetingStore::IndexEntry> entries;
    QSet<QUuid> made;
    QScrollArea area;
    MeetingDayList *list;

    // `buttons`: each row is a control Tab reaches.
    explicit Scrolled(int count, bool buttons = false) : entries(meetings(count, clock.wallNow()))
    {
        list = new MeetingDayList(entries, navigator, clock,
                                  [this, buttons](const MeetingStore::IndexEntry &entry, auto, QWidget *parent) -> QWidget * {
                                      made.insert(entry.id);
                                      if (buttons) {
                                          auto *row = new QPushButton(entry.title.value_or(QString()), parent);
                                          row->setFixedHeight(50);
                                          return row;
                                      }
                                      auto *row = new QLabel(entry.title.value_or(QString()), parent);
                                      row->setFixedHeight(50);
                                      return row;
                                  },
                                  nullptr, [](QWidget *row, const MeetingStore::IndexEntry &entry) {
                                      if (auto *label = qobject_cast<QLabel *>(row))
                                          label->setText(entry.title.value_or(QString()));
                                  });
        area.setWidgetResizable(true);
        area.setWidget(list);
        area.resize(400, 300);
        area.show();
    }
    const QUuid &id(int i) const { return entries[size_t(i)].id; }
};

} // namespace

class tst_MeetingDayList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Nothing republishes the meetings when only the day changes: the headings still follow it,
    // so a list left open past midnight no longer calls yesterday's meetings today's.
    void headingsFollowTheDay_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::newRow("just past midnight") << 31;
        QTest::newRow("the next morning") << 9 * 60;
    }
    void headingsFollowTheDay()
    {
        QFETCH(int, minutes);
        const QTimeZone zone = QTimeZone::systemTimeZone();
        ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(23, 30), zone).toUTC()};
        MeetingsNavigator navigator;
        MeetingDayList list(meetings(2, clock.wallNow()), navigator, clock);
        const auto heading = [&] { return list.headings().value(0) ? list.headings().value(0)->title() : QString(); };
        const auto expected = [&] {
            return meetingDayHeading(QDateTime(QDate(2026, 3, 4), QTime(12, 0), zone), clock.wallNow(), QLocale(), zone);
        };
        QCOMPARE(list.headings().size(), 1);
        const QString before = heading();
        QCOMPARE(before, expected());
        clock.advance(std::chrono::minutes(minutes));
        QVERIFY(expected() != before);
        QCOMPARE(heading(), expected());
    }

    void rowsAreMadeOnlyNearTheVisiblePart()
    {
        Scrolled s(200);
        QVERIFY(QTest::qWaitForWindowExposed(&s.area));
        QTRY_VERIFY(s.made.contains(s.id(3)));
        // A screen above and below the view at most: far fewer than the whole history.
        QVERIFY(s.list->madeRowCount() < 40);
        QCOMPARE(s.list->madeRowCount(), s.made.size());
        QVERIFY(!s.made.contains(s.id(199)));
        QVERIFY(!s.list->rowFor(s.id(199)));
        QVERIFY(s.list->lists(s.id(199)));
        // Each waiting meeting already holds a row's height, so the list keeps its length.
        QVERIFY(s.list->height() >= 200 * 50);
        QCOMPARE(s.list->rowFor(s.id(0))->height(), 50);
    }

    void scrollingMakesTheRowsComingIntoView()
    {
        Scrolled s(200);
        QVERIFY(QTest::qWaitForWindowExposed(&s.area));
        QVERIFY(!s.made.contains(s.id(120)));
        s.area.verticalScrollBar()->setValue(s.area.verticalScrollBar()->maximum() * 6 / 10);
        QTRY_VERIFY(s.list->madeRowCount() > 20);
        // Rows passed over are not made, nor those far below.
        QVERIFY(!s.made.contains(s.id(60)));
        QVERIFY(!s.made.contains(s.id(199)));
        QVERIFY(s.list->madeRowCount() < 60);
    }

    void askingForARowMakesItInItsPlace()
    {
        Scrolled s(200);
        QVERIFY(QTest::qWaitForWindowExposed(&s.area));
        QWidget *row = s.list->makeRow(s.id(150));
        QVERIFY(row);
        QVERIFY(s.made.contains(s.id(150)));
        QCOMPARE(s.list->rowFor(s.id(150)), row);
        QCOMPARE(s.list->makeRow(s.id(150)), row); // made once
        QVERIFY(!s.list->makeRow(QUuid::createUuid()));
        s.area.ensureWidgetVisible(row);
        QTRY_VERIFY(row->visibleRegion().boundingRect().height() >= 50);
        QCOMPARE(row->height(), 50);
        // Its neighbours follow once they come into view.
        QTRY_VERIFY(s.made.contains(s.id(151)));
    }

    // The listed meetings change in place: made rows and waiting places stay their meetings',
    // brought to their entries; gone meetings lose theirs; a new one takes its place in order.
    void aChangedListKeepsEachMeetingsRow()
    {
        Scrolled s(200);
        QVERIFY(QTest::qWaitForWindowExposed(&s.area));
        QTRY_VERIFY(s.list->rowFor(s.id(2)));
        QWidget *first = s.list->rowFor(s.id(0));
        const QPointer<QWidget> gone = s.list->rowFor(s.id(1));
        QVERIFY(first && gone && !s.list->rowFor(s.id(150)));
        std::vector<MeetingStore::IndexEntry> entries = s.entries;
        entries[0].title = QStringLiteral("Renamed");
        entries[150].title = QStringLiteral("Renamed far down");
        MeetingStore::IndexEntry fresh = entries[0];
        fresh.id = QUuid::createUuid();
        fresh.title = QStringLiteral("Just ended");
        fresh.startedAt = s.clock.wallNow().addSecs(-60);
        entries.erase(entries.begin() + 120);
        entries.erase(entries.begin() + 1);
        entries.insert(entries.begin(), fresh);
        s.list->setEntries(entries);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(s.list->rowFor(s.id(0)), first);
        QCOMPARE(static_cast<QLabel *>(first)->text(), QStringLiteral("Renamed"));
        QVERIFY(!gone && !s.list->lists(s.id(1)));
        QVERIFY(!s.list->lists(s.id(120)));
        QTRY_VERIFY(s.list->rowFor(fresh.id));
        QCOMPARE(static_cast<QLabel *>(s.list->makeRow(s.id(150)))->text(), QStringLiteral("Renamed far down"));
        const auto top = [&](const QUuid &id) { return s.list->rowFor(id)->mapTo(s.list, QPoint()).y(); };
        QTRY_VERIFY(top(fresh.id) < top(s.id(0)));
        QVERIFY(top(s.id(0)) < top(s.id(2)));
        QVERIFY(s.list->height() >= 199 * 50);
    }

    // Rows made out of their order (a meeting that just ended on top, a row asked for further
    // down, then the ones between) are Tabbed to as they are listed, top to bottom.
    void tabTakesTheRowsAsListed()
    {
        Scrolled s(60, true);
        QVERIFY(QTest::qWaitForWindowExposed(&s.area));
        QTRY_VERIFY(s.list->rowFor(s.id(2)));
        QVERIFY(s.list->makeRow(s.id(50)));
        std::vector<MeetingStore::IndexEntry> entries = s.entries;
        MeetingStore::IndexEntry fresh = entries[0];
        fresh.id = QUuid::createUuid();
        fresh.title = QStringLiteral("Just ended");
        fresh.startedAt = s.clock.wallNow().addSecs(-60);
        entries.insert(entries.begin(), fresh);
        s.list->setEntries(entries);
        QTRY_VERIFY(s.list->rowFor(fresh.id));
        s.area.verticalScrollBar()->setValue(s.area.verticalScrollBar()->maximum() / 2);
        QTRY_VERIFY(s.list->madeRowCount() > 25);
        QList<QWidget *> order;
        for (QWidget *w = s.area.nextInFocusChain(); w != &s.area; w = w->nextInFocusChain())
            if (qobject_cast<QPushButton *>(w) && s.list->isAncestorOf(w))
                order << w;
        QCOMPARE(order.size(), s.list->madeRowCount());
        QCOMPARE(order.first(), s.list->rowFor(fresh.id));
        for (qsizetype i = 1; i < order.size(); ++i)
            QVERIFY2(order[i - 1]->mapTo(s.list, QPoint()).y() < order[i]->mapTo(s.list, QPoint()).y(),
                     qPrintable(static_cast<QPushButton *>(order[i])->text()));
    }

    // A list whose host brings no row of its own shows plain rows, pressed as one: the
    // keyboard that reaches one (Tab, Backtab) finds the kit's ring round it; a click shows none.
    void aPlainRowShowsWhereTheKeyboardIs_data()
    {
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<bool>("ring");
        QTest::newRow("Tab") << Qt::TabFocusReason << true;
        QTest::newRow("Backtab") << Qt::BacktabFocusReason << true;
        QTest::newRow("click") << Qt::MouseFocusReason << false;
    }
    void aPlainRowShowsWhereTheKeyboardIs()
    {
        QFETCH(Qt::FocusReason, reason);
        QFETCH(bool, ring);
        ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(18, 0), QTimeZone::utc())};
        MeetingsNavigator navigator;
        const auto entries = meetings(2, clock.wallNow());
        QWidget window;
        auto *list = new MeetingDayList(entries, navigator, clock);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(list);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *row = qobject_cast<QAbstractButton *>(list->rowFor(entries[1].id));
        QVERIFY(row);
        if (reason == Qt::MouseFocusReason)
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        else
            row->setFocus(reason);
        QTRY_VERIFY(row->hasFocus());
        QCOMPARE(QHFocusRing::shows(row), ring);
        // Drawn inside the row's own margin, before the title.
        const QImage drawn = row->grab().toImage();
        const QColor pixel = drawn.pixelColor((QPointF(1, row->height() / 2.0) * row->devicePixelRatioF()).toPoint());
        const QColor expected = QHColor::ring.resolve(QHDrawContext::of(row).appearance);
        const bool isRing = std::abs(pixel.red() - expected.red()) + std::abs(pixel.green() - expected.green())
                + std::abs(pixel.blue() - expected.blue()) <= 24 && pixel.alpha() > 200;
        QVERIFY2(isRing == ring, qPrintable(pixel.name(QColor::HexArgb)));
    }
};

QTEST_MAIN(tst_MeetingDayList)
#include "tst_MeetingDayList.moc"
