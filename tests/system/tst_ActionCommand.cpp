// "quillhaven --action": an unknown name is refused with the list of actions before anything is
// started, and an application that cannot be started is said so, with a failing status. A
// question or search left out is asked for before the action goes to the application: on the
// terminal, or from a launcher in a window of its own.
#include "system/intents/ActionCommand.h"

#include "shell/SingleInstance.h"
#include "system/intents/SystemIntents.h"

#include <QApplication>
#include <QFile>
#include <QMap>
#include <QInputDialog>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <QSemaphore>

#include <optional>
#include <memory>

using namespace qh::intents;

namespace {

// A running application that reads one action line and answers it; on a thread of its own, since
// the command blocks while it waits for the answer. `line` is what it read.
class FakeInstance {
public:
    // The constructor returns once the server is listening, so a command run on the next line
    // finds the socket of this data directory already there.
    explicit FakeInstance(const QString &dataDir) : m_path(qh::SingleInstance::socketPath(dataDir))
    {
        // A socket file left behind by a process that ended badly would make listen() fail on the
        // same path.
        QLocalServer::removeServer(m_path);
        // Server and socket are made inside the lambda so that they belong to the new thread,
        // where the blocking waitFor calls need no event loop. The peer is a child of the server
        // and goes with it when the lambda returns.
        m_thread.reset(QThread::create([this] {
            QLocalServer server;
            if (!server.listen(m_path))
                return;
            m_listening.release();
            if (!server.waitForNewConnection(10'000))
                return;
            QLocalSocket *peer = server.nextPendingConnection();
            // The line may arrive in pieces, so reading waits for the newline. It also ends when
            // the peer closes or ten seconds pass without data; m_line then holds whatever came.
            while (!peer->canReadLine() && peer->waitForReadyRead(10'000)) {
            }
            m_line = peer->readLine().trimmed();
            // The answer has the shape of the request: a word, a space, the text in base64 and a
            // newline. Here that is "opened T3BlbmVkLg==", which the tests expect to see decoded
            // as "Opened.".
            peer->write(QByteArray("opened ").append(QByteArrayLiteral("Opened.").toBase64()).append('\n'));
            // write() only fills a buffer, and with no event loop on this thread the wait is what
            // sends the bytes.
            peer->waitForBytesWritten(10'000);
            peer->disconnectFromServer();
        }));
        m_thread->start();
        m_listening.acquire();
    }
    // The thread uses the members below, and destroying a QThread that still runs aborts the
    // program, so it is joined first.
    ~FakeInstance() { m_thread->wait(); }
    // Joining before reading is what makes m_line usable without a lock: the thread has written it
    // for the last time. A second call returns at once with the same line.
    QByteArray line()
    {
        m_thread->wait();
        return m_line;
    }

private:
    QString m_path;
    // Filled in the constructor's body, not its initializer list, so that the semaphore and the
    // line declared after it exist before the thread touches them.
    std::unique_ptr<QThread> m_thread;
    QSemaphore m_listening;
    QByteArray m_line;
};

} // namespace

class TestActionCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The desktop entry's actions are the shortcuts a launcher offers: in this order, each by its
    // title and icon, each running an action the command knows.
    void launcherActions()
    {
        // This is the template in the source tree, so the program's path is still the placeholder
        // @QUILLHAVEN_EXEC@ that the Exec check below expects.
        QFile file(QStringLiteral(QUILLHAVEN_SOURCE_DIR "/resources/org.quillhaven.Quillhaven.desktop.in"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // Group name without its brackets, then key, then value.
        QMap<QString, QMap<QString, QString>> groups;
        QString group;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                group = line.mid(1, line.size() - 2);
                continue;
            }
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            // The first equals sign splits the line, so a value may contain more of them. Blank
            // lines, and lines with no key before the sign, are passed over.
            if (equals > 0)
                groups[group].insert(line.left(equals), line.mid(equals + 1));
        }
        // Lists in desktop entries end with a semicolon; without SkipEmptyParts the last one would
        // add an empty id.
        const QStringList listed = groups.value(QStringLiteral("Desktop Entry")).value(QStringLiteral("Actions")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        struct Shortcut {
            const char *id, *title, *action, *icon;
        };
        // An action has three spellings that must agree across files: the id in the entry, the
        // title shown, and the name passed to --action, as in TakeMeetingNotes, "Take Meeting
        // Notes" and take_notes.
        const Shortcut expected[] = {
            {"Dictate", "Dictate", "dictate", "audio-input-microphone"},
            {"TakeMeetingNotes", "Take Meeting Notes", "take_notes", "media-record"},
            {"StopMeetingNotes", "Stop Meeting Notes", "stop_notes", "media-playback-stop"},
            {"CopyLastTranscript", "Copy Last Transcript", "copy_last", "edit-copy"},
            {"AskMeetings", "Ask Your Meetings", "ask", "dialog-question"},
            {"SearchTranscripts", "Search Transcripts", "search", "edit-find"},
        };
        QStringList ids;
        for (const Shortcut &s : expected)
            ids << QString::fromLatin1(s.id);
        QCOMPARE(listed, ids); // cancelling a dictation is no shortcut
        for (const Shortcut &s : expected) {
            // A missing group yields an empty map, so the Name comparison fails with a readable
            // message.
            const auto entry = groups.value(QStringLiteral("Desktop Action ") + QString::fromLatin1(s.id));
            QCOMPARE(entry.value(QStringLiteral("Name")), QString::fromLatin1(s.title));
            QCOMPARE(entry.value(QStringLiteral("Icon")), QString::fromLatin1(s.icon));
            const QString exec = entry.value(QStringLiteral("Exec"));
            QCOMPARE(exec, QStringLiteral("@QUILLHAVEN_EXEC@ --action %1 --notify").arg(QString::fromLatin1(s.action)));
            QVERIFY(SystemIntents::actionNames().contains(QString::fromLatin1(s.action)));
        }
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // Status 2 means the name itself was refused; status 1, in the next row, means a known
        // action could not be carried out.
        QTest::newRow("unknown action") << "dance" << 2
                                        << "Unknown action \"dance\". Actions: "
                                               + SystemIntents::actionNames().join(QStringLiteral(", ")) + "\n";
        QTest::newRow("nothing runs and nothing starts") << SystemIntents::actionNames().first() << 1
                                                         << "Quillhaven could not be started.\n";
    }

    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QString, error);
        QTemporaryDir data;
        QString printed;
        QString failed;
        QTextStream out(&printed);
        QTextStream err(&failed);
        // Text is passed so that no action has a reason to ask for it. The program path lies in
        // the new temporary directory, where nothing exists, so starting it must fail.
        QCOMPARE(runActionCommand(data.path(), data.filePath(QStringLiteral("no-such-program")), name,
                                  QStringLiteral("text"), out, err),
                 status);
        QCOMPARE(failed, error);
        QVERIFY(printed.isEmpty());
    }

    void leftOutTextIsAskedFor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prompt"); // empty: nothing is asked
        QTest::addColumn<QString>("answer"); // null: the input ends unanswered
        QTest::addColumn<QByteArray>("sent");
        // Builds the line the instance should read: "search" with "budget" gives "action search
        // YnVkZ2V0". Without text there is no trailing space, just "action ask".
        const auto line = [](const char *name, const QString &text) {
            QByteArray sent = QByteArray("action ").append(name);
            if (!text.isEmpty())
                sent.append(' ').append(text.toUtf8().toBase64());
            return sent;
        };
        QTest::newRow("ask without a question") << "ask" << "" << "What do you want to know?"
                                                << QStringLiteral("When is the review?")
                                                << line("ask", "When is the review?");
        QTest::newRow("search of only spaces") << "search" << "   " << "What are you looking for?"
                                               << QStringLiteral("budget") << line("search", "budget");
        // QStringLiteral("") is empty but not null, so the callback returns a string and not
        // nullopt. An empty answer still counts as one: the action is sent, without text.
        QTest::newRow("an empty answer") << "ask" << "" << "What do you want to know?" << QStringLiteral("")
                                         << line("ask", {});
        // The answer here must never be used. If the command asked anyway, the question would land
        // in the asked list and fail the comparison.
        QTest::newRow("a question given") << "ask" << "Who spoke?" << "" << QStringLiteral("unused")
                                          << line("ask", "Who spoke?");
        QTest::newRow("an action that takes no text") << "dictate" << "" << "" << QStringLiteral("unused")
                                                      << line("dictate", {});
    }

    void leftOutTextIsAskedFor()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, prompt);
        QFETCH(QString, answer);
        QFETCH(QByteArray, sent);
        QTemporaryDir data;
        FakeInstance instance(data.path());
        QString printed;
        QString failed;
        QTextStream out(&printed);
        QTextStream err(&failed);
        QStringList asked;
        // The empty argument leaves out the function that tells the user the result, so the
        // message is expected in the output stream, followed by a newline.
        const int status = runActionCommand(data.path(), data.filePath(QStringLiteral("no-such-program")), name, text, out, err,
                                            {}, [&](const QString &question) {
                                                asked << question;
                                                return answer.isNull() ? std::nullopt : std::optional<QString>(answer);
                                            });
        // line() waits for the instance's thread, so this compares the finished line and not a
        // partial one.
        QCOMPARE(instance.line(), sent);
        QCOMPARE(asked, prompt.isEmpty() ? QStringList() : QStringList{prompt});
        QCOMPARE(status, 0);
        QCOMPARE(printed, QStringLiteral("Opened.\n"));
    }

    // A launcher has no terminal: the window says what is asked, and what is typed there goes
    // with the action.
    void aLauncherAsksInAWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("answer"); // null: cancelled
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("a question") << "ask" << "Question" << "What do you want to know?"
                                    << QStringLiteral("When is the review?")
                                    << QByteArray("action ask ").append(QByteArrayLiteral("When is the review?").toBase64());
        QTest::newRow("search words") << "search" << "Words" << "What are you looking for?" << QStringLiteral("budget")
                                      << QByteArray("action search ").append(QByteArrayLiteral("budget").toBase64());
    }

    void aLauncherAsksInAWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, prompt);
        QFETCH(QString, answer);
        QFETCH(QByteArray, sent);
        QTemporaryDir data;
        FakeInstance instance(data.path());
        QString printed;
        QString failed;
        QTextStream out(&printed);
        QTextStream err(&failed);
        QStringList shown; // title, then the words over the field
        // Set before the command because that call blocks. The timer fires once an event loop
        // runs, which is the dialog's own, and so finds the window open. The locals it captures by
        // reference are still alive then.
        QTimer::singleShot(0, [&] {
            // The list also holds hidden widgets and other kinds of window, hence the cast and the
            // visibility check.
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QInputDialog *>(window);
                if (!dialog || !dialog->isVisible())
                    continue;
                shown << dialog->windowTitle() << dialog->labelText();
                if (answer.isNull()) {
                    dialog->reject();
                } else {
                    // The text has to be in the field before accept() closes the dialog, since
                    // that is what the caller gets back.
                    dialog->setTextValue(answer);
                    dialog->accept();
                }
            }
        });
        QStringList told;
        // With a function to tell the result, the message arrives there as "Opened." without the
        // newline that the terminal test sees.
        const int status = runActionCommand(data.path(), data.filePath(QStringLiteral("no-such-program")), name, {}, out, err,
                                            [&](const QString &sentence) { told << sentence; },
                                            [&](const QString &question) { return askInWindow(name, question); });
        QCOMPARE(shown, (QStringList{title, prompt}));
        QCOMPARE(instance.line(), sent);
        QCOMPARE(status, 0);
        QCOMPARE(told, QStringList{QStringLiteral("Opened.")});
    }

    // A question the user declines (Cancel in the launcher's window, the end of input at the
    // terminal) runs nothing: nothing is sent, no application is started, nothing is told. No
    // instance listens here, so a send would try to start the program and say it could not.
    void aDeclinedQuestionRunsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inWindow");
        QTest::newRow("Cancel in the window") << "ask" << true;
        QTest::newRow("the input ends") << "search" << false;
    }
    void aDeclinedQuestionRunsNothing()
    {
        QFETCH(QString, name);
        QFETCH(bool, inWindow);
        QTemporaryDir data;
        QString printed;
        QString failed;
        QTextStream out(&printed);
        QTextStream err(&failed);
        if (inWindow) {
            // The dialog blocks the command, so its Cancel must be queued beforehand. The terminal
            // row opens no window and needs no timer.
            QTimer::singleShot(0, [] {
                for (QWidget *window : QApplication::topLevelWidgets())
                    if (auto *dialog = qobject_cast<QInputDialog *>(window); dialog && dialog->isVisible())
                        dialog->reject();
            });
        }
        QStringList told;
        QStringList asked;
        // The same callback serves both rows: it notes the question, then either passes on the
        // window's answer or returns nullopt, as at the end of input.
        const int status = runActionCommand(data.path(), data.filePath(QStringLiteral("no-such-program")), name, {}, out, err,
                                            [&](const QString &sentence) { told << sentence; },
                                            [&](const QString &question) -> std::optional<QString> {
                                                asked << question;
                                                if (inWindow)
                                                    return askInWindow(name, question);
                                                return std::nullopt;
                                            });
        // Dereferencing is valid because both rows name an action that takes text and so has a
        // prompt. One entry also shows that the question is not repeated after a refusal.
        QCOMPARE(asked, QStringList{*missingTextPrompt(name)});
        // A failed start gives status 1 too, so the empty error text checked next is what tells a
        // declined question from it.
        QCOMPARE(status, 1);
        QCOMPARE(failed, QString());
        QCOMPARE(printed, QString());
        QCOMPARE(told, QStringList());
    }
};

// QTEST_MAIN creates a QApplication here, which the input dialogs need.
QTEST_MAIN(TestActionCommand)
#include "tst_ActionCommand.moc"
