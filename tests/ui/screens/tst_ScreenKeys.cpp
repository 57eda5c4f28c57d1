// Every screen of the catalogue, built as for its picture, with the focus walked through each of
// its controls (the renderer's --keys): no key that two shortcuts share there, so that Qt would
// run neither, and no key of a view that a card covers. What the walk checks is tried on small
// fixtures in tst_ShortcutAudit.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString renderer = QStringLiteral(QUILLHAVEN_SCREENSHOTS_BIN);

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
        // The failed screens and their problems only: the whole list is longer than a message may be.
        static const QRegularExpression passed(QStringLiteral(R"(^\S+\s+keys$)"));
        QStringList problems;
        for (const QString &line : lines) {
            if (!passed.match(line).hasMatch())
                problems.append(line);
        }
        problems = problems.mid(0, 80);
        QVERIFY2(audit.exitStatus() == QProcess::NormalExit && audit.exitCode() == 0,
                 qPrintable(problems.isEmpty() ? QStringLiteral("the renderer ended without a report") : problems.join(QLatin1Char('\n'))));
        // The walk went through the whole catalogue.
        QVERIFY2(lines.size() > 100, qPrintable(lines.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(tst_ScreenKeys)
#include "tst_ScreenKeys.moc"
