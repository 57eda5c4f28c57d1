#include "meetings/detection/MeetingCandidate.h"

#include <QTest>

using namespace qh;
using Service = MeetingCatalog::Service;

namespace {

class FakeHandle final : public AXElementHandle {
public:
    explicit FakeHandle(int id) : id(id) {}
    bool equals(const AXElementHandle &o) const override { return static_cast<const FakeHandle &>(o).id == id; }
    std::size_t hash() const override { return std::size_t(id); }
    int id;
};
AXElement element(int id) { return AXElement(std::make_shared<FakeHandle>(id)); }

MeetingCandidate base()
{
    MeetingCandidate c;
    c.bundleID = QStringLiteral("google-chrome");
    c.service = Service::Browser;
    c.kind = MeetingCatalog::Kind::Browser;
    c.episode = 3;
    return c;
}

MeetingCallSurface surface(const QString &window, std::optional<QString> tab)
{
    MeetingCallSurface s;
    s.window = window;
    s.tab = std::move(tab);
    return s;
}

} // namespace

class tst_MeetingCandidate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identity()
    {
        MeetingCandidate a = base();
        MeetingCandidate b = a;
        b.title = QStringLiteral("Standup");
        b.calendarMatch = true;
        QVERIFY(a.isSameMeeting(b) && !(a == b));

        // A surface with a tab never matches one without, even on the same window.
        a.surface = surface(QStringLiteral("1:2"), QStringLiteral("1:9"));
        b.surface = surface(QStringLiteral("1:2"), std::nullopt);
        QVERIFY(!a.isSameMeeting(b) && !b.isSameMeeting(a));

        // One surface absent: equal codes decide, then context ids, then nothing.
        b.surface.reset();
        a.code = b.code = QStringLiteral("abc-defg-hij");
        QVERIFY(a.isSameMeeting(b));
        // Equal codes decide before context ids: the same meeting read from two places.
        a.contextID = QStringLiteral("1:2:3");
        b.contextID = QStringLiteral("7:8:9");
        QVERIFY(a.isSameMeeting(b) && b.isSameMeeting(a));
        b.code = QStringLiteral("xyz-wxyz-xyz");
        QVERIFY(!a.isSameMeeting(b));
        a.contextID.reset();
        b.contextID.reset();
        a.code.reset();
        b.code.reset();
        a.contextID = QStringLiteral("1:2:3");
        b.contextID = QStringLiteral("1:2:4");
        QVERIFY(!a.isSameMeeting(b));
        b.contextID.reset();
        QVERIFY(a.isSameMeeting(b));

        // Different web providers are different meetings; browser without a provider conflicts with none.
        MeetingCandidate m = base(), t = base();
        m.webProvider = Service::Meet;
        t.webProvider = Service::Teams;
        QVERIFY(!m.isSameMeeting(t));
        t.webProvider.reset();
        QVERIFY(m.isSameMeeting(t));

        MeetingCandidate other = base();
        other.episode = 4;
        QVERIFY(!base().isSameMeeting(other));
        other = base();
        other.mainPID = 10;
        MeetingCandidate pid = base();
        pid.mainPID = 11;
        QVERIFY(!pid.isSameMeeting(other));
    }

    void meetingKey()
    {
        MeetingCandidate c = base();
        QCOMPARE(c.meetingKey(), QStringLiteral("google-chrome##3"));
        c.contextID = QStringLiteral("5:6:7");
        c.surface = surface(QStringLiteral("5:6"), std::nullopt);
        QCOMPARE(c.meetingKey(), QStringLiteral("google-chrome#5:6:7#5:6#3"));
        c.code = QStringLiteral("abc");
        c.surface = surface(QStringLiteral("5:6"), QStringLiteral("5:8"));
        QCOMPARE(c.meetingKey(), QStringLiteral("google-chrome#abc#5:8#3"));
    }

    void surfaceMissing()
    {
        MeetingCallSurface s = surface(QStringLiteral("w1"), std::nullopt);
        s.windows = {QStringLiteral("w1"), QStringLiteral("w2")};
        QVERIFY(!s.isMissing({QStringLiteral("w2")}, {})); // incomplete
        s.complete = true;
        QVERIFY(s.isMissing({QStringLiteral("w2")}, {}));
        QVERIFY(!s.isMissing({QStringLiteral("w1")}, {}));
        QVERIFY(!s.isMissing({QStringLiteral("w3")}, {})); // a new window may carry the call now

        MeetingCallSurface t = surface(QStringLiteral("w1"), QStringLiteral("t1"));
        t.windows = {QStringLiteral("w1")};
        t.tabs = {QStringLiteral("t1"), QStringLiteral("t2")};
        t.complete = true;
        QVERIFY(t.isMissing({QStringLiteral("w1")}, {QStringLiteral("t2")})); // the window stays, the tab is gone
        QVERIFY(!t.isMissing({}, {QStringLiteral("t1")}));                    // the tab stays, the window is gone
        QVERIFY(!t.isMissing({QStringLiteral("w1")}, {QStringLiteral("t3")}));
    }

    void surfaceEquality()
    {
        MeetingCallSurface a = surface(QStringLiteral("w"), std::nullopt), b = a;
        QVERIFY(a == b);
        a.anchor = element(1);
        b.anchor = element(2);
        QVERIFY(!(a == b));
        b.anchor = element(1);
        QVERIFY(a == b);
    }
};

QTEST_APPLESS_MAIN(tst_MeetingCandidate)
#include "tst_MeetingCandidate.moc"
