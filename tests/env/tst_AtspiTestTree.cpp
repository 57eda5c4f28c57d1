// The tests' AT-SPI walks over a real program's tree (the test editor's window): breadth-first,
// within their bounds, and Skip and Stop taken as asked, since the end-to-end tests rely on a
// broken or endless tree never hanging them.

#include "atspi/AtspiTestTree.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QtTest>

using namespace qh::test;

namespace atspitree {

// One element a walk visited: its depth and its name and role, to tell the elements apart.
struct Visited {
    int depth = 0;
    QString what;
    bool operator==(const Visited &other) const { return depth == other.depth && what == other.what; }
};

enum class Policy { DescendAll, SkipTheWindows, StopAtAVisit };

// With StopAtAVisit the walk stops at its visit number `stopAt` (from 0).
QList<Visited> walked(AtspiAccessible *root, WalkBounds bounds, Policy policy, qsizetype stopAt = -1)
{
    QList<Visited> out;
    walkTree(
        root,
        [&](AtspiAccessible *node, int depth) {
            out.append({depth, roleNameOf(node) + QLatin1Char(' ') + nameOf(node)});
            if (depth == 1 && policy == Policy::SkipTheWindows)
                return Visit::Skip;
            if (policy == Policy::StopAtAVisit && out.size() == stopAt + 1)
                return Visit::Stop;
            return Visit::Descend;
        },
        bounds);
    return out;
}

} // namespace atspitree

using namespace atspitree;

Q_DECLARE_METATYPE(atspitree::Policy)

class TestAtspiTestTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariable("QUILLHAVEN_TEST_ENV") == QLatin1String("1"),
                 "this test reads another application: it only runs inside scripts/test-env");
        const int status = atspi_init();
        QVERIFY2(status == 0 || status == 1, "atspi_init failed");

        m_editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_editor.start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), {QStringLiteral("--text"), QStringLiteral("walked")});
        QVERIFY2(m_editor.waitForStarted(5000), qPrintable(m_editor.errorString()));
        QByteArray output;
        const QDeadlineTimer shown(10000);
        while (!output.contains("ready") && !shown.hasExpired() && m_editor.waitForReadyRead(int(shown.remainingTime())))
            output += m_editor.readAllStandardOutput();
        QVERIFY2(output.contains("ready"), "the editor did not show its window within 10 s");
        QVERIFY2(QTest::qWaitFor([&] { return bool(m_app = applicationOfProcess(m_editor.processId())); }, 10000),
                 "the editor did not appear on the accessibility bus within 10 s");
        // The whole tree, which every bounded walk below is a part of.
        QVERIFY2(QTest::qWaitFor([&] {
                     m_whole = walked(m_app.get(), {.nodes = 100000, .children = 100000}, Policy::DescendAll);
                     return std::any_of(m_whole.cbegin(), m_whole.cend(), [](const Visited &v) { return v.what == QLatin1String("text Text"); });
                 },
                 10000),
                 "the editor's field is not in its tree");
        // Deep and wide enough that each bound below cuts something off.
        QVERIFY2(m_whole.size() > 3 && m_whole.last().depth >= 2, "the editor's tree is too small to bound");
    }

    void cleanupTestCase()
    {
        m_app.reset();
        m_editor.terminate();
        if (!m_editor.waitForFinished(5000))
            m_editor.kill();
        atspi_exit();
    }

    void theWholeTreeIsWalkedBreadthFirst()
    {
        QCOMPARE(m_whole.first().depth, 0);
        for (qsizetype i = 1; i < m_whole.size(); ++i)
            QVERIFY2(m_whole.at(i).depth >= m_whole.at(i - 1).depth && m_whole.at(i).depth > 0,
                     qPrintable(QStringLiteral("%1 at depth %2 comes after depth %3")
                                    .arg(m_whole.at(i).what).arg(m_whole.at(i).depth).arg(m_whole.at(i - 1).depth)));
    }

    void aWalkKeepsToItsBoundsAndItsVisits_data()
    {
        QTest::addColumn<int>("nodes");
        QTest::addColumn<int>("children");
        QTest::addColumn<Policy>("policy");
        QTest::addColumn<QString>("expected");

        QTest::newRow("two elements at most") << 2 << 100000 << Policy::DescendAll << QStringLiteral("the first two");
        QTest::newRow("no children looked at") << 100000 << 0 << Policy::DescendAll << QStringLiteral("the root");
        QTest::newRow("one child of each") << 100000 << 1 << Policy::DescendAll << QStringLiteral("one per depth");
        QTest::newRow("the windows skipped") << 100000 << 100000 << Policy::SkipTheWindows << QStringLiteral("down to depth 1");
        QTest::newRow("stopped before the rest of a level") << 100000 << 100000 << Policy::StopAtAVisit
                                                            << QStringLiteral("up to the stop");
    }

    void aWalkKeepsToItsBoundsAndItsVisits()
    {
        QFETCH(int, nodes);
        QFETCH(int, children);
        QFETCH(Policy, policy);
        QFETCH(QString, expected);

        // The stop falls on an element with another at its depth after it, which a walk that went on
        // (or only left the element's children out) would visit.
        qsizetype stopAt = 1;
        while (stopAt + 1 < m_whole.size()
               && std::none_of(m_whole.cbegin() + stopAt + 1, m_whole.cend(), [&](const Visited &v) { return v.depth == m_whole.at(stopAt).depth; }))
            ++stopAt;
        QVERIFY2(stopAt + 1 < m_whole.size(), "the editor's tree has no level of two elements");
        const QList<Visited> got = walked(m_app.get(), {.nodes = nodes, .children = children}, policy, stopAt);
        if (expected == QLatin1String("the first two")) {
            QCOMPARE(got, m_whole.mid(0, 2));
        } else if (expected == QLatin1String("the root")) {
            QCOMPARE(got, m_whole.mid(0, 1));
        } else if (expected == QLatin1String("one per depth")) {
            // A chain: one element at each depth, down to the first leaf of the first children.
            QVERIFY(!got.isEmpty());
            for (qsizetype i = 0; i < got.size(); ++i)
                QCOMPARE(got.at(i).depth, int(i));
            QCOMPARE(got.first(), m_whole.first());
        } else if (expected == QLatin1String("down to depth 1")) {
            QList<Visited> shallow;
            for (const Visited &v : m_whole)
                if (v.depth <= 1)
                    shallow << v;
            QCOMPARE(got, shallow);
        } else {
            QCOMPARE(got, m_whole.mid(0, stopAt + 1));
        }
    }

    // The root is never the element found, even when it would match.
    void aDescendantIsBelowTheRoot()
    {
        const Accessible any = findDescendant(m_app.get(), [](AtspiAccessible *) { return true; });
        QVERIFY(any);
        QVERIFY(any.get() != m_app.get());
        const Accessible field = findNamed(m_app.get(), QStringLiteral("Text"));
        QVERIFY(field);
        QCOMPARE(textOf(field.get()), std::optional<QString>(QStringLiteral("walked")));
    }

private:
    QProcess m_editor;
    Accessible m_app;
    QList<Visited> m_whole;
};

QTEST_GUILESS_MAIN(TestAtspiTestTree)
#include "tst_AtspiTestTree.moc"
