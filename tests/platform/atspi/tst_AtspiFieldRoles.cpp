// The focused field's role as the focus read gives it, and the traits a destination takes from
// it, in a GTK window. GTK publishes its text fields as "text" with a single-line or multi-line
// state; the browsers (and every Electron application) publish <input> and <textarea> alike as
// "entry", told apart by the same states. A web field's label (aria-label) is its accessible
// name, by which a code editor's terminal pane is known.
#include "insertion/context/Destination.h"
#include "platform/atspi/AtspiAXClient.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using namespace qh;

Q_DECLARE_METATYPE(qh::DestinationKind)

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
        const FocusRead read = focusIn({widget, role});
        QVERIFY(read.isFocused());
        QCOMPARE(read.field()->role, std::optional(expectedRole));
        QVERIFY(read.field()->metrics);
        QCOMPARE(Destination::classify(std::nullopt, false, read, std::nullopt).traits.description(), traits);
    }

    void codeEditorPaneByItsLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<DestinationKind>("kind");
        QTest::newRow("terminal pane") << QStringLiteral("Terminal 1, bash") << DestinationKind::Terminal;
        QTest::newRow("editor") << QStringLiteral("Editor content") << DestinationKind::CodeEditor;
    }

    // Its integrated terminal's input, a <textarea> labelled by aria-label, in a code editor.
    void codeEditorPaneByItsLabel()
    {
        QFETCH(QString, label);
        QFETCH(DestinationKind, kind);
        const FocusRead read = focusIn({QStringLiteral("text view"), QStringLiteral("entry"), label});
        QVERIFY(read.isFocused());
        QCOMPARE(read.field()->fieldDescription, std::optional(label));
        QCOMPARE(Destination::classify(QStringLiteral("code"), true, read, std::nullopt).kind, kind);
    }

private:
    // The focus read of the fixture's field, started with `arguments`.
    FocusRead focusIn(const QStringList &arguments)
    {
        FocusRead read = FocusRead::unavailable(AXErrorCode::NoValue);
        QProcess window;
        window.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(QUILLHAVEN_GTK_FIELDS)} + arguments);
        if (!window.waitForStarted(5000))
            return read;
        const auto stop = qScopeGuard([&] {
            window.kill();
            window.waitForFinished(5000);
        });
        QByteArray output;
        if (!QTest::qWaitFor([&] { return (output += window.readAllStandardOutput()).contains("ready"); }, 20000))
            return read;
        AtspiAXClient client(QStringLiteral(".test"));
        QTest::qWaitFor([&] { return (read = client.readFocus(qint32(window.processId()), 5.0)).isFocused(); }, 20000);
        return read;
    }
};

QTEST_GUILESS_MAIN(tst_AtspiFieldRoles)
#include "tst_AtspiFieldRoles.moc"
