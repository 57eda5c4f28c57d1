#include "ui/meetings/rows/MeetingNotesCopy.h"
#include "ui/design/tokens/AppAppearance.h"

#include "insertion/paste/UserClipboard.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/ToastCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QSaveFile>

namespace qh {

namespace {
QString tr(const char *text) { return QCoreApplication::translate("MeetingNotesCopy", text); }

void presentExportFailure(QHDialogCenter &dialogs, std::optional<QString> message)
{
    QHDialogCenter::Dialog dialog;
    dialog.title = tr("The meeting couldn’t be exported");
    dialog.message = std::move(message);
    QHDialogCenter::Action ok;
    ok.title = tr("OK");
    ok.role = QHDialogCenter::Action::Role::Primary;
    ok.perform = [] {};
    dialog.actions = {ok};
    dialog.dismissal = QHDialogCenter::Dismissal::Cancellable;
    dialogs.present(std::move(dialog));
}
// Whether the user replaces the file at `path`, the dialog's own question for a name it never
// saw. Cancel is the default.
bool confirmReplacing(QWidget *owner, const QString &path)
{
    QMessageBox box(QMessageBox::Warning, QString(),
                    tr("“%1” already exists. Do you want to replace it?").arg(QFileInfo(path).fileName()),
                    QMessageBox::NoButton, owner);
    box.setInformativeText(tr("Replacing it overwrites what it holds."));
    QPushButton *replace = box.addButton(tr("Replace"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == replace;
}
} // namespace

QCoro::Task<bool> copyMeetingNotes(QUuid id, MeetingNotesTextLoader load, Pasteboard *clipboard)
{
    std::optional<QString> text;
    if (load)
        text = co_await load(id);
    if (!text || !clipboard)
        co_return false;
    co_return copyText(*clipboard, *text);
}

QString copyNotesFailureMessage() { return tr("Couldn’t copy the meeting notes."); }

void showCopyNotesResult(bool succeeded, const std::optional<QString> &successMessage, ToastCenter &toasts)
{
    ToastCenter::Toast toast;
    if (succeeded) {
        if (!successMessage)
            return;
        toast.message = *successMessage;
        toast.kind = ToastCenter::Toast::Kind::success;
    } else {
        toast.message = copyNotesFailureMessage();
        toast.kind = ToastCenter::Toast::Kind::error;
    }
    toasts.show(std::move(toast), std::chrono::seconds(3));
}

bool writeMeetingMarkdown(const QString &path, const QString &markdown)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = markdown.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void exportMeetingMarkdown(const std::optional<MeetingMarkdownFile> &file, QHDialogCenter &dialogs,
                           const MeetingSaveFileChooser &choose)
{
    if (!file) {
        presentExportFailure(dialogs, std::nullopt);
        return;
    }
    const std::optional<QString> path = choose ? choose(file->fileName) : std::nullopt;
    if (!path || path->isEmpty())
        return;
    if (!writeMeetingMarkdown(*path, file->markdown))
        presentExportFailure(dialogs, tr("Choose another folder and try again."));
}

MeetingSaveFileChooser markdownSaveFileChooser(QWidget *parent, MarkdownSaveDialogRun run)
{
    QPointer<QWidget> owner(parent);
    if (!run)
        run = [](QFileDialog &dialog) -> std::optional<QString> {
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return std::nullopt;
            return dialog.selectedFiles().constFirst();
        };
    return [owner, run](const QString &suggested) -> std::optional<QString> {
        QString start = QDir::home().filePath(suggested);
        for (;;) {
            // No default suffix for the dialog: Qt adds it to what a desktop's own dialog gives
            // back, after that dialog asked about replacing the name as typed, so "notes" would
            // replace "notes.md" unasked. The name is completed and asked about here instead.
            QFileDialog dialog(owner, QString(), start, tr("Markdown (*.md)"));
            AppAppearances::prepareDialog(dialog);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.selectFile(start);
            const std::optional<QString> given = run(dialog);
            if (!given || given->isEmpty())
                return std::nullopt;
            // Only Markdown is saved: a name with a dot of its own ("Plan v2.1", "notes.txt")
            // still takes ".md".
            const QString path = given->endsWith(QStringLiteral(".md"), Qt::CaseInsensitive) ? *given
                                                                                            : *given + QStringLiteral(".md");
            if (path == *given || !QFileInfo::exists(path) || confirmReplacing(owner, path))
                return path;
            start = path;
        }
    };
}

} // namespace qh
