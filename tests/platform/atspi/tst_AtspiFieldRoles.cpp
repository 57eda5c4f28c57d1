// The focused field's role as the focus read gives it, and the traits a destination takes from
// it, in a GTK window. GTK publishes its text fields as "text" with a single-line or multi-line
// state; the browsers (and every Electron application) publish <input> and <textarea> alike as
// "entry", told apart by the same states.
#include "insertion/context/Destination.h"
#include "platform/atspi/AtspiAXClient.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using namespace qh;

class tst_AtspiFieldRoles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roleFollowsTheLineState_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("expectedRole");
        QTest::addColumn<QString>("traits");
        QTest::newRow("gtk text view") << QStringLiteral("text view") << QStringLiteral("text")
                                       << QString(AXRole::TextArea) << QStringLiteral("multi_line");
        QTest::newRow("gtk entry") << QStringLiteral("entry") << QStringLiteral("text") << QString(AXRole::TextField)
                                   << QStringLiteral("single_line");
        QTest::newRow("browser textarea") << QStringLiteral("text view") << QStringLiteral("entry")
                                          << QString(AXRole::TextArea) << QStringLiteral("multi_line");
        QTest::newRow("browser input") << QStringLiteral("entry") << QStringLiteral("entry")
                                       << QString(AXRole::TextField) << QStringLiteral("single_line");
    }

    void roleFollowsTheLineState()
    {
        QFETCH(QString, widget);
        QFETCH(QString, role);
        QFETCH(QString, expectedRole);
        QFETCH(QString, traits);
        QProcess window;
        window.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUILLHAVEN_GTK_FIELDS), widget, role});
        QVERIFY(window.waitForStarted(5000));
        const auto stop = qScopeGuard([&] {
            window.kill();
            window.waitForFinished(5000);
        });
        QByteArray output;
        QTRY_VERIFY2_WITH_TIMEOUT((output += window.readAllStandardOutput()).contains("ready"),
                                  window.readAllStandardError().constData(), 20000);
        AtspiAXClient client(QStringLiteral(".test"));
        FocusRead read = FocusRead::unavailable(AXErrorCode::NoValue);
        QTRY_VERIFY_WITH_TIMEOUT((read = client.readFocus(qint32(window.processId()), 5.0)).isFocused(), 20000);
        QCOMPARE(read.field()->role, std::optional(expectedRole));
        QVERIFY(read.field()->metrics);
        QCOMPARE(Destination::classify(std::nullopt, false, read, std::nullopt).traits.description(), traits);
    }
};

QTEST_GUILESS_MAIN(tst_AtspiFieldRoles)
#include "tst_AtspiFieldRoles.moc"
