// What a screen reader hears when a meeting's page opens: the page takes the keyboard, so the
// reader announces it, and it must be called by the meeting, not heard as an unnamed filler.

#include "PageFixture.h"

#include "ui/meetings/page/MeetingPageView.h"

#include "atspi/AtspiEventLog.h"

#include <QtTest>

using namespace qh;
using namespace qh::test;

namespace {

constexpr int kHeardBoundMs = 15000;

} // namespace

class tst_MeetingPageReading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void openingPageIsHeardByTheMeeting_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QString>("heard");
        QTest::newRow("titled") << std::optional<QString>(QStringLiteral("Weekly planning")) << QStringLiteral("Weekly planning");
        QTest::newRow("untitled") << std::optional<QString>() << QStringLiteral("Untitled meeting");
    }
    void openingPageIsHeardByTheMeeting()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(QString, heard);
        AtspiEventLog reader;
        QCOMPARE(reader.start(), QString());
        MeetingRecord record = readyRecord(QStringLiteral("x"));
        record.title = title;
        PageFixture p(record);
        QWidget probe;
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        QVERIFY2(reader.waitUntilHeard(&probe, kHeardBoundMs), "this process never sent what the listener hears");
        reader.forget();

        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        view.resize(1000, 800);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.hasFocus());
        const qint64 pid = QCoreApplication::applicationPid();
        // The focus event names what a reader announces.
        const bool named = reader.waitFor(pid, [&](const HeardEvent &e) {
            const bool focus = e.type.startsWith(QLatin1String("focus:"))
                               || (e.type == QLatin1String("object:state-changed:focused") && e.detail1 == 1);
            return focus && e.name == heard;
        }, kHeardBoundMs);
        if (!named)
            qWarning("the page was not heard as \"%s\"; heard:\n%s", qPrintable(heard), qPrintable(reader.describe(pid)));
        QVERIFY(named);
    }

    // A title saved while the page is open renames the page, so that coming back to it is heard by
    // the name the meeting has now.
    void savedTitleRenamesThePage()
    {
        PageFixture p;
        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        QCOMPARE(view.accessibleName(), QStringLiteral("Weekly"));
        view.model().setEditedTitle(QStringLiteral("Planning"));
        QCOMPARE(view.accessibleName(), QStringLiteral("Weekly"));
        QCoro::waitFor(view.model().commitTitle());
        QTRY_COMPARE(view.accessibleName(), QStringLiteral("Planning"));
    }
};

QTEST_MAIN(tst_MeetingPageReading)
#include "tst_MeetingPageReading.moc"
