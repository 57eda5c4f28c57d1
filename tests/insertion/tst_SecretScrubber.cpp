#include "insertion/context/SecretScrubber.h"

#include <QTest>

using namespace qh;

class tst_SecretScrubber : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scrub_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QString jwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("plain") << "Dear team, see you at 10." << "Dear team, see you at 10.";
        QTest::newRow("jwt") << "token " + jwt + " end" << "token [redacted] end";
        QTest::newRow("luhn-card-spaces") << "card 4111 1111 1111 1111 ok" << "card [redacted] ok";
        QTest::newRow("card-failing-luhn") << "card 4111 1111 1111 1112 ok" << "card 4111 1111 1111 1112 ok";
        QTest::newRow("twelve-digits") << "n 411111111111" << "n 411111111111";
        QTest::newRow("twenty-digits") << "n 12345678901234567890" << "n 12345678901234567890";
        QTest::newRow("thirty-two-digits") << "n " + QString(32, u'7') << "n [redacted]";
        QTest::newRow("forty-letters") << "x " + QString(40, u'z') << "x [redacted]";
        QTest::newRow("thirty-nine-letters") << "x " + QString(39, u'z') << "x " + QString(39, u'z');
        QTest::newRow("commit-id") << "at 3f786850e387550fdab836ed7e6dc881de23001b now" << "at [redacted] now";
        QTest::newRow("iban") << "IBAN GB82 WEST 1234 5698 7654 32 thanks" << "IBAN [redacted] thanks";
        QTest::newRow("api-key") << "key sk-abcdefghijklmnop1234 here" << "key [redacted] here";
        QTest::newRow("github") << "ghp_abcdefghijklmnopqrstuvwxyz0123 x" << "[redacted] x";
        QTest::newRow("github-pat") << "github_pat_11ABCDEFG0123456789_abcdefghij x" << "[redacted] x";
        QTest::newRow("slack") << "xoxb-1234567890-abcdef x" << "[redacted] x";
        QTest::newRow("aws") << "AKIAIOSFODNN7EXAMPLE x" << "[redacted] x";
        QTest::newRow("google") << "AIzaSyA-1234567890abcdefghijklmnopqrstu x" << "[redacted] x";
        QTest::newRow("key-block-closed")
            << "a\n-----BEGIN RSA PRIVATE KEY-----\nMIIE\nabc\n-----END RSA PRIVATE KEY-----\nb" << "a\n[redacted]\nb";
        QTest::newRow("key-block-open") << "a -----BEGIN OPENSSH PRIVATE KEY-----\nabc\ndef" << "a [redacted]";
        QTest::newRow("zero-width-split-token")
            << QStringLiteral("ghp_abcdefghij\u200Bklmnopqrstuvwxyz0123") << "[redacted]";
        QTest::newRow("bom-and-cr") << QStringLiteral("\uFEFFa\r\nb\tc") << "a\nb\tc";
        QTest::newRow("marker-stays") << "[redacted]" << "[redacted]";
    }
    void scrub()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(SecretScrubber::scrub(input), expected);
    }

    void luhn_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<bool>("passes");
        QTest::newRow("visa") << "4111111111111111" << true;
        QTest::newRow("changed") << "4111111111111112" << false;
        QTest::newRow("amex") << "378282246310005" << true;
    }
    void luhn()
    {
        QFETCH(QString, digits);
        QFETCH(bool, passes);
        QList<int> values;
        for (const QChar c : digits)
            values.append(c.digitValue());
        QCOMPARE(SecretScrubber::passesLuhnCheck(values), passes);
    }
};

QTEST_GUILESS_MAIN(tst_SecretScrubber)
#include "tst_SecretScrubber.moc"
