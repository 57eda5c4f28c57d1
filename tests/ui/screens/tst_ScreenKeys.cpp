// Every screen of the catalogue, built as for its picture, with the focus walked through each of
// its controls (the renderer's --keys): no key that two shortcuts share there, so that Qt would
// run neither, no key of a view that a card covers, and no key that a view under a card takes
// in its own keyPressEvent, the cards read from what lies where. What the walk checks is tried
// on small fixtures in tst_ShortcutAudit and tst_KeyReach.

#include "sentinel/KnownFaults.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

const QString renderer = QStringLiteral(QUILLHAVEN_SCREENSHOTS_BIN);

// The departures the walk finds that wait for their mend, each a screen and the start of its
// problem. A screen here must fail with exactly these, so a mended one leaves the list and a new
// fault fails. None waits now.
struct Known {
    const char *screen;
    const char *problem;
};
const QList<Known> known;

} // namespace

class tst_ScreenKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noKeyIsSharedOrCovered()
    {
        QProcess audit;
        audit.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;*.info=false"));
        audit.setProcessEnvironment(environment);
        audit.start(renderer, {QStringLiteral("--keys")});
        QVERIFY(audit.waitForFinished(280000));
        const QStringList lines = QString::fromUtf8(audit.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The failed screens and their problems only: the whole list is longer than a message may
        // be. A known departure is left out, and one no longer found is a problem of its own.
        static const QRegularExpression passed(QStringLiteral(R"(^\S+\s+keys$)"));
        static const QRegularExpression failed(QStringLiteral(R"(^(\S+)\s+keys\s+FAILED$)"));
        static const QRegularExpression summary(QStringLiteral(R"(^\d+ screens' keys walked)"));
        QStringList problems;
        QList<const Known *> seen;
        QString screen;
        // The sentinel's known faults of this test that the walk met: one listed but not met no
        // longer occurs, and its line goes.
        QSet<QString> met;
        for (const QString &line : lines) {
            if (line.startsWith(qh::sentinel::knownFaultMetPrefix)) {
                met.unite(qh::sentinel::knownFaultsMetIn(line));
                continue;
            }
            if (passed.match(line).hasMatch() || summary.match(line).hasMatch()) {
                screen.clear();
                continue;
            }
            if (const QRegularExpressionMatch m = failed.match(line); m.hasMatch()) {
                screen = m.captured(1);
                continue;
            }
            if (!line.startsWith(QLatin1Char(' ')))
                screen.clear();
            // A problem is told indented under its screen; anything else is the toolkit's talk.
            if (screen.isEmpty() || !line.startsWith(QStringLiteral("    ")))
                continue;
            const QString problem = line.trimmed();
            const Known *match = nullptr;
            for (const Known &k : known)
                if (screen == QLatin1String(k.screen) && problem.startsWith(QLatin1String(k.problem)))
                    match = &k;
            if (match)
                seen.append(match);
            else
                problems.append(screen + QStringLiteral(": ") + problem);
        }
        for (const Known &k : known)
            if (!seen.contains(&k))
                problems.append(QStringLiteral("%1 no longer fails with \"%2\": remove it from the known departures")
                                    .arg(QLatin1String(k.screen), QLatin1String(k.problem)));
        for (const QString &line : qh::sentinel::knownFaultsNotMetIn(QStringLiteral(QUILLHAVEN_SENTINEL_KNOWN_FAULTS),
                                                                 qEnvironmentVariable("QUILLHAVEN_TEST_CLASS"), met))
            problems.append(qh::sentinel::staleKnownFaultText(line));
        problems = problems.mid(0, 80);
        QVERIFY2(audit.exitStatus() == QProcess::NormalExit && problems.isEmpty(),
                 qPrintable(problems.isEmpty() ? QStringLiteral("the renderer ended without a report") : problems.join(QLatin1Char('\n'))));
        // The walk went through the whole catalogue.
        QVERIFY2(lines.size() > 100, qPrintable(lines.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(tst_ScreenKeys)
#include "tst_ScreenKeys.moc"
