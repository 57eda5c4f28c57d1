// The real quillhaven-ai binary as the application and a team start it: the stdin configuration,
// the event lines, the token, the health check, the team flags with TLS, a taken port, a bad
// model, idle exit and a graceful SIGTERM.
#include "AiServiceProcess.h"

#include "aiservice/StandInOpenAi.h"
#include "modelgen/LlamaModelGen.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslError>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace qh::test;

// The tests that start the program each own a Service on the stack and give it either a
// configuration line or command-line flags. They then read its event lines: nextEvent() pins the
// order, while eventNamed() asks for one kind of line. What the tests share is the temporary
// directory, the model written once in initTestCase() and the network manager, so a test must not
// change the model file itself.
class TestAiServiceProgram : public QObject {
    Q_OBJECT

private:
    // Holds the model, its damaged copies, the certificate, the key and the token files, and is
    // removed with its contents when the test object goes. File names must stay distinct between
    // tests, which is why there is both a "token" and a "flags-token".
    QTemporaryDir m_dir;
    // Empty until initTestCase() has run. The _data functions run after that, so they can already
    // build configurations with this path.
    QString m_model;
    QNetworkAccessManager m_network;

    // The scheme defaults to http, so a test against a TLS port has to pass https itself.
    QUrl url(const QJsonObject &listening, const QString &path, const QString &scheme = QStringLiteral("http")) const
    {
        return serviceUrl(listening, path, scheme);
    }

private Q_SLOTS:
    // Runs before the other slots. If a check fails here, Qt Test does not go on to the tests,
    // which would have no model to load.
    void initTestCase()
    {
        QVERIFY(QFile::exists(kProgram));
        QVERIFY(m_dir.isValid());
        // The base name matters: the ready event reports the model as the file name without its
        // extension, so tiny-instruct.gguf has to come back as "tiny-instruct".
        m_model = m_dir.filePath(QStringLiteral("tiny-instruct.gguf"));
        QVERIFY(qh::modelgen::writeLlamaModel(m_model.toStdString(), *qh::modelgen::llamaPreset("test")).ok);
        // Requests go straight to the loopback address, even where the machine or application has
        // a proxy configured.
        m_network.setProxy(QNetworkProxy::NoProxy);
    }

    void startsListensAndGuardsItsRoutes()
    {
        Service service;
        service.startWithConfig(localConfig(m_model));
        const QJsonObject listening = service.nextEvent();
        QCOMPARE(listening.value(QStringLiteral("event")).toString(), QStringLiteral("listening"));
        QCOMPARE(listening.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.0.1"));
        QVERIFY(listening.value(QStringLiteral("port")).toInt() > 0);
        // Reading with nextEvent() asserts the order too: the port is open before the model starts
        // loading, and ready comes last.
        QCOMPARE(service.nextEvent().value(QStringLiteral("event")).toString(), QStringLiteral("model-loading"));
        const QJsonObject ready = service.nextEvent();
        QCOMPARE(ready.value(QStringLiteral("event")).toString(), QStringLiteral("ready"));
        QCOMPARE(ready.value(QStringLiteral("contextTokens")).toInt(), 1024);
        QCOMPARE(ready.value(QStringLiteral("model")).toString(), QStringLiteral("tiny-instruct"));

        // The health check takes no token and says nothing but its status.
        const Answer health = request(m_network, "HEAD", url(listening, QStringLiteral("/health")));
        QCOMPARE(health.status, 200);
        QVERIFY(health.body.isEmpty());
        // Everything else needs the token.
        QCOMPARE(request(m_network, "GET", url(listening, QStringLiteral("/v1/live"))).status, 401);
        // A wrong token gets the same 401 as a missing one; the error code in the JSON body names
        // the reason.
        const Answer wrong = request(m_network, "GET", url(listening, QStringLiteral("/v1/live")), "test-token-0123456789abcdeX");
        QCOMPARE(wrong.status, 401);
        QCOMPARE(QJsonDocument::fromJson(wrong.body).object().value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
                 QStringLiteral("invalid_token"));
        // Sent with the right token, so that the 404 comes from the routing and not from the token
        // guard.
        QCOMPARE(request(m_network, "GET", url(listening, QStringLiteral("/nowhere")), kToken).status, 404);
        // Instant dictation is answered as unavailable.
        const Answer live = request(m_network, "GET", url(listening, QStringLiteral("/v1/live")), kToken);
        QCOMPARE(live.status, 503);
        QCOMPARE(QJsonDocument::fromJson(live.body).object().value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
                 QStringLiteral("provider_unavailable"));

        // SIGTERM: a graceful stop.
        ::kill(pid_t(service.process().processId()), SIGTERM);
        // The reason tells this stop from the idle one, which reports "idle" and also exits with
        // 0.
        const QJsonObject stopping = service.eventNamed(QStringLiteral("stopping"));
        QCOMPARE(stopping.value(QStringLiteral("reason")).toString(), QStringLiteral("signal"));
        // An unhandled SIGTERM would kill the process, so a normal exit code of 0 shows that the
        // program caught the signal and shut itself down.
        QCOMPARE(service.exitCode(), 0);
    }

    void healthIsUnavailableWhileTheModelLoads()
    {
        // A server whose model list never comes: the back end stays loading.
        qh::test::StandInAiService standIn;
        QVERIFY(standIn.start());
        // Must be set before the service starts, since the service asks for the model list on its
        // own and the first request has to hang.
        standIn.setReply("GET", QStringLiteral("/v1/models"), qh::test::StandInReply::neverAnswer());
        Service service;
        QJsonObject config = localConfig(m_model);
        config.insert(QStringLiteral("backend"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("openai")},
                                                             {QStringLiteral("baseUrl"), standIn.url(QStringLiteral("/v1")).toString()},
                                                             {QStringLiteral("model"), QStringLiteral("tiny")},
                                                             {QStringLiteral("apiKey"), QStringLiteral("sk-secret-key")}});
        service.startWithConfig(config);
        const QJsonObject listening = service.eventNamed(QStringLiteral("listening"));
        QVERIFY(!listening.isEmpty());
        // Waiting for this request proves that the service has reached its back end and is stuck
        // there. Only then does the 503 below speak for the loading state.
        QTRY_VERIFY(!standIn.requests("GET", QStringLiteral("/v1/models")).isEmpty());
        QCOMPARE(standIn.requests("GET", QStringLiteral("/v1/models")).first().header("Authorization"), QByteArray("Bearer sk-secret-key"));
        QCOMPARE(request(m_network, "HEAD", url(listening, QStringLiteral("/health"))).status, 503);
        ::kill(pid_t(service.process().processId()), SIGTERM);
        QCOMPARE(service.exitCode(), 0);
        // The key is never printed.
        QVERIFY(!service.process().readAllStandardError().contains("sk-secret-key"));
    }

    void takenPortFailsClearly()
    {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        Service service;
        service.startWithConfig(localConfig(m_model, QStringLiteral("127.0.0.1:%1").arg(taken.serverPort())));
        // The failure has to be the very first line: no listening event may come before it.
        const QJsonObject failed = service.nextEvent();
        QCOMPARE(failed.value(QStringLiteral("event")).toString(), QStringLiteral("failed"));
        QCOMPARE(failed.value(QStringLiteral("code")).toString(), QStringLiteral("port-in-use"));
        QVERIFY(failed.value(QStringLiteral("message")).toString().contains(QString::number(taken.serverPort())));
        QVERIFY(service.exitCode() > 0);
    }

    void badConfigurationsFail_data()
    {
        // The line is raw bytes and not a JSON object, so that rows can also hold input that is no
        // JSON at all.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("code");
        // Starts each row from a configuration that works and changes one thing, so a failure can
        // be put down to that change. The compact form keeps the JSON on one line, where the
        // indented form would spread it over several.
        const auto line = [this](const std::function<void(QJsonObject &)> &change) {
            QJsonObject c = localConfig(m_model);
            change(c);
            return QJsonDocument(c).toJson(QJsonDocument::Compact);
        };
        QTest::newRow("not JSON") << QByteArray("listen=127.0.0.1") << QStringLiteral("config-invalid");
        // Empty input is an error, not a request for default settings.
        QTest::newRow("nothing") << QByteArray() << QStringLiteral("config-invalid");
        QTest::newRow("no token") << line([](QJsonObject &c) { c.remove(QStringLiteral("token")); }) << QStringLiteral("config-invalid");
        QTest::newRow("a short token") << line([](QJsonObject &c) { c.insert(QStringLiteral("token"), QStringLiteral("short")); })
                                       << QStringLiteral("config-invalid");
        QTest::newRow("a bad address") << line([](QJsonObject &c) { c.insert(QStringLiteral("listen"), QStringLiteral("here")); })
                                       << QStringLiteral("config-invalid");
        QTest::newRow("plain http for others") << line([](QJsonObject &c) { c.insert(QStringLiteral("listen"), QStringLiteral("0.0.0.0:0")); })
                                               << QStringLiteral("config-invalid");
        QTest::newRow("an unknown back end") << line([](QJsonObject &c) {
            c.insert(QStringLiteral("backend"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("cloud")}});
        }) << QStringLiteral("config-invalid");
        QTest::newRow("a relative model path") << line([](QJsonObject &c) {
            c.insert(QStringLiteral("backend"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("local")}, {QStringLiteral("model"), QStringLiteral("model.gguf")}});
        }) << QStringLiteral("config-invalid");
        // A SHA-256 digest has 32 bytes, or 64 hex digits; "abc" has three characters. The rest of
        // the back end is well formed, so the digest is what fails.
        QTest::newRow("a trusted certificate that is no SHA-256") << line([](QJsonObject &c) {
            c.insert(QStringLiteral("backend"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("openai")},
                                                            {QStringLiteral("baseUrl"), QStringLiteral("https://127.0.0.1:9/v1")},
                                                            {QStringLiteral("model"), QStringLiteral("tiny")},
                                                            {QStringLiteral("trustedCertificates"), QJsonArray{QStringLiteral("abc")}}});
        }) << QStringLiteral("config-invalid");
        // The path is absolute and the configuration valid, so this row gets past those checks and
        // fails on the file itself, with a code of its own.
        QTest::newRow("a missing model") << line([this](QJsonObject &c) {
            c.insert(QStringLiteral("backend"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("local")}, {QStringLiteral("model"), m_dir.filePath(QStringLiteral("none.gguf"))}});
        }) << QStringLiteral("model-missing");
    }
    void badConfigurationsFail()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, code);
        Service service;
        service.startWithLine(line);
        // These faults, the missing model included, are reported before listening. A model that
        // exists but is damaged fails later, as aBrokenModelFailsAfterListening() shows.
        const QJsonObject failed = service.nextEvent();
        QCOMPARE(failed.value(QStringLiteral("event")).toString(), QStringLiteral("failed"));
        QCOMPARE(failed.value(QStringLiteral("code")).toString(), code);
        QVERIFY(!failed.value(QStringLiteral("message")).toString().isEmpty());
        QVERIFY(service.exitCode() > 0);
    }

    void aBrokenModelFailsAfterListening_data()
    {
        // The value serves twice: as the name of the damaged copy and as the choice of damage.
        QTest::addColumn<QString>("damage");
        QTest::newRow("truncated") << QStringLiteral("truncated");
        QTest::newRow("wrong magic") << QStringLiteral("magic");
    }
    void aBrokenModelFailsAfterListening()
    {
        QFETCH(QString, damage);
        const QString path = m_dir.filePath(damage + QStringLiteral(".gguf"));
        // QFile::copy() does not overwrite, so a leftover file of that name would make it fail.
        QFile::remove(path);
        QVERIFY(QFile::copy(m_model, path));
        QFile file(path);
        // ReadWrite keeps the content, where WriteOnly alone would empty the file.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A GGUF file begins with the four bytes "GGUF". Writing four others at the start spoils
        // the magic and leaves the rest intact. The other row keeps the start and loses the end:
        // 900 bytes would become 600.
        if (damage == QLatin1String("magic"))
            file.write("GGML");
        else
            QVERIFY(file.resize(file.size() * 2 / 3));
        // Closing flushes the change to disk before the service opens the file.
        file.close();
        Service service;
        service.startWithConfig(localConfig(path));
        QVERIFY(!service.eventNamed(QStringLiteral("listening")).isEmpty());
        const QJsonObject failed = service.eventNamed(QStringLiteral("failed"));
        QCOMPARE(failed.value(QStringLiteral("code")).toString(), QStringLiteral("model-invalid"));
        // A damaged model has its own exit code, 4, apart from the 2 for wrong flags.
        QCOMPARE(service.exitCode(), 4);
    }

    void idleServiceExits()
    {
        Service service;
        QJsonObject config = localConfig(m_model);
        // No request is sent, so one second without use is enough to end the service.
        config.insert(QStringLiteral("idleExitSeconds"), 1);
        service.startWithConfig(config);
        const QJsonObject stopping = service.eventNamed(QStringLiteral("stopping"));
        QCOMPARE(stopping.value(QStringLiteral("reason")).toString(), QStringLiteral("idle"));
        QCOMPARE(service.exitCode(), 0);
    }

    void servesATeamOverTls()
    {
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        // Makes a self-signed certificate; -nodes leaves the key unencrypted, so no passphrase is
        // asked for.
        openssl.start(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                                                  QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                                                  QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
        // waitForFinished() also returns false when openssl cannot be started, so a machine
        // without it gets this message.
        QVERIFY2(openssl.waitForFinished(30000) && openssl.exitCode() == 0, "openssl (scripts/packages.txt) makes the test certificate");
        const QString tokenFile = m_dir.filePath(QStringLiteral("token"));
        QFile token(tokenFile);
        QVERIFY(token.open(QIODevice::WriteOnly));
        // The file ends with a newline, yet requests with the bare token are accepted below, so
        // the newline must not count as part of it.
        token.write(kToken + '\n');
        token.close();

        Service service;
        service.startWithArguments({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--tls-cert"), cert,
                                    QStringLiteral("--tls-key"), key, QStringLiteral("--token-file"), tokenFile,
                                    QStringLiteral("--model"), m_model, QStringLiteral("--threads"), QStringLiteral("1")});
        const QJsonObject listening = service.eventNamed(QStringLiteral("listening"));
        QVERIFY(!listening.isEmpty());
        QVERIFY(!service.eventNamed(QStringLiteral("ready")).isEmpty());
        QCOMPARE(request(m_network, "HEAD", url(listening, QStringLiteral("/health"), QStringLiteral("https"))).status, 200);
        QCOMPARE(request(m_network, "GET", url(listening, QStringLiteral("/v1/live"), QStringLiteral("https"))).status, 401);
        // Here 503 is the success: the token was accepted and the route answered that live
        // dictation is unavailable.
        QCOMPARE(request(m_network, "GET", url(listening, QStringLiteral("/v1/live"), QStringLiteral("https")), kToken).status, 503);
        // No plain http on a TLS port.
        QCOMPARE(request(m_network, "HEAD", url(listening, QStringLiteral("/health"))).status, 0);
        ::kill(pid_t(service.process().processId()), SIGTERM);
        QCOMPARE(service.exitCode(), 0);
    }

    void teamFlagsAreChecked_data()
    {
        // TOKEN is a placeholder for the token file's path, which the test fills in. The file
        // /m.gguf need not exist: the expected code is config-invalid and not model-missing, so
        // the flags are checked first.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no token file") << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--model"), QStringLiteral("/m.gguf")};
        QTest::newRow("another computer's address without TLS")
            << QStringList{QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0"), QStringLiteral("--token-file"), QStringLiteral("TOKEN"),
                           QStringLiteral("--model"), QStringLiteral("/m.gguf")};
        QTest::newRow("a certificate without its key")
            << QStringList{QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0"), QStringLiteral("--token-file"), QStringLiteral("TOKEN"),
                           QStringLiteral("--tls-cert"), QStringLiteral("/c.pem"), QStringLiteral("--model"), QStringLiteral("/m.gguf")};
        QTest::newRow("two back ends") << QStringList{QStringLiteral("--token-file"), QStringLiteral("TOKEN"), QStringLiteral("--model"), QStringLiteral("/m.gguf"),
                                                      QStringLiteral("--openai-base-url"), QStringLiteral("https://example.com/v1")};
        QTest::newRow("an unknown flag") << QStringList{QStringLiteral("--token-file"), QStringLiteral("TOKEN"), QStringLiteral("--gpu")};
    }
    void teamFlagsAreChecked()
    {
        QFETCH(QStringList, arguments);
        const QString tokenFile = m_dir.filePath(QStringLiteral("flags-token"));
        QFile token(tokenFile);
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write(kToken);
        token.close();
        // Replaces the text inside every argument and is case-sensitive, so the flag --token-file
        // stays as it is while TOKEN becomes the path.
        arguments.replaceInStrings(QStringLiteral("TOKEN"), tokenFile);
        Service service;
        service.startWithArguments(arguments);
        const QJsonObject failed = service.nextEvent();
        QCOMPARE(failed.value(QStringLiteral("code")).toString(), QStringLiteral("config-invalid"));
        QCOMPARE(service.exitCode(), 2);
    }

    void holdsNoWhisperCode()
    {
        // Two ggml copies must never meet in one process: the service links llama.cpp's only.
        QFile binary(kProgram);
        QVERIFY(binary.open(QIODevice::ReadOnly));
        const QByteArray bytes = binary.readAll();
        // This check gives the next one its worth: if function names could not be found in the
        // binary at all, it would fail here instead of letting the absence of whisper pass
        // unnoticed.
        QVERIFY(bytes.contains("llama_model_load_from_file"));
        QVERIFY(!bytes.contains("whisper_init_from_file"));
    }
};

// Network and process classes need an event loop but no window system, so the test also runs
// without a display.
QTEST_GUILESS_MAIN(TestAiServiceProgram)
#include "tst_AiServiceProgram.moc"
