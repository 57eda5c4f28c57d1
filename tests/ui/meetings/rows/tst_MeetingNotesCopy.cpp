#include "../people/FakePasteboard.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/rows/MeetingNotesCopy.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class tst_MeetingNotesCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rawHtmlInNotesStaysText()
    {
        const auto data = meetingNotesMimeData("# Plan\n\nSay <b onclick=\"x()\">hi</b> <script>alert(1)</script>\n");
        QCOMPARE(data->text(), QString("# Plan\n\nSay <b onclick=\"x()\">hi</b> <script>alert(1)</script>\n"));
        const QString html = data->html();
        QVERIFY(!html.contains("<script>"));
        QVERIFY(!html.contains("<b onclick"));
        QVERIFY(html.contains("&lt;script&gt;"));
        QVERIFY(html.contains("Plan"));
    }

    void copyWithoutNotesLeavesTheClipboard()
    {
        test::FakePasteboard clipboard;
        clipboard.text = QStringLiteral("before");
        const bool copied = QCoro::waitFor(copyMeetingNotes(
            QUuid::createUuid(), [](QUuid) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, &clipboard));
        QVERIFY(!copied);
        QCOMPARE(clipboard.text, std::optional<QString>("before"));
        QCOMPARE(clipboard.count, 0);
    }

    void copyResultToasts_data()
    {
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QString>("shown"); // empty: no toast
        QTest::newRow("success without message") << true << std::optional<QString>() << "";
        QTest::newRow("success with message") << true << std::optional<QString>("Copied") << "Copied";
        QTest::newRow("failure") << false << std::optional<QString>("Copied") << "Couldn’t copy the meeting notes.";
    }
    void copyResultToasts()
    {
        QFETCH(bool, succeeded);
        QFETCH(std::optional<QString>, message);
        QFETCH(QString, shown);
        ManualClock clock;
        ToastCenter toasts(clock);
        showCopyNotesResult(succeeded, message, toasts);
        QCOMPARE(toasts.current() ? toasts.current()->message : QString(), shown);
        if (!shown.isEmpty()) {
            QVERIFY(!toasts.current()->undo);
            clock.advance(std::chrono::milliseconds(2999));
            QVERIFY(toasts.current());
            clock.advance(std::chrono::milliseconds(1));
            QVERIFY(!toasts.current());
        }
    }

    void exportWritesTheFile()
    {
        QTemporaryDir dir;
        QHDialogCenter dialogs;
        const QString path = dir.filePath("Weekly sync.md");
        QString suggested;
        exportMeetingMarkdown(MeetingMarkdownFile{"# Weekly sync\n\nAçaí ✓\n", "Weekly sync.md"}, dialogs,
                              [&](const QString &name) -> std::optional<QString> {
                                  suggested = name;
                                  return path;
                              });
        QCOMPARE(suggested, QString("Weekly sync.md"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), QString("# Weekly sync\n\nAçaí ✓\n"));
        QVERIFY(!dialogs.current());
    }

    void cancellingShowsNothing()
    {
        QHDialogCenter dialogs;
        exportMeetingMarkdown(MeetingMarkdownFile{"x", "x.md"}, dialogs, [](const QString &) { return std::optional<QString>(); });
        QVERIFY(!dialogs.current());
    }

    void unwritablePlacesShowTheDialog_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("folder gone") << "gone/notes.md";
        QTest::newRow("parent is a file") << "plain/notes.md";
        QTest::newRow("target is a folder") << "folder";
    }
    void unwritablePlacesShowTheDialog()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QFile plain(dir.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QHDialogCenter dialogs;
        const QString path = dir.filePath(relative);
        exportMeetingMarkdown(MeetingMarkdownFile{"new", "notes.md"}, dialogs, [&](const QString &) { return std::optional(path); });
        QVERIFY(dialogs.current());
        QCOMPARE(dialogs.current()->message, std::optional<QString>("Choose another folder and try again."));
        QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
    }

    void readOnlyFolderKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("old.md");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        if (QFile(dir.filePath("probe")).open(QIODevice::WriteOnly))
            QSKIP("the folder stays writable for this user");
        QHDialogCenter dialogs;
        exportMeetingMarkdown(MeetingMarkdownFile{"new", "old.md"}, dialogs, [&](const QString &) { return std::optional(path); });
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(dialogs.current());
        QCOMPARE(dialogs.current()->title, QString("The meeting couldn’t be exported"));
        QCOMPARE(dialogs.current()->message, std::optional<QString>("Choose another folder and try again."));
        QCOMPARE(dialogs.current()->actions.size(), 1);
        QCOMPARE(dialogs.current()->actions.first().title, QString("OK"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old"));
    }
};

QTEST_MAIN(tst_MeetingNotesCopy)
#include "tst_MeetingNotesCopy.moc"
