// quillhaven-test-editor [--text TEXT] [--password]
//
// A main window titled "Quillhaven Test Editor" holding one focused text field: a multi-line
// QPlainTextEdit (accessible role TEXT), or with --password a QLineEdit in password mode (role
// PASSWORD_TEXT). --text sets the initial contents. The window opens at the top-left corner of the
// screen and takes the keyboard focus, so keys posted through XTest and pastes land in the field.
// It prints "ready" on stdout once the window is shown.

#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillhaven-test-editor"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption textOption(QStringLiteral("text"), QStringLiteral("Initial text."),
                                        QStringLiteral("text"));
    const QCommandLineOption passwordOption(QStringLiteral("password"),
                                            QStringLiteral("Show a password field instead."));
    parser.addOption(textOption);
    parser.addOption(passwordOption);
    parser.process(app);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillhaven Test Editor"));

    const QString text = parser.value(textOption);
    QWidget *field = nullptr;
    if (parser.isSet(passwordOption)) {
        auto *line = new QLineEdit(&window);
        line->setEchoMode(QLineEdit::Password);
        line->setAccessibleName(QStringLiteral("Password"));
        line->setText(text);
        field = line;
    } else {
        auto *edit = new QPlainTextEdit(&window);
        edit->setAccessibleName(QStringLiteral("Text"));
        edit->setPlainText(text);
        edit->moveCursor(QTextCursor::End);
        field = edit;
    }
    window.setCentralWidget(field);
    window.setGeometry(0, 0, 800, 600);
    window.show();
    window.raise();
    window.activateWindow();
    field->setFocus(Qt::OtherFocusReason);

    QTimer::singleShot(0, &app, [] {
        QTextStream(stdout) << "ready" << Qt::endl;
    });
    return QApplication::exec();
}
