/*
 * Checks which item the meetings preview selects and when that choice is to be stored, with fixed
 * ids, a fixed zone and fixed times so that results repeat. One table feeds resolve() a stored
 * selection, a tab and the lists that exist; the other feeds meetingsSelectionToSettle() a stored
 * and a resolved selection. Qt Test runs a _data() slot first and then its partner once per row,
 * and the partner fetches columns by name and exact type.
 */
#include "ui/meetings/preview/MeetingsPreviewResolver.h"

#include <QTest>

using namespace qh;
using Selection = MeetingsNavigator::Selection;
using Tab = MeetingsNavigator::HomeTab;
using Events = std::vector<MeetingsPreviewResolver::Event>;
using Ids = std::vector<QUuid>;

Q_DECLARE_METATYPE(std::optional<qh::MeetingsNavigator::Selection>)
Q_DECLARE_METATYPE(qh::MeetingsNavigator::HomeTab)
Q_DECLARE_METATYPE(Events)
Q_DECLARE_METATYPE(Ids)

namespace {
const QTimeZone zone("Europe/Madrid");
// The hour is wall-clock time in Madrid, so at(4, 9) is 09:00 there whatever zone the machine runs
// in.
QDateTime at(int day, int hour) { return QDateTime(QDate(2026, 3, day), QTime(hour, 0), zone); }
const QUuid m1 = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
const QUuid m2 = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000002}"));
const QUuid f1 = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000f1}"));
} // namespace

class tst_MeetingsPreviewResolver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fallbacks_data()
    {
        QTest::addColumn<std::optional<Selection>>("stored");
        QTest::addColumn<Tab>("tab");
        QTest::addColumn<Ids>("meetings");
        QTest::addColumn<Events>("events");
        QTest::addColumn<Ids>("folders");
        QTest::addColumn<std::optional<Selection>>("expected");

        // Both lists are read against the fixed now of fallbacks(), 11:00 on the 4th: "a" has
        // already begun, "b" is still to come today, and "c" and "d" fall on later days.
        const Events today{{"a@1.0", at(4, 9)}, {"b@2.0", at(4, 15)}, {"c@3.0", at(5, 10)}};
        const Events later{{"c@3.0", at(5, 10)}, {"d@4.0", at(6, 10)}};
        // A typed empty optional, because a value streamed into a row must have exactly the
        // column's type; a bare std::nullopt would not match. The expected selections are wrapped
        // in std::optional for the same reason.
        const std::optional<Selection> none;
        QTest::newRow("nothing stored: today's first event, also one that began")
            << none << Tab::Past << Ids{m1, m2} << today << Ids{} << std::optional(Selection::upcoming("a@1.0"));
        // f1 is present but the tab is Past, so it is passed over, and m1 also wins over
        // tomorrow's "c".
        QTest::newRow("no event today: the first meeting") << none << Tab::Past << Ids{m1, m2} << later << Ids{f1}
                                                           << std::optional(Selection::meeting(m1));
        QTest::newRow("no meetings: a later day's event") << none << Tab::Past << Ids{} << later << Ids{}
                                                          << std::optional(Selection::upcoming("c@3.0"));
        QTest::newRow("nothing at all") << none << Tab::Past << Ids{} << Events{} << Ids{} << none;
        QTest::newRow("folders only count on their tab") << none << Tab::Past << Ids{} << Events{} << Ids{f1} << none;
        // With all three on offer the order is folder, today's event, meeting. A later day's event
        // comes last, as the rows above show.
        QTest::newRow("folders tab: the first folder over today's events")
            << none << Tab::Folders << Ids{m1} << today << Ids{f1} << std::optional(Selection::folder(f1));
        QTest::newRow("folders tab without folders goes on to today")
            << none << Tab::Folders << Ids{m1} << today << Ids{} << std::optional(Selection::upcoming("a@1.0"));
        QTest::newRow("a stored meeting that exists stays")
            << std::optional(Selection::meeting(m2)) << Tab::Past << Ids{m1, m2} << today << Ids{} << std::optional(Selection::meeting(m2));
        QTest::newRow("a deleted meeting falls back")
            << std::optional(Selection::meeting(m2)) << Tab::Past << Ids{m1} << later << Ids{} << std::optional(Selection::meeting(m1));
        // Two steps are skipped here: the folder list is empty and no event falls on the 4th, so
        // the first meeting is reached.
        QTest::newRow("a removed folder falls back")
            << std::optional(Selection::folder(f1)) << Tab::Folders << Ids{m1} << later << Ids{} << std::optional(Selection::meeting(m1));
        // A stored folder is looked up in the folder list whatever the tab is; the tab matters
        // only for the fallback.
        QTest::newRow("a stored folder stays on the past tab")
            << std::optional(Selection::folder(f1)) << Tab::Past << Ids{m1} << today << Ids{f1} << std::optional(Selection::folder(f1));
        QTest::newRow("an event that moved no longer exists")
            << std::optional(Selection::upcoming("b@1.0")) << Tab::Past << Ids{} << today << Ids{}
            << std::optional(Selection::upcoming("a@1.0"));
        QTest::newRow("a stored later event stays")
            << std::optional(Selection::upcoming("c@3.0")) << Tab::Past << Ids{m1} << today << Ids{}
            << std::optional(Selection::upcoming("c@3.0"));
    }
    void fallbacks()
    {
        QFETCH(std::optional<Selection>, stored);
        QFETCH(Tab, tab);
        QFETCH(Ids, meetings);
        QFETCH(Events, events);
        QFETCH(Ids, folders);
        QFETCH(std::optional<Selection>, expected);
        QCOMPARE(MeetingsPreviewResolver::resolve(stored, tab, meetings, events, folders, at(4, 11), zone), expected);
    }

    void todayIsTheZonesDay()
    {
        // 23:30 UTC on the 4th is already the 5th in Madrid.
        const QDateTime now(QDate(2026, 3, 4), QTime(23, 30), Qt::UTC);
        const Events events{{"late@1.0", at(5, 9)}};
        // Madrid is one hour ahead of UTC in early March, so now is 00:30 on the 5th there and the
        // 09:00 event counts as today's. Taking the day from UTC would give m1 instead.
        QCOMPARE(MeetingsPreviewResolver::resolve(std::nullopt, Tab::Past, {m1}, events, {}, now, zone),
                 std::optional(Selection::upcoming("late@1.0")));
    }

    // An empty "written" means that nothing is to be stored. A write is expected only when loading
    // has settled, something was resolved, and it differs from what is stored.
    void settling_data()
    {
        QTest::addColumn<std::optional<Selection>>("stored");
        QTest::addColumn<std::optional<Selection>>("resolved");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<std::optional<Selection>>("written");
        const std::optional<Selection> none;
        const auto a = std::optional(Selection::meeting(m1));
        const auto b = std::optional(Selection::meeting(m2));
        QTest::newRow("still loading") << none << a << false << none;
        QTest::newRow("loaded, nothing stored") << none << a << true << a;
        QTest::newRow("loaded, something gone") << b << a << true << a;
        QTest::newRow("already stored") << a << a << true << none;
        // An empty result does not clear the stored selection: b is left as it was.
        QTest::newRow("nothing to preview") << b << none << true << none;
    }
    void settling()
    {
        QFETCH(std::optional<Selection>, stored);
        QFETCH(std::optional<Selection>, resolved);
        QFETCH(bool, settled);
        QFETCH(std::optional<Selection>, written);
        QCOMPARE(meetingsSelectionToSettle(stored, resolved, settled), written);
    }
};

// Runs without a GUI application. The .moc include below is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(tst_MeetingsPreviewResolver)
#include "tst_MeetingsPreviewResolver.moc"
