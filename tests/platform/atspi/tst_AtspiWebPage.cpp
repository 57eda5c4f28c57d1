// A web page's address over AT-SPI, as each engine publishes it: Gecko names the document
// attribute "DocURL", Chromium (and every Electron application) and WebKit "URI". The call
// observation knows a meeting page in a browser by that address.
#include "core/Clock.h"
#include "meetings/detection/MeetingCallObservation.h"
#include "platform/atspi/AtspiAXClient.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using namespace qh;

class tst_AtspiWebPage : public QObject {
    Q_OBJECT

    // The page's document element, found below the application's windows.
    static std::optional<AXElement> findDocument(AtspiAXClient &client, qint32 pid)
    {
        std::optional<AXElement> found;
        const auto walk = [&](const auto &self, const AXElement &element, int depth) -> void {
            const auto values = client.copyAttributeValues(element, {QStringLiteral("AXRole"), QStringLiteral("AXChildren")}, 5.0);
            if (values.at(0).stringValue() == QStringLiteral("AXWebArea"))
                found = element;
            if (const QList<AXElement> *children = values.at(1).elements(); children && depth < 6 && !found)
                for (const AXElement &child : *children)
                    self(self, child, depth + 1);
        };
        const AXAttributeResult windows = client.copyAttributeValue(client.applicationElement(pid), QStringLiteral("AXWindows"), 5.0);
        if (const QList<AXElement> *list = windows.elements())
            for (const AXElement &w : *list)
                walk(walk, w, 0);
        return found;
    }

private Q_SLOTS:
    void addressIsReadUnderEitherName_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("bundleID");
        QTest::newRow("gecko") << QStringLiteral("DocURL") << QStringLiteral("firefox");
        QTest::newRow("chromium") << QStringLiteral("URI") << QStringLiteral("google-chrome");
    }

    void addressIsReadUnderEitherName()
    {
        QFETCH(QString, attribute);
        QFETCH(QString, bundleID);
        const QString address = QStringLiteral("https://meet.google.com/abc-defg-hij");
        QProcess page;
        page.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUILLHAVEN_GTK_PAGE), attribute, address});
        QVERIFY(page.waitForStarted(5000));
        const auto stop = qScopeGuard([&] {
            page.kill();
            page.waitForFinished(5000);
        });
        QByteArray output;
        QTRY_VERIFY2_WITH_TIMEOUT((output += page.readAllStandardOutput()).contains("ready"),
                                  page.readAllStandardError().constData(), 20000);
        const auto pid = qint32(page.processId());
        AtspiAXClient client(QStringLiteral(".ax.meetings"));
        std::optional<AXElement> document;
        QTRY_VERIFY_WITH_TIMEOUT((document = findDocument(client, pid)).has_value(), 20000);

        // A call in that browser: the pass names the page's service and meeting code.
        MeetingCandidate browser;
        browser.bundleID = bundleID;
        browser.kind = MeetingCatalog::Kind::Browser;
        browser.service = MeetingCatalog::Service::Browser;
        browser.mainPID = pid;
        browser.isRunningInput = true;
        browser.episode = 1;
        const auto observations =
            MeetingCallObservation::scan(browser, pid, {}, AXReadBudget::within(SystemClock::monotonic(), 5.0, 1.0f), client);
        QCOMPARE(observations.size(), 1);
        QCOMPARE(observations.first().candidate.service, MeetingCatalog::Service::Meet);
        QCOMPARE(observations.first().candidate.code, std::optional(QStringLiteral("abc-defg-hij")));
        // The page's kind for an enhancement's destination, and the speakers' page, read the same address.
        QCOMPARE(client.copyAttributeValue(*document, QStringLiteral("AXURL"), 5.0).stringValue(), std::optional(address));
        QCOMPARE(client.webPageURL(*document, 5.0), std::optional(QUrl(address)));
    }
};

QTEST_GUILESS_MAIN(tst_AtspiWebPage)
#include "tst_AtspiWebPage.moc"
