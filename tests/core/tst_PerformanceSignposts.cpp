/*
 * Checks that timed intervals and single events are logged as begin, end and event messages, and
 * that the measured body runs whether or not the log is on. Each test switches the signpost
 * category through Qt's filter rules, and those that read the log install capture, which collects
 * into the shared list. The handler is put back before the checks, because a failing check returns
 * from the test at once.
 */
#include "core/PerformanceSignposts.h"

#include <QTest>
#include <qcoro/qcorotask.h>

using namespace qh;

namespace {

QStringList messages;

// Keeps only the signpost category, so a message from Qt or other code can't upset the counts and
// positions checked below.
void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QLatin1String(context.category) == QLatin1String("quillhaven.core.signposts"))
        messages << message;
}

} // namespace

class tst_PerformanceSignposts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { messages.clear(); }

    void disabledStillRunsTheBodyOnce()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.core.signposts.debug=false"));
        int runs = 0;
        // A single run gives 1 * 7 = 7; a second would make runs 2 and return 14.
        const int result = PerformanceSignposts::interval("Clipboard restore", [&] { return ++runs * 7; });
        QCOMPARE(runs, 1);
        QCOMPARE(result, 7);
        PerformanceSignposts::event("History add");
    }

    void asynchronousBody()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.core.signposts.debug=true"));
        const auto previous = qInstallMessageHandler(capture);
        auto body = []() -> QCoro::Task<int> { co_return 42; };
        // body() is called before interval() is entered, so this covers a task that has already
        // started; only the two marks and the result are checked.
        const int result = QCoro::waitFor(PerformanceSignposts::interval("Clipboard backup", body()));
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(result, 42);
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages[0].startsWith(QStringLiteral("begin name=\"Clipboard backup\"")));
        QVERIFY(messages[1].startsWith(QStringLiteral("end name=\"Clipboard backup\"")));
    }

    // A task runs as soon as it is called: given the call, the interval begins before it.
    void asynchronousBodyStartedInside()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.core.signposts.debug=true"));
        const auto previous = qInstallMessageHandler(capture);
        auto start = []() -> QCoro::Task<int> {
            messages << QStringLiteral("body started");
            co_return 7;
        };
        // Passes the callable itself, not a task, which lets the begin mark come before "body
        // started".
        const int result = QCoro::waitFor(PerformanceSignposts::interval("Clipboard backup", start));
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(result, 7);
        QCOMPARE(messages.size(), 3);
        QVERIFY(messages[0].startsWith(QStringLiteral("begin name=\"Clipboard backup\"")));
        QCOMPARE(messages[1], QStringLiteral("body started"));
        QVERIFY(messages[2].startsWith(QStringLiteral("end name=\"Clipboard backup\"")));
    }

    void enabledMarksBeginEndAndEvents()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.core.signposts.debug=true"));
        const auto previous = qInstallMessageHandler(capture);
        PerformanceSignposts::event("History add");
        PerformanceSignposts::event("History add");
        // Both intervals have the same name and overlap, so only the id can match an end to its
        // begin.
        auto outer = PerformanceSignposts::begin("Widget visibility");
        auto inner = PerformanceSignposts::begin("Widget visibility");
        PerformanceSignposts::end(inner);
        PerformanceSignposts::end(outer);
        PerformanceSignposts::end(outer); // already ended
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());

        // In order: two events, begin outer, begin inner, end inner, end outer, and the repeated
        // end. So messages[5] is the proper end of outer and messages[6] the complaint about
        // ending it twice.
        QCOMPARE(messages.size(), 7);
        QCOMPARE(messages[0], QStringLiteral("event name=\"History add\""));
        QCOMPARE(messages[1], messages[0]);
        QVERIFY(outer.id != inner.id);
        QVERIFY(messages[2].startsWith(QStringLiteral("begin name=\"Widget visibility\" id=")));
        QVERIFY(!messages[5].contains(QStringLiteral("[Error]")));
        QVERIFY(messages[6].endsWith(QStringLiteral("[Error] Interval already ended")));
    }
};

QTEST_GUILESS_MAIN(tst_PerformanceSignposts)
#include "tst_PerformanceSignposts.moc"
