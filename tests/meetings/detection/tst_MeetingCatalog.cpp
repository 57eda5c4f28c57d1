#include "meetings/detection/MeetingCatalog.h"

#include <QTest>

using namespace qh;
using namespace qh::MeetingCatalog;

Q_DECLARE_METATYPE(std::optional<qh::MeetingCatalog::PageMatch>)

namespace {
std::optional<PageMatch> pm(Service s, const char *code = nullptr)
{
    return PageMatch{s, code ? std::optional(QString::fromUtf8(code)) : std::nullopt};
}
} // namespace

class tst_MeetingCatalog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void services()
    {
        QCOMPARE(allServices().size(), 29);
        for (Service s : allServices())
            QCOMPARE(serviceFromRawValue(rawValue(s)), s);
        QCOMPARE(rawValue(Service::BigBlueButton), QStringLiteral("bigBlueButton"));
        QCOMPARE(serviceFromRawValue(QStringLiteral("BIGBLUEBUTTON")), std::nullopt);
        QCOMPARE(displayName(Service::Teams), QStringLiteral("Microsoft Teams"));
        QVERIFY(displayName(Service::Browser).isEmpty());
        QCOMPARE(known(Service::Unknown), std::nullopt);
    }

    void apps()
    {
        QCOMPARE(app(QStringLiteral("teams-for-linux")), (App{Kind::Conferencing, Service::Teams}));
        QCOMPARE(app(QStringLiteral("slack")), (App{Kind::Huddle, Service::Slack}));
        QCOMPARE(app(QStringLiteral("signal-desktop")), (App{Kind::Casual, Service::Signal}));
        QCOMPARE(app(QStringLiteral("firefox")), (App{Kind::Browser, Service::Browser}));
        QCOMPARE(app(QStringLiteral("google-chrome")), (App{Kind::Browser, Service::Browser}));
        // Through the scan that ignores case.
        QCOMPARE(app(QStringLiteral("US.ZOOM.ZOOM")), (App{Kind::Conferencing, Service::Zoom}));
        QCOMPARE(app(QStringLiteral("gedit")), std::nullopt);
        // No application id ever yields the kind "other".
        for (const QString &id : bundleIDs())
            QVERIFY(app(id)->kind != Kind::Other);
        QVERIFY(chromiumBrowserIDs().contains(QStringLiteral("chromium")));
        QVERIFY(!chromiumBrowserIDs().contains(QStringLiteral("firefox")));
        QVERIFY(std::is_sorted(chromiumBrowserIDs().begin(), chromiumBrowserIDs().end()));
    }

    void webApps_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("meet");
        QTest::newRow("window class") << "crx_kjgfgldnnfoeklkmfkjfagphfepbbdan" << true;
        QTest::newRow("desktop id") << "chrome-kjgfgldnnfoeklkmfkjfagphfepbbdan-Default" << true;
        QTest::newRow("other profile") << "chromium-kjgfgldnnfoeklkmfkjfagphfepbbdan-Profile 1" << true;
        QTest::newRow("no profile") << "chrome-kjgfgldnnfoeklkmfkjfagphfepbbdan-" << false;
        QTest::newRow("not chromium") << "firefox-kjgfgldnnfoeklkmfkjfagphfepbbdan-Default" << false;
        QTest::newRow("bare id") << "kjgfgldnnfoeklkmfkjfagphfepbbdan" << false;
        QTest::newRow("other web app") << "crx_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" << false;
        QTest::newRow("running, of its browser") << "Google-chrome.app.crx_kjgfgldnnfoeklkmfkjfagphfepbbdan" << true;
        QTest::newRow("running, of no chromium") << "firefox.app.crx_kjgfgldnnfoeklkmfkjfagphfepbbdan" << false;
    }
    void webApps()
    {
        QFETCH(QString, id);
        QFETCH(bool, meet);
        QCOMPARE(webAppService(id) == Service::Meet, meet);
    }

    void pages_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<std::optional<PageMatch>>("expected");
        QTest::newRow("capital scheme") << "HTTPS://zoom.us/j/123456789/" << pm(Service::Zoom, "123456789");
        QTest::newRow("http") << "http://zoom.us/j/123456789" << std::optional<PageMatch>();
        QTest::newRow("user") << "https://bob@meet.google.com/abc-defg-hij" << std::optional<PageMatch>();
        QTest::newRow("zoom wc start") << "https://us02web.zoom.us/wc/1234567890/start" << pm(Service::Zoom, "1234567890");
        QTest::newRow("zoom 8 digits") << "https://zoom.us/j/12345678" << std::optional<PageMatch>();
        QTest::newRow("meet") << "https://meet.google.com/abc-defg-hij" << pm(Service::Meet, "abc-defg-hij");
        QTest::newRow("meet capitals") << "https://meet.google.com/ABC-DEFG-HIJ" << std::optional<PageMatch>();
        QTest::newRow("teams fragment") << "https://teams.microsoft.com/_#/l/meetup-join/19:meeting_abc/0?context=x"
                                        << pm(Service::Teams, "19:meeting_abc");
        QTest::newRow("teams meet") << "https://teams.live.com/meet/4321" << pm(Service::Teams, "4321");
        QTest::newRow("teams join") << "https://teams.microsoft.com/v2/?meetingjoin=TRUE" << pm(Service::Teams);
        QTest::newRow("teams join twice") << "https://teams.microsoft.com/v2/?meetingjoin=true&meetingjoin=true"
                                          << std::optional<PageMatch>();
        QTest::newRow("teams other path") << "https://teams.microsoft.com/calendar" << std::optional<PageMatch>();
        QTest::newRow("webex site") << "https://acme.webex.com/meet/jsmith" << pm(Service::Webex, "acme.webex.com/jsmith");
        QTest::newRow("webex mtid") << "https://acme.webex.com/acme/j.php?MTID=m1a2b" << pm(Service::Webex, "m1a2b");
        QTest::newRow("webex bare") << "https://webex.com/meet/jsmith" << std::optional<PageMatch>();
        QTest::newRow("whereby") << "https://whereby.com/team-room" << pm(Service::Whereby, "whereby.com/team-room");
        QTest::newRow("whereby information") << "https://whereby.com/information" << std::optional<PageMatch>();
        QTest::newRow("whereby support") << "https://support.whereby.com/room" << std::optional<PageMatch>();
        QTest::newRow("jitsi") << "https://meet.jit.si/TeamSync" << pm(Service::Jitsi, "TeamSync");
        QTest::newRow("jitsi config") << "https://meet.jit.si/config.js" << std::optional<PageMatch>();
        QTest::newRow("zoho") << "https://meeting.zoho.com/join?key=12345" << pm(Service::Zoho, "12345");
        QTest::newRow("zoho letters") << "https://meeting.zoho.com/join?key=12a" << std::optional<PageMatch>();
        QTest::newRow("ringcentral") << "https://v.ringcentral.com/join/0123" << pm(Service::RingCentral, "0123");
        QTest::newRow("slack") << "https://app.slack.com/huddle/T123/C456" << pm(Service::Slack, "T123/C456");
        QTest::newRow("chime") << "https://app.chime.aws/meetings/1234567890" << pm(Service::Chime, "1234567890");
        QTest::newRow("goto") << "https://app.goto.com/meeting/123456789" << pm(Service::GoTo, "123456789");
        QTest::newRow("collaborate") << "https://eu.bbcollab.com/guest/0123456789abcdef0123456789ABCDEF"
                                     << pm(Service::Collaborate, "0123456789abcdef0123456789ABCDEF");
        QTest::newRow("other host") << "https://example.com/j/123456789" << std::optional<PageMatch>();
    }
    void pages()
    {
        QFETCH(QString, url);
        QFETCH(std::optional<PageMatch>, expected);
        QCOMPARE(pageMatch(QUrl(url)), expected);
    }

    void pagesWithTitles()
    {
        const auto title = std::optional(QStringLiteral("Class 3 – bigbluebutton"));
        QCOMPARE(pageMatch(QUrl(QStringLiteral("https://bbb.example.org/html5client/join")), title), pm(Service::BigBlueButton));
        QCOMPARE(pageMatch(QUrl(QStringLiteral("https://bbb.example.org/html5client/join")), std::nullopt), std::nullopt);
        QCOMPARE(pageMatch(QUrl(QStringLiteral("https://meetings.dialpad.com/room/acme/standup")), std::nullopt),
                 pm(Service::Dialpad, "acme/standup"));
        const QString room(43, u'a');
        QCOMPARE(pageMatch(QUrl(QStringLiteral("https://talk.brave.com/") + room), std::nullopt), pm(Service::BraveTalk, qPrintable(room)));
        QCOMPARE(pageMatch(QUrl(QStringLiteral("https://acme.adobeconnect.com/Weekly")), std::optional(QStringLiteral("Adobe Connect - Weekly"))),
                 pm(Service::AdobeConnect, "acme.adobeconnect.com/Weekly"));
        QCOMPARE(pageMatch(QUrl(QStringLiteral("https://acme.adobeconnect.com/admin")), std::optional(QStringLiteral("Adobe Connect"))),
                 std::nullopt);
    }

    void titles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<PageMatch>>("expected");
        QTest::newRow("meet code") << "Meet - abc-defg-hij" << pm(Service::Meet, "abc-defg-hij");
        QTest::newRow("meet name") << "Standup - Google Meet" << pm(Service::Meet);
        QTest::newRow("teams") << "Weekly sync | Microsoft Teams" << pm(Service::Teams);
        QTest::newRow("zoom") << "Zoom Meeting" << pm(Service::Zoom);
        QTest::newRow("webex") << QString::fromUtf8("Webex reunión") << pm(Service::Webex);
        QTest::newRow("slack") << "Huddle in #general - Slack" << pm(Service::Slack);
        QTest::newRow("none") << "Calendar" << std::optional<PageMatch>();
        // Each rule on its own, and what falls short of it.
        QTest::newRow("meet code in a google meet title") << "Standup abc-defg-hij - Google Meet" << pm(Service::Meet, "abc-defg-hij");
        QTest::newRow("a code alone is no meet") << "Ticket abc-defg-hij" << std::optional<PageMatch>();
        QTest::newRow("meet, en dash") << QString::fromUtf8("Meet – Standup") << pm(Service::Meet);
        QTest::newRow("meet without a dash") << "Meet the team" << std::optional<PageMatch>();
        QTest::newRow("teams meeting at the end") << "Project meeting - Microsoft Teams" << pm(Service::Teams);
        QTest::newRow("teams alone") << "Chat - Microsoft Teams" << std::optional<PageMatch>();
        QTest::newRow("zoom prefix") << "Zoom - Standup" << pm(Service::Zoom);
        QTest::newRow("zoom workplace meeting") << "Zoom Workplace - team meeting" << pm(Service::Zoom);
        QTest::newRow("zoom workplace alone") << "Zoom Workplace" << std::optional<PageMatch>();
        QTest::newRow("webex meeting") << "Webex meeting" << pm(Service::Webex);
        QTest::newRow("webex alone") << "Webex" << std::optional<PageMatch>();
        QTest::newRow("slack alone") << "general - Slack" << std::optional<PageMatch>();
    }
    void titles()
    {
        QFETCH(QString, title);
        QFETCH(std::optional<PageMatch>, expected);
        QCOMPARE(titleMatch(title), expected);
    }

    void meetCodes()
    {
        QCOMPARE(meetCode(QStringLiteral("abc-defg-hij - Google Meet")), QStringLiteral("abc-defg-hij"));
        QCOMPARE(meetCode(QString::fromUtf8("Meet — abc-defg-hij")), QStringLiteral("abc-defg-hij"));
        QCOMPARE(meetCode(QStringLiteral("ABC-DEFG-HIJ")), std::nullopt);
    }

    void queryValues()
    {
        const QUrl url(QStringLiteral("https://x.example/?a=1&B=2&b=3&c&d=%41"));
        QCOMPARE(queryValue(QStringLiteral("A"), url), QStringLiteral("1"));
        QCOMPARE(queryValue(QStringLiteral("b"), url), std::nullopt); // repeated
        QCOMPARE(queryValue(QStringLiteral("c"), url), std::nullopt); // present without a value
        QCOMPARE(queryValue(QStringLiteral("d"), url), QStringLiteral("A"));
        QCOMPARE(queryValue(QStringLiteral("a"), QUrl(QStringLiteral("https://x.example/"))), std::nullopt);
    }
};

QTEST_APPLESS_MAIN(tst_MeetingCatalog)
#include "tst_MeetingCatalog.moc"
