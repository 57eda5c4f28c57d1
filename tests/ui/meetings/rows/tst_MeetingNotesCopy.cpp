/*
 * Exercises three steps of taking meeting notes out of the app: copying them to a pasteboard,
 * choosing a Markdown file name, and writing the export. Copies get their text from a loader
 * coroutine passed in by the test and are awaited to the end. Choosing a name runs modal, so a
 * repeating timer plays the user while the call blocks. Exports get their path from a lambda
 * instead of a dialog, and the outcome is read from the disk and from the dialog centre, which
 * holds a dialog after a failure and none after a success or a cancel.
 */
#include "../people/FakePasteboard.h"
#include "../../../meetings/SmallFilesystem.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/rows/MeetingNotesCopy.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qh;

// Each test builds its own folder, pasteboard, clock or dialog centre, so no state passes between
// them and their order does not matter.
class tst_MeetingNotesCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Copy as Markdown puts the Markdown alone, as text: a rich editor pastes the marks, and
    // markup inside a meeting's words stays as typed.
    void theMarkdownGoesOutAsTextAlone()
    {
        const QString markdown = QStringLiteral("# Plan\n\nSay <b onclick=\"x()\">hi</b> **now**\n");
        test::FakePasteboard clipboard;
        // The copy is awaited within this one expression, so the loader and the local pasteboard
        // outlive the coroutine that uses them.
        const bool copied = QCoro::waitFor(copyMeetingNotes(
            QUuid::createUuid(), [markdown](QUuid) -> QCoro::Task<std::optional<QString>> { co_return markdown; }, &clipboard));
        QVERIFY(copied);
        QCOMPARE(clipboard.text, std::optional<QString>(markdown));
        // The whole list is compared, so offering a second type such as HTML beside the plain text
        // would fail here.
        QCOMPARE(clipboard.types(0), QStringList{QStringLiteral("text/plain")});
    }

    // A name typed without ".md" is completed before anything is written, and the user is asked
    // before the file of the completed name is replaced.
    void aNameTypedWithoutTheSuffixIsAskedAboutReplacing()
    {
        QTemporaryDir dir;
        {
            // The block closes the file, which flushes "old" to the disk before the chooser looks
            // for that name.
            QFile old(dir.filePath("notes.md"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        const QString typed = dir.filePath("notes");
        bool asked = false;
        bool boxSeen = false;
        QTimer driver;
        driver.setInterval(10);
        // The chooser does not return until it is answered, so each tick acts on whichever modal
        // widget is on top. The first tick that finds the file dialog types "notes" and accepts; a
        // later one finds the question and declines it; the next one finds the file dialog again
        // and gives up.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                boxSeen = true;
                asked = box->text().contains(QLatin1String("notes.md"));
                QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection); // keep the file
            } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                // Queued: the dialog's question runs a loop of its own, in which this timer
                // must fire again.
                if (boxSeen) {
                    // Rejecting the dialog after the declined question ends the chooser without a
                    // path, the nullopt compared below.
                    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                } else if (!dialog->property("qhTyped").toBool()) {
                    // Marks the dialog as answered, since the timer can fire again before the
                    // queued accept has closed it or raised the question.
                    dialog->setProperty("qhTyped", true);
                    dialog->selectFile(typed);
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                }
            }
        });
        driver.start();
        const std::optional<QString> chosen = markdownSaveFileChooser(nullptr)(QStringLiteral("Weekly sync.md"));
        driver.stop();
        QVERIFY(asked);
        QCOMPARE(chosen, std::nullopt);
        QFile file(dir.filePath("notes.md"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old"));
    }

    // A desktop's own dialog (KDE's, LXQt's) asks about replacing the name as typed, and Qt adds a
    // dialog's default suffix only to what it gives back: the name it never asked about is asked
    // about here. "No" goes back to the dialog with the name; a name the dialog saw whole is not
    // asked about twice.
    void aNameTheDesktopsDialogNeverSawIsAskedAbout_data()
    {
        // "asked" is whether the chooser puts its own question, and "dialogs" is how often it runs
        // the dialog function. Declining to replace "notes.md" gives 2, because the dialog comes
        // back once and is then cancelled.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<QString>("chosen"); // empty: none
        QTest::newRow("a new name") << "fresh" << false << false << 1 << "fresh.md";
        QTest::newRow("over a file, kept") << "notes" << false << true << 2 << "";
        QTest::newRow("over a file, replaced") << "notes" << true << true << 1 << "notes.md";
        QTest::newRow("with its suffix") << "notes.md" << false << false << 1 << "notes.md";
        // The suffix counts in either case, so this name does not become "NOTES.MD.md".
        QTest::newRow("upper-case suffix") << "NOTES.MD" << false << false << 1 << "NOTES.MD";
        // The dialog function below returns this name without a suffix because it already has a
        // dot, so the ".md" has to come from the chooser.
        QTest::newRow("a dot in the name") << "Plan v2.1" << false << false << 1 << "Plan v2.1.md";
        QTest::newRow("another suffix") << "notes.txt" << false << false << 1 << "notes.txt.md";
    }
    void aNameTheDesktopsDialogNeverSawIsAskedAbout()
    {
        QFETCH(QString, typed);
        QFETCH(bool, replace);
        QFETCH(bool, asked);
        QFETCH(int, dialogs);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        {
            QFile old(dir.filePath("notes.md"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        int shown = 0;
        // Passed as the chooser's second argument in place of a real dialog. It answers at once
        // with the typed name, so the only modal widget the timer can meet is the question.
        const auto desktopDialog = [&](QFileDialog &dialog) -> std::optional<QString> {
            // Back in the dialog after "No", the user gives up.
            if (++shown > 1)
                return std::nullopt;
            const QString path = dir.filePath(typed);
            // Adds the default suffix only to a name without a dot: "notes" comes back as
            // "notes.md", while "Plan v2.1" and "notes.txt" come back as typed.
            const bool suffixed = !dialog.defaultSuffix().isEmpty() && !typed.contains(QLatin1Char('.'));
            return suffixed ? path + QLatin1Char('.') + dialog.defaultSuffix() : path;
        };
        QString question;
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Only the first question is recorded and answered; ticks that come before the queued
            // click has closed the box stop here.
            if (!box || !question.isEmpty())
                return;
            question = box->text();
            QAbstractButton *answer = nullptr;
            // The answer is found by its caption, so the wording of the two buttons is part of
            // what is tested.
            for (QAbstractButton *button : box->buttons())
                if (button->text() == (replace ? QStringLiteral("Replace") : QStringLiteral("Cancel")))
                    answer = button;
            QVERIFY(answer);
            QMetaObject::invokeMethod(answer, "click", Qt::QueuedConnection);
        });
        driver.start();
        const std::optional<QString> result = markdownSaveFileChooser(nullptr, desktopDialog)(QStringLiteral("Weekly sync.md"));
        driver.stop();
        QCOMPARE(!question.isEmpty(), asked);
        if (asked)
            QCOMPARE(question, QStringLiteral("“notes.md” already exists. Do you want to replace it?"));
        QCOMPARE(shown, dialogs);
        // A row with an empty name expects no path at all, not the path of the folder.
        QCOMPARE(result, chosen.isEmpty() ? std::nullopt : std::optional<QString>(dir.filePath(chosen)));
    }

    void copyWithoutNotesLeavesTheClipboard()
    {
        test::FakePasteboard clipboard;
        // Assigned directly rather than copied, so the zero count below speaks only of what the
        // copy itself did.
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
        // Optional, so that a success with no message to show can be told from one with a text.
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QString>("shown"); // empty: no toast
        QTest::newRow("success without message") << true << std::optional<QString>() << "";
        QTest::newRow("success with message") << true << std::optional<QString>("Copied") << "Copied";
        // The success message is passed here too and must give way to the failure text.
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
        // No toast reads as an empty string, which is what the rows expecting none hold.
        QCOMPARE(toasts.current() ? toasts.current()->message : QString(), shown);
        if (!shown.isEmpty()) {
            QVERIFY(!toasts.current()->undo);
            // The toast lasts 3000 ms on the manual clock: still there at 2999, gone one
            // millisecond later.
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
        // The export has finished when this call returns, so the file and the dialog centre can be
        // checked straight away.
        exportMeetingMarkdown(MeetingMarkdownFile{"# Weekly sync\n\nAçaí ✓\n", "Weekly sync.md"}, dialogs,
                              [&](const QString &name) -> std::optional<QString> {
                                  suggested = name;
                                  return path;
                              });
        QCOMPARE(suggested, QString("Weekly sync.md"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The accented letters and the tick show that the text is written as UTF-8.
        QCOMPARE(QString::fromUtf8(file.readAll()), QString("# Weekly sync\n\nAçaí ✓\n"));
        QVERIFY(!dialogs.current());
    }

    void cancellingShowsNothing()
    {
        QHDialogCenter dialogs;
        // An empty answer from the chooser is the user cancelling, which is not an error and so
        // raises no dialog.
        exportMeetingMarkdown(MeetingMarkdownFile{"x", "x.md"}, dialogs, [](const QString &) { return std::optional<QString>(); });
        QVERIFY(!dialogs.current());
    }

    void unwritablePlacesShowTheDialog_data()
    {
        // These paths fail because of what is on the disk and not because of permissions, so the
        // rows hold for a root user too.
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
        // Opening and closing leaves an empty regular file, so "plain/notes.md" names a file where
        // a folder would be needed.
        plain.close();
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QHDialogCenter dialogs;
        const QString path = dir.filePath(relative);
        exportMeetingMarkdown(MeetingMarkdownFile{"new", "notes.md"}, dialogs, [&](const QString &) { return std::optional(path); });
        QVERIFY(dialogs.current());
        QCOMPARE(dialogs.current()->message, std::optional<QString>("Choose another folder and try again."));
        // The folder in the target's place must survive the failed export.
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
        // Without write permission on the folder nothing can be created or renamed in it, although
        // "old.md" itself stays writable. The failure expected below therefore depends on the
        // export not writing straight into the old file.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        // Root ignores permission bits, so a trial file shows whether the restriction has any
        // effect.
        if (QFile(dir.filePath("probe")).open(QIODevice::WriteOnly))
            QSKIP("the folder stays writable for this user");
        QHDialogCenter dialogs;
        exportMeetingMarkdown(MeetingMarkdownFile{"new", "old.md"}, dialogs, [&](const QString &) { return std::optional(path); });
        // Restored before the checks, because a failing check returns at once and the temporary
        // folder could not then delete its contents.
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

    // The same on a disk with no room left, which no permission lets through: the file of that
    // name stays as it was, no part of the new one is left beside it, and once there is room the
    // export replaces it.
    void aFullDiskKeepsTheOldFile()
    {
        test::SmallFilesystem disk(256 * 1024);
        if (!disk.mounted())
            QSKIP("needs a tmpfs (root)");
        const QString path = QDir(disk.path()).filePath("old.md");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        // Filled only after "old.md" is written, which needs some of the room itself.
        QVERIFY(disk.fill());
        // A quarter of the 256 KiB disk: too much while it is full, but it fits once the filler is
        // gone.
        const QByteArray longer(64 * 1024, 'n');
        QHDialogCenter dialogs;
        exportMeetingMarkdown(MeetingMarkdownFile{QString::fromLatin1(longer), "old.md"}, dialogs, [&](const QString &) { return std::optional(path); });
        QVERIFY(dialogs.current());
        QCOMPARE(dialogs.current()->title, QString("The meeting couldn’t be exported"));
        QCOMPARE(dialogs.current()->message, std::optional<QString>("Choose another folder and try again."));
        // A file that cannot be opened reads as empty, which matches neither of the contents
        // expected here.
        const auto read = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QCOMPARE(read(), QByteArray("old"));
        // Hidden files are listed too, so a partly written file with a leading dot would show up
        // beside the filler.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({".filler", "old.md"}));

        disk.free();
        // A fresh centre, since the first one still holds the dialog of the failed export.
        QHDialogCenter later;
        exportMeetingMarkdown(MeetingMarkdownFile{QString::fromLatin1(longer), "old.md"}, later, [&](const QString &) { return std::optional(path); });
        QVERIFY(!later.current());
        QCOMPARE(read(), longer);
    }
};

QTEST_MAIN(tst_MeetingNotesCopy)
#include "tst_MeetingNotesCopy.moc"
