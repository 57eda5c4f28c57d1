// A clipboard manager's takeover of our copy against the clipboard's other changes.
#include "insertion/paste/ClipboardTakeover.h"

#include <QTest>

using namespace qh;

namespace {

enum class Step { OwnText, OwnOther, Foreign, Wait };

struct Event {
    Step step;
    Duration wait{};
};

} // namespace

Q_DECLARE_METATYPE(QList<Event>)

class tst_ClipboardTakeover : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // After the events, the clipboard holds `now`: is the count kept at that of our last write?
    void onlyATakeoverOfOurTextKeepsTheCount_data()
    {
        QTest::addColumn<QList<Event>>("events");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("kept");
        const Event own{Step::OwnText}, foreign{Step::Foreign};
        QTest::newRow("nothing since our copy") << QList<Event>{own} << "copied" << true;
        QTest::newRow("manager re-offers it at once") << QList<Event>{own, foreign} << "copied" << true;
        QTest::newRow("manager re-offers it within the window")
            << QList<Event>{own, {Step::Wait, ClipboardTakeover::window}, foreign} << "copied" << true;
        QTest::newRow("the same text written later")
            << QList<Event>{own, {Step::Wait, ClipboardTakeover::window + 1ms}, foreign} << "copied" << false;
        QTest::newRow("other text at once") << QList<Event>{own, foreign} << "copied!" << false;
        QTest::newRow("a change after the takeover") << QList<Event>{own, foreign, foreign} << "copied" << false;
        QTest::newRow("our copy of something else") << QList<Event>{{Step::OwnOther}, foreign} << "copied" << false;
        QTest::newRow("a change before any copy") << QList<Event>{foreign} << "copied" << false;
        QTest::newRow("a takeover of an older copy")
            << QList<Event>{own, foreign, own, {Step::Wait, 5s}, foreign} << "copied" << false;
    }
    void onlyATakeoverOfOurTextKeepsTheCount()
    {
        QFETCH(QList<Event>, events);
        QFETCH(QString, now);
        QFETCH(bool, kept);
        ManualClock clock;
        ClipboardTakeover takeover(clock);
        qint64 count = 7;
        qint64 ours = -1;
        for (const Event &e : events) {
            switch (e.step) {
            case Step::OwnText: takeover.ownWrite(ours = ++count, QStringLiteral("copied")); break;
            case Step::OwnOther: takeover.ownWrite(ours = ++count, std::nullopt); break;
            case Step::Foreign: takeover.foreignChange(++count); break;
            case Step::Wait: clock.advance(e.wait); break;
            }
        }
        const qint64 result = takeover.keptCount(count, [&] { return std::optional(now); });
        QCOMPARE(result, kept ? ours : count);
    }
};

QTEST_GUILESS_MAIN(tst_ClipboardTakeover)
#include "tst_ClipboardTakeover.moc"
