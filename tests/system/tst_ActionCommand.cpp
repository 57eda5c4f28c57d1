// "quillhaven --action": an unknown name is refused with the list of actions before anything is
// started, and an application that cannot be started is said so, with a failing status.
#include "system/intents/ActionCommand.h"

#include "system/intents/SystemIntents.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace qh::intents;

class TestActionCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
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
        QCOMPARE(runActionCommand(data.path(), data.filePath(QStringLiteral("no-such-program")), name,
                                  QStringLiteral("text"), out, err),
                 status);
        QCOMPARE(failed, error);
        QVERIFY(printed.isEmpty());
    }
};

QTEST_MAIN(TestActionCommand)
#include "tst_ActionCommand.moc"
