// quillhaven-test-editor [--text TEXT] [--password] [--terminal] [--application-name NAME] [--menu]
//                        [--paste-delay MS] [--report-changes] [--report-focus] [--own-clipboard]
//                        [--refocus-on-input]
//
// A main window titled "Quillhaven Test Editor" holding one focused text field: a multi-line
// QPlainTextEdit (accessible role TEXT), or with --password a QLineEdit in password mode (role
// PASSWORD_TEXT). --text sets the initial contents. The window opens at the top-left corner of the
// screen and takes the keyboard focus, so keys posted through XTest and pastes land in the field.
// It prints "ready" on stdout once the window is shown. With --terminal the field also pastes on
// Ctrl+Shift+V, as terminals do. --application-name changes the application name (and so the
// window's WM_CLASS), to stand for another application. --menu adds a menu bar with an Edit menu
// whose Paste item (Ctrl+V) pastes into the field. --paste-delay MS stands for a busy application:
// Ctrl+V in the plain field prints "paste-requested" on stdout and the field reads the clipboard
// only MS milliseconds later (the event loop keeps running, so accessibility keeps answering).
// --report-changes prints "changed <length> <ms>" on stdout whenever the plain field's text
// changes, <ms> being the monotonic clock (a QElapsedTimer's msecsSinceReference), so that a
// benchmark learns when text arrived without polling the accessibility bus.
// --report-focus prints "focus <what>" on stdout whenever the application's focus window or focused
// widget changes ("focus window none" when the window lost the focus), so a test learns of any
// focus move without asking. --own-clipboard puts the text "The user's own clipboard" on the
// clipboard once shown and keeps serving it, standing for what the user copied earlier: then the
// clipboard's owner is not the test process, which may be blocked in calls into the application
// under test while that application reads the clipboard. --refocus-on-input takes the keyboard
// focus back into the window and moves the focus off the field and back whenever a line comes on
// stdin, as the user's click into the field would: an application's focus at start may come before
// its accessibility bridge is on the bus, and another window may have taken the keyboard since, so
// a test that must hear a focus event asks for another.

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Holds Ctrl+V back for a while before the field pastes.
class DelayedPaste final : public QObject {
public:
    DelayedPaste(QPlainTextEdit *edit, int delayMs) : QObject(edit), m_edit(edit), m_delayMs(delayMs) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        if (!static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // the key press comes to the field, not to a shortcut
            return true;
        }
        QTextStream(stdout) << "paste-requested" << Qt::endl;
        QTimer::singleShot(m_delayMs, m_edit, [edit = m_edit] { edit->paste(); });
        return true;
    }

private:
    QPlainTextEdit *m_edit;
    int m_delayMs;
};

// Gives the window the keyboard focus, at the server's current time. With no window manager
// nothing hands it back when another window that took it goes (it falls to the root, and the
// pointer over this window is no focus for Qt), and Qt's own activation carries the last server
// time Qt saw, often older than that other window's taking, so the server ignores it.
void takeTheKeyboard(QWidget &window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        window.activateWindow();
        return;
    }
    xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(window.winId()), XCB_CURRENT_TIME);
    xcb_flush(x11->connection());
}

} // namespace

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
    const QCommandLineOption terminalOption(QStringLiteral("terminal"),
                                            QStringLiteral("Also paste on Ctrl+Shift+V, as terminals do."));
    parser.addOption(terminalOption);
    const QCommandLineOption nameOption(QStringLiteral("application-name"),
                                        QStringLiteral("Application name (WM_CLASS)."), QStringLiteral("name"));
    parser.addOption(nameOption);
    const QCommandLineOption menuOption(QStringLiteral("menu"), QStringLiteral("Add an Edit menu with Paste."));
    parser.addOption(menuOption);
    const QCommandLineOption delayOption(QStringLiteral("paste-delay"),
                                         QStringLiteral("Read the clipboard this long after Ctrl+V."), QStringLiteral("ms"));
    parser.addOption(delayOption);
    const QCommandLineOption changesOption(QStringLiteral("report-changes"),
                                           QStringLiteral("Print each change of the field's text on stdout."));
    parser.addOption(changesOption);
    const QCommandLineOption focusOption(QStringLiteral("report-focus"),
                                         QStringLiteral("Print each change of the focus on stdout."));
    parser.addOption(focusOption);
    const QCommandLineOption clipboardOption(QStringLiteral("own-clipboard"),
                                             QStringLiteral("Own the clipboard with a known text."));
    parser.addOption(clipboardOption);
    const QCommandLineOption refocusOption(QStringLiteral("refocus-on-input"),
                                           QStringLiteral("Take the focus again on each line of stdin."));
    parser.addOption(refocusOption);
    parser.process(app);
    if (parser.isSet(nameOption))
        QApplication::setApplicationName(parser.value(nameOption));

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
        if (parser.isSet(terminalOption)) {
            auto *paste = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+V")), edit);
            paste->setContext(Qt::WidgetShortcut);
            QObject::connect(paste, &QShortcut::activated, edit, &QPlainTextEdit::paste);
        }
        if (parser.isSet(delayOption))
            edit->installEventFilter(new DelayedPaste(edit, parser.value(delayOption).toInt()));
        if (parser.isSet(changesOption)) {
            QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
                QElapsedTimer now;
                now.start();
                QTextStream(stdout) << "changed " << edit->document()->characterCount() - 1 << ' '
                                    << now.msecsSinceReference() << Qt::endl;
            });
        }
        field = edit;
    }
    window.setCentralWidget(field);
    if (parser.isSet(menuOption)) {
        window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Quit"), &app, &QApplication::quit);
        QMenu *edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
        QAction *paste = edit->addAction(QStringLiteral("&Paste"));
        paste->setShortcut(QKeySequence::Paste);
        if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
            QObject::connect(paste, &QAction::triggered, plain, &QPlainTextEdit::paste);
    }
    window.setGeometry(0, 0, 800, 600);
    window.show();
    window.raise();
    window.activateWindow();
    field->setFocus(Qt::OtherFocusReason);

    if (parser.isSet(focusOption)) {
        QObject::connect(&app, &QGuiApplication::focusWindowChanged, &app, [](QWindow *focused) {
            QTextStream(stdout) << "focus window " << (focused ? focused->title() : QStringLiteral("none")) << Qt::endl;
        });
        QObject::connect(&app, &QApplication::focusChanged, &app, [](QWidget *, QWidget *now) {
            QTextStream(stdout) << "focus widget " << (now ? now->metaObject()->className() : "none") << Qt::endl;
        });
    }
    if (parser.isSet(refocusOption)) {
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(input, &QSocketNotifier::activated, field, [input, field, &window] {
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                input->setEnabled(false); // the test closed its end
                return;
            }
            takeTheKeyboard(window);
            field->clearFocus();
            field->setFocus(Qt::OtherFocusReason);
        });
    }
    const bool ownClipboard = parser.isSet(clipboardOption);
    QTimer::singleShot(0, &app, [ownClipboard] {
        if (ownClipboard)
            QGuiApplication::clipboard()->setText(QStringLiteral("The user's own clipboard"));
        QTextStream(stdout) << "ready" << Qt::endl;
    });
    return QApplication::exec();
}
