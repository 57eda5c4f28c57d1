// whisper.cpp's and ggml's own lines: quiet unless asked for (a model load alone says dozens of
// lines), warnings and errors always shown, the home folder never spelled out.
#include "speech/SpeechLogging.h"

#include "SpeechTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

// One message as the handler received it. The strings are copies, so they stay valid after the
// handler returns.
struct Captured {
    QtMsgType type;
    QString category;
    QString text;
};
// Global because a Qt message handler is a plain function with no object to write to.
QList<Captured> captured;

// Every engine line, whatever category it arrives in.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Other messages are dropped here, not passed on to the previous handler, so while this one is
    // installed they do not reach the test output.
    if (message.startsWith(QLatin1String("engine_log")))
        captured.append({type, QString::fromUtf8(context.category), message});
}

// Loads the model as the engine would, with the application's log routing in place.
void loadModel(const QString &path)
{
    whisper_context_params params = whisper_context_default_params();
    // Loading stays on the CPU. A failed load returns null and leaves nothing to free; the context
    // is released at once because only the lines logged on the way matter.
    params.use_gpu = false;
    if (whisper_context *context = whisper_init_from_file_with_params(qPrintable(path), params))
        whisper_free(context);
}

} // namespace

class tst_SpeechLogging : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Written once under the temporary home and then loaded by several tests, so it must stay in
    // place until the last of them.
    QString m_model;

private Q_SLOTS:
    // HOME is changed before anything is loaded, so that the model's path lies inside what counts
    // as the home folder. The engine's logs are routed into Qt first, and the handler then
    // collects them from there.
    void initTestCase()
    {
        // The engine's lines name the model under the user's home folder.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        m_model = QDir(m_home.path()).filePath(QStringLiteral(".local/share/Quillhaven/Models/ggml-test.bin"));
        QVERIFY(QDir().mkpath(QFileInfo(m_model).path()));
        QVERIFY(test::writeTestWhisperModel(m_model));
        routeSpeechEngineLogs();
        qInstallMessageHandler(capture);
    }

    // Runs before every test and data row. Dropping the filter rules keeps the debug rule set by
    // one test from making the engine talkative in the next.
    void init()
    {
        captured.clear();
        QLoggingCategory::setFilterRules(QString());
    }

    // The home folder is shortened only where a path component ends: a sibling folder whose name
    // merely begins the same way is left alone. Every occurrence in a line is replaced, and white
    // space at both ends is trimmed.
    void engineText_data()
    {
        const QString home = m_home.path();
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("path under home") << "whisper_init: loading model from '" + home + "/Models/a.bin'\n"
                                         << "whisper_init: loading model from '~/Models/a.bin'";
        QTest::newRow("home itself") << home << "~";
        QTest::newRow("a longer folder name") << home + "x/a.bin" << home + "x/a.bin";
        QTest::newRow("twice") << home + "/a " + home + "/b" << "~/a ~/b";
        QTest::newRow("no path") << "  ggml_backend: CPU  " << "ggml_backend: CPU";
        QTest::newRow("only a line break") << "\n" << "";
    }
    void engineText()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(speechEngineLogText(text.toUtf8().constData()), logged);
    }

    void loadingSaysNothingByDefault()
    {
        loadModel(m_model);
        // value(0) gives a default entry when the list is empty, so building the failure text does
        // not depend on a line having arrived.
        QVERIFY2(captured.isEmpty(), qPrintable(captured.value(0).text));
    }

    void everythingWhenAskedFor()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.speech.engine.debug=true"));
        loadModel(m_model);
        // Without this count the checks inside the loop would pass on an empty list.
        QVERIFY(captured.size() > 5);
        bool namesModel = false;
        for (const Captured &line : std::as_const(captured)) {
            QCOMPARE(line.category, QStringLiteral("quillhaven.speech.engine"));
            QCOMPARE(line.type, QtDebugMsg);
            QVERIFY2(!line.text.contains(m_home.path()), qPrintable(line.text));
            // A line that never mentioned the model would also be free of the home folder, so at
            // least one has to show the shortened path.
            namesModel = namesModel || line.text.contains(QStringLiteral("~/.local/share/Quillhaven/Models/ggml-test.bin"));
        }
        QVERIFY(namesModel);
    }

    // No filter rule is set here, so the lines get through on their severity alone: a missing
    // model file is logged as warnings, in the same category and with the same shortened path.
    void failuresAreAlwaysShown()
    {
        loadModel(QDir(m_home.path()).filePath(QStringLiteral("missing.bin")));
        QVERIFY(!captured.isEmpty());
        bool namesModel = false;
        for (const Captured &line : std::as_const(captured)) {
            QCOMPARE(line.category, QStringLiteral("quillhaven.speech.engine"));
            QCOMPARE(line.type, QtWarningMsg);
            QVERIFY2(!line.text.contains(m_home.path()), qPrintable(line.text));
            namesModel = namesModel || line.text.contains(QStringLiteral("~/missing.bin"));
        }
        QVERIFY(namesModel);
    }
};

QTEST_GUILESS_MAIN(tst_SpeechLogging)
#include "tst_SpeechLogging.moc"
