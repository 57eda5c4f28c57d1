#include "ui/meetings/rows/MeetingNotesCopy.h"
#include "ui/design/tokens/AppAppearance.h"

#include "insertion/paste/UserClipboard.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/ToastCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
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

MeetingSaveFileChooser markdownSaveFileChooser(QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    return [owner](const QString &suggested) -> std::optional<QString> {
        const QString start = QDir::home().filePath(suggested);
        // The dialog adds ".md" to a name typed without it, before it asks whether to replace a
        // file of that name.
        QFileDialog dialog(owner, QString(), start, tr("Markdown (*.md)"));
        AppAppearances::prepareDialog(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("md"));
        dialog.selectFile(start);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        const QString path = dialog.selectedFiles().constFirst();
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
}

} // namespace qh
