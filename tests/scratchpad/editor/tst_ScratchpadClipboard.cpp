// Copy and paste between two processes over the real X clipboard: the editor's own fragment,
// HTML and Markdown text leave one process and arrive in the other.
#include "ScratchpadEditorTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QMimeData>
#include <QProcess>
#include <QTextStream>

using namespace qh;
using namespace qh::test;

namespace {

const ScratchpadBlocks &copied()
{
    static const ScratchpadBlocks blocks{heading("Plan", 2), checkItem("ship it", true, 1),
                                         ScratchpadBlock::paragraph({{run("see "), run("site", ScratchpadMarks::Bold, QUrl("https://example.com"))}})};
    return blocks;
}

// The other process: "copy" puts the note on the clipboard and keeps it until its input closes;
// "paste" prints what the clipboard offers and what the editor makes of it.
int helper(const QString &role)
{
    QTextStream out(stdout);
    if (role == QLatin1String("copy")) {
        ScratchpadTextView view;
        view.load(copied());
        setCaret(view, view.textLength(), 0);
        view.copySelection();
        out << "ready" << Qt::endl;
        // Serve the clipboard until the test closes our input.
        QSocketNotifier notifier(0, QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, qApp, [] { QCoreApplication::quit(); });
        return QCoreApplication::exec();
    }
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    QElapsedTimer waited;
    waited.start();
    while (!(mime && mime->hasFormat(ScratchpadTextView::fragmentMimeType)) && waited.elapsed() < 20000) {
        QTest::qWait(50);
        mime = QGuiApplication::clipboard()->mimeData();
    }
    out << "formats " << mime->formats().join(QLatin1Char(',')) << Qt::endl;
    out << "html " << (mime->html().startsWith(QStringLiteral("<meta charset=\"utf-8\">")) ? "yes" : "no") << Qt::endl;
    out << "text " << mime->text().replace(QLatin1Char('\n'), QStringLiteral("\\n")) << Qt::endl;
    ScratchpadTextView view;
    view.load({para("")});
    view.pasteFrom(*mime);
    out << "blocks " << describe(view.blocks()) << Qt::endl;
    return 0;
}

} // namespace

class tst_ScratchpadClipboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyInOneProcessPasteInAnother();
    void pasteWhatAnotherProcessCopied();

private:
    QProcess *start(const QString &role)
    {
        auto *process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QH_CLIPBOARD_ROLE"), role);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QCoreApplication::applicationFilePath(), {});
        return process;
    }
};

void tst_ScratchpadClipboard::copyInOneProcessPasteInAnother()
{
    ScratchpadTextView view;
    view.load(copied());
    setCaret(view, view.textLength(), 0);
    qint64 changes = -1;
    view.onCopied = [&changes](qint64 count) { changes = count; };
    view.copySelection();
    QVERIFY(changes >= 0);
    QProcess *paster = start(QStringLiteral("paste"));
    QVERIFY(paster->waitForStarted());
    // Our clipboard is served by this event loop while the other process reads it.
    QTRY_VERIFY_WITH_TIMEOUT(paster->state() == QProcess::NotRunning, 30000);
    const QString output = QString::fromUtf8(paster->readAllStandardOutput());
    QVERIFY2(output.contains(QStringLiteral("blocks ") + describe(copied())), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("html yes")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("text ## Plan")), qPrintable(output));
    // The fragment is offered before HTML and text.
    const QString formats = output.section(QStringLiteral("formats "), 1).section(QLatin1Char('\n'), 0, 0);
    const QStringList list = formats.split(QLatin1Char(','));
    QVERIFY2(list.indexOf(ScratchpadTextView::fragmentMimeType) >= 0, qPrintable(formats));
    QVERIFY2(list.indexOf(ScratchpadTextView::fragmentMimeType) < list.indexOf(QStringLiteral("text/html")), qPrintable(formats));
}

void tst_ScratchpadClipboard::pasteWhatAnotherProcessCopied()
{
    QProcess *copier = start(QStringLiteral("copy"));
    QVERIFY(copier->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(copier->canReadLine() || copier->state() == QProcess::NotRunning, 30000);
    QCOMPARE(copier->readLine().trimmed(), QByteArray("ready"));
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->mimeData()->hasFormat(ScratchpadTextView::fragmentMimeType), 30000);
    ScratchpadTextView view;
    view.load({para("")});
    view.pasteFromClipboard();
    QH_COMPARE_BLOCKS(view.blocks(), copied());
    // Without the fragment, the HTML and then the Markdown still carry the note.
    const QMimeData *offered = QGuiApplication::clipboard()->mimeData();
    QMimeData htmlOnly;
    htmlOnly.setHtml(offered->html());
    view.load({para("")});
    view.pasteFrom(htmlOnly);
    QCOMPARE(view.blocks().size(), copied().size());
    QMimeData textOnly;
    textOnly.setText(offered->text());
    view.load({para("")});
    view.pasteFrom(textOnly);
    QCOMPARE(view.blocks().front(), copied().front());
    copier->closeWriteChannel();
    QVERIFY(copier->waitForFinished(30000));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString role = qEnvironmentVariable("QH_CLIPBOARD_ROLE");
    if (!role.isEmpty())
        return helper(role);
    tst_ScratchpadClipboard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ScratchpadClipboard.moc"
