#include "core/Logging.h"

#include <QTest>

class tst_Logging : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The switch is read from the environment on first use.
    void initTestCase()
    {
        qputenv("QUILLHAVEN_LOG_PRIVATE", "1");
        QVERIFY(qh::logPrivateValues());
    }
    void init() { qh::setLogPrivateValues(false); }
    void cleanup() { qh::setLogPrivateValues(false); }

    void formatsKeyValuePairs_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QVariant(QStringLiteral("default")) << QStringLiteral("ev k=default");
        QTest::newRow("integer") << QVariant(42) << QStringLiteral("ev k=42");
        QTest::newRow("boolean") << QVariant(true) << QStringLiteral("ev k=true");
        QTest::newRow("space quoted") << QVariant(QStringLiteral("a b")) << QStringLiteral("ev k=\"a b\"");
        QTest::newRow("quote escaped") << QVariant(QStringLiteral("say \"hi\""))
                                       << QStringLiteral("ev k=\"say \\\"hi\\\"\"");
        QTest::newRow("equals quoted") << QVariant(QStringLiteral("a=b")) << QStringLiteral("ev k=\"a=b\"");
        QTest::newRow("newline escaped") << QVariant(QStringLiteral("a\nb")) << QStringLiteral("ev k=\"a\\nb\"");
        QTest::newRow("empty") << QVariant(QString()) << QStringLiteral("ev k=\"\"");
    }
    void formatsKeyValuePairs()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(qh::LogEvent(QStringLiteral("ev")).add(QStringLiteral("k"), value).toString(), expected);
    }

    void redactsPrivateValuesUnlessSwitchedOn()
    {
        const auto event = [] {
            return qh::LogEvent(QStringLiteral("recording_started"))
                .add(QStringLiteral("device"), QStringLiteral("default"))
                .addPrivate(QStringLiteral("file"), QStringLiteral("/home/a/x.wav"))
                .toString();
        };
        QCOMPARE(event(), QStringLiteral("recording_started device=default file=<private>"));
        QCOMPARE(qh::privateValue(QStringLiteral("secret")), QStringLiteral("<private>"));

        qh::setLogPrivateValues(true);
        QVERIFY(qh::logPrivateValues());
        QCOMPARE(event(), QStringLiteral("recording_started device=default file=/home/a/x.wav"));
        QCOMPARE(qh::privateValue(QStringLiteral("secret")), QStringLiteral("secret"));
    }

    void streamsUnquotedIntoTheCategory()
    {
        QCOMPARE(QString::fromLatin1(lcCore().categoryName()), QStringLiteral("quillhaven.core"));
        QString captured;
        {
            QDebug debug(&captured);
            debug << qh::LogEvent(QStringLiteral("started")).add(QStringLiteral("n"), 1);
        }
        QCOMPARE(captured.trimmed(), QStringLiteral("started n=1"));
    }
};

QTEST_GUILESS_MAIN(tst_Logging)
#include "tst_Logging.moc"
