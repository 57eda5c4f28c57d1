/*
 * Checks how log events are written as key=value text, how private values are hidden, and which
 * messages get through the default filter. The private switch, the filter rules and the message
 * handler are global to the process, so the tests set them and put them back. Two values come from
 * the environment and must be there before they are first read: the logging rules in main, the
 * private switch in initTestCase.
 */
#include "core/Logging.h"

#include <QScopeGuard>
#include <QTest>

// A category a person debugging asks for through the environment (set in main below).
Q_LOGGING_CATEGORY(lcAskedFor, "quillhaven.test.asked")
Q_LOGGING_CATEGORY(lcOther, "someone.else")

namespace {
// Filled by keepMessage. qInstallMessageHandler takes a plain function pointer, which can't carry
// captured state, so the list lives outside the test class.
QStringList s_printed;
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_printed << message;
}
} // namespace

class tst_Logging : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The switch is read from the environment on first use.
    void initTestCase()
    {
        // Qt Test runs this before the first init(), so the value from the environment is seen
        // before init() overrides it. An earlier call to logPrivateValues() would already have
        // used up the first read.
        qputenv("QUILLHAVEN_LOG_PRIVATE", "1");
        QVERIFY(qh::logPrivateValues());
    }
    // Runs before each test function and each data row, so a test that switched private values on
    // and then failed can't affect the next.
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
        // The inner quotes get a backslash and the whole value is quoted, so its space and quotes
        // can't be taken for the end of the pair.
        QTest::newRow("quote escaped") << QVariant(QStringLiteral("say \"hi\""))
                                       << QStringLiteral("ev k=\"say \\\"hi\\\"\"");
        QTest::newRow("equals quoted") << QVariant(QStringLiteral("a=b")) << QStringLiteral("ev k=\"a=b\"");
        QTest::newRow("newline escaped") << QVariant(QStringLiteral("a\nb")) << QStringLiteral("ev k=\"a\\nb\"");
        // An empty value is written as a pair of quotes, so the key is not left with nothing after
        // the equals sign.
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
        // Builds a new event on each call, so the same input is written once with the switch off
        // and once with it on.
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
            // The inner scope ends the stream before the text is read; trimmed() drops the space
            // QDebug may add after an item.
            QDebug debug(&captured);
            debug << qh::LogEvent(QStringLiteral("started")).add(QStringLiteral("n"), 1);
        }
        QCOMPARE(captured.trimmed(), QStringLiteral("started n=1"));
    }

    void defaultFilterPrintsWarningsAndErrorsOnly_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<bool>("info");
        QTest::newRow("ours") << QStringLiteral("quillhaven.core") << false << false;
        QTest::newRow("another library's") << QStringLiteral("someone.else") << false << false;
        // The rule set in main names only the info level, so debug is off for this category while
        // info stays on.
        QTest::newRow("asked for in QT_LOGGING_RULES") << QStringLiteral("quillhaven.test.asked") << false << true;
    }
    void defaultFilterPrintsWarningsAndErrorsOnly()
    {
        QFETCH(QString, category);
        QFETCH(bool, debug);
        QFETCH(bool, info);
        const QLoggingCategory &cat = category == QLatin1String("quillhaven.core") ? lcCore()
            : category == QLatin1String("someone.else")                            ? lcOther()
                                                                                   : lcAskedFor();
        QCOMPARE(QString::fromLatin1(cat.categoryName()), category);
        // Without the filter Qt prints everything of a category it knows nothing about.
        QVERIFY(cat.isInfoEnabled());

        qh::applyDefaultLogFilter();
        // Clears the rules even when a check below returns early. The next row needs this, as it
        // first expects info to be enabled.
        const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        QCOMPARE(cat.isDebugEnabled(), debug);
        QCOMPARE(cat.isInfoEnabled(), info);
        QVERIFY(cat.isWarningEnabled());
        QVERIFY(cat.isCriticalEnabled());

        s_printed.clear();
        const auto previous = qInstallMessageHandler(keepMessage);
        qCInfo(cat).noquote() << "MEMORY [after_asr]: 312.5 MB";
        qCWarning(cat).noquote() << "device_lost";
        // Put back before the comparison, because a failing QCOMPARE returns at once and would
        // leave keepMessage swallowing the test's own output.
        qInstallMessageHandler(previous);
        QStringList expected;
        if (info)
            expected << QStringLiteral("MEMORY [after_asr]: 312.5 MB");
        expected << QStringLiteral("device_lost");
        QCOMPARE(s_printed, expected);
    }
};

int main(int argc, char *argv[])
{
    // Must come before the application object, since Qt reads this variable when its logging
    // starts up.
    qputenv("QT_LOGGING_RULES", "quillhaven.test.asked.info=true");
    QCoreApplication app(argc, argv);
    tst_Logging test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Logging.moc"
