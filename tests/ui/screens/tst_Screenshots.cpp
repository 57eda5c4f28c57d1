// The screenshot renderer over the whole catalogue, as scripts/screenshots runs it: every screen
// in both looks at scale 1 and 2, with no Qt warning, no unreachable state and no picture that
// is empty, blank or of the wrong size.

#include "sentinel/KnownFaults.h"

#include <algorithm>

#include <QDir>
#include <QProcessEnvironment>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString renderer = QStringLiteral(QUILLHAVEN_SCREENSHOTS_BIN);

struct Listed {
    QString name;
    QSize size;
};

// Two distinct colours at least: a picture of one colour drew nothing.
bool drawsSomething(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

} // namespace

class tst_Screenshots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_out.isValid());
        QProcess list;
        list.start(renderer, {QStringLiteral("--list")});
        QVERIFY(list.waitForFinished(60000));
        QCOMPARE(list.exitCode(), 0);
        static const QRegularExpression line(QStringLiteral("^([a-z0-9-]+) (\\d+)x(\\d+)$"));
        for (const QString &text : QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = line.match(text);
            QVERIFY2(m.hasMatch(), qPrintable(text));
            m_screens.append({m.captured(1), QSize(m.captured(2).toInt(), m.captured(3).toInt())});
        }
        QVERIFY(!m_screens.isEmpty());

        QProcess render;
        render.setProcessChannelMode(QProcess::MergedChannels);
        // The services the screens build log what they do; only warnings tell of a fault here.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;*.info=false"));
        render.setProcessEnvironment(environment);
        render.start(renderer, {QStringLiteral("--out"), m_out.path()});
        QVERIFY(render.waitForFinished(1100000));
        // Only what went wrong (failed screens, their problems, Qt's warnings): the whole log is
        // longer than a test message may be.
        static const QRegularExpression passed(QStringLiteral(R"(^\S+\s+(light|dark)\s+@\dx\s+\d+ ms$)"));
        static const QRegularExpression fontNotice(QStringLiteral(R"(^\s*OpenType support missing for ".*", script \d+$)"));
        QStringList problems;
        QStringList lastDrawn; // a crash comes while drawing the screen after these
        const QString output = QString::fromUtf8(render.readAll());
        // The sentinel's known faults of this test that the renderer met: one listed but met in no
        // lane no longer occurs, and its line goes.
        const QSet<QString> met = qh::sentinel::knownFaultsMetIn(output);
        for (const QString &text : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (text.startsWith(qh::sentinel::knownFaultMetPrefix))
                continue;
            if (passed.match(text).hasMatch()) {
                lastDrawn.append(text);
                if (lastDrawn.size() > 3)
                    lastDrawn.removeFirst();
            } else if (!fontNotice.match(text).hasMatch())
                problems.append(text);
        }
        // A crash is told by the last lines, and by how the renderer ended: one that finished
        // every screen and still failed crashed or ended with a code of its own.
        problems = problems.mid(std::max<qsizetype>(0, problems.size() - 60));
        const bool rendered = render.exitStatus() == QProcess::NormalExit && render.exitCode() == 0;

        if (!rendered) {
            problems.append(QStringLiteral("last drawn: ") + lastDrawn.join(QStringLiteral("; ")));
            problems.append(render.exitStatus() == QProcess::CrashExit
                                ? QStringLiteral("the renderer crashed")
                                : QStringLiteral("the renderer's exit code: %1").arg(render.exitCode()));
        }
        QVERIFY2(rendered, qPrintable(problems.join(QLatin1Char('\n'))));
        QStringList stale;
        for (const QString &line : qh::sentinel::knownFaultsNotMetIn(QStringLiteral(QUILLHAVEN_SENTINEL_KNOWN_FAULTS),
                                                                 qEnvironmentVariable("QUILLHAVEN_TEST_CLASS"), met))
            stale << qh::sentinel::staleKnownFaultText(line);
        QVERIFY2(stale.isEmpty(), qPrintable(stale.join(QLatin1Char('\n'))));
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        for (const Listed &screen : m_screens) {
            for (const char *look : {"light", "dark"}) {
                for (int scale : {1, 2}) {
                    const QString file = QStringLiteral("%1-%2%3.png").arg(screen.name, QLatin1String(look),
                                                                           scale == 1 ? QString() : QStringLiteral("@2x"));
                    QTest::newRow(qPrintable(file)) << file << screen.size * scale;
                }
            }
        }
    }
    void pictures()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        const QImage image(QDir(m_out.path()).filePath(file));
        QVERIFY2(!image.isNull(), "missing or unreadable");
        QCOMPARE(image.size(), size);
        QVERIFY2(drawsSomething(image), "the picture is one colour");
    }

    // A picture does not depend on the screens drawn before it in the same process: drawn alone,
    // these (whose pointer-driven steps used to meet the pointer an earlier screen left on them)
    // come out as in the whole run.
    void drawnAloneAsInTheWholeRun()
    {
        const QStringList screens{QStringLiteral("questions-page-coverage"), QStringLiteral("meeting-summary"),
                                  QStringLiteral("widget-context-menu-meeting")};
        QTemporaryDir alone;
        QVERIFY(alone.isValid());
        QProcess render;
        render.setProcessChannelMode(QProcess::MergedChannels);
        render.start(renderer, QStringList{QStringLiteral("--scale"), QStringLiteral("1"), QStringLiteral("--out"), alone.path()} + screens);
        QVERIFY(render.waitForFinished(120000));
        QVERIFY2(render.exitCode() == 0, render.readAll().constData());
        for (const QString &screen : screens) {
            for (const char *look : {"light", "dark"}) {
                const QString file = QStringLiteral("%1-%2.png").arg(screen, QLatin1String(look));
                const QImage drawn(QDir(alone.path()).filePath(file));
                QVERIFY2(!drawn.isNull(), qPrintable(file));
                QVERIFY2(drawn == QImage(QDir(m_out.path()).filePath(file)), qPrintable(file));
            }
        }
    }

    void nothingElseIsWritten()
    {
        QSet<QString> expected;
        for (const Listed &screen : m_screens) {
            for (const char *suffix : {"-light.png", "-dark.png", "-light@2x.png", "-dark@2x.png"})
                expected.insert(screen.name + QLatin1String(suffix));
        }
        const QStringList written = QDir(m_out.path()).entryList(QDir::Files);
        QCOMPARE(QSet<QString>(written.begin(), written.end()), expected);
    }

private:
    QTemporaryDir m_out;
    QList<Listed> m_screens;
};

QTEST_GUILESS_MAIN(tst_Screenshots)
#include "tst_Screenshots.moc"
