/*
 * Checks which links may be handed on for opening: an https address with a host passes, while
 * other schemes and incomplete addresses are turned down. Each row is parsed by QUrl before the
 * check sees it.
 */
#include "core/OutsideLinks.h"

#include <QTest>
#include <QUrl>

using namespace qh;

class tst_OutsideLinks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyHttpsWebPagesOpen_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("meeting page") << QStringLiteral("https://zoom.us/j/123456789") << true;
        QTest::newRow("any web page") << QStringLiteral("https://example.com/agenda?week=3") << true;
        // QUrl turns the scheme into lower case, so this counts as https.
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://meet.example.com/abc") << true;
        QTest::newRow("plain http") << QStringLiteral("http://zoom.us/j/123456789") << false;
        QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("desktop entry") << QStringLiteral("file:///home/me/.local/share/applications/run.desktop") << false;
        QTest::newRow("another program") << QStringLiteral("zoommtg://zoom.us/join?confno=123456789") << false;
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
        // Three slashes leave the host empty, so the right scheme alone is not enough.
        QTest::newRow("https without a host") << QStringLiteral("https:///etc/passwd") << false;
        // Without a scheme QUrl reads the whole text as a relative path.
        QTest::newRow("relative") << QStringLiteral("zoom.us/j/123456789") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void onlyHttpsWebPagesOpen()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        QCOMPARE(mayOpenOutsideLink(QUrl(link)), opens);
    }
};

QTEST_GUILESS_MAIN(tst_OutsideLinks)
#include "tst_OutsideLinks.moc"
