#pragma once

#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace qh {

class Pasteboard;
class QHDialogCenter;
class ToastCenter;

// A meeting's Markdown export: the text and the file name to suggest.
struct MeetingMarkdownFile {
    QString markdown;
    QString fileName;
    bool operator==(const MeetingMarkdownFile &) const = default;
};

// Reads a meeting afresh (never a page's open document) and gives its notes as Markdown, or none.
using MeetingNotesTextLoader = std::function<QCoro::Task<std::optional<QString>>(QUuid)>;
using MeetingMarkdownLoader = std::function<QCoro::Task<std::optional<MeetingMarkdownFile>>(QUuid)>;
// Asks the user where to save; none when cancelled.
using MeetingSaveFileChooser = std::function<std::optional<QString>(const QString &suggestedName)>;

// Puts the meeting's notes on `clipboard`, as Markdown text alone (which outlives the copy); without notes, or without a
// clipboard, the clipboard keeps what it held.
QCoro::Task<bool> copyMeetingNotes(QUuid id, MeetingNotesTextLoader load, Pasteboard *clipboard);
// Failure always toasts; success only with a message.
void showCopyNotesResult(bool succeeded, const std::optional<QString> &successMessage, ToastCenter &toasts);
QString copyNotesFailureMessage();

// Writes the file atomically: an existing file is replaced only by a complete new one.
bool writeMeetingMarkdown(const QString &path, const QString &markdown);
// Asks where to save and writes; failures are told through the dialog centre.
void exportMeetingMarkdown(const std::optional<MeetingMarkdownFile> &file, QHDialogCenter &dialogs,
                           const MeetingSaveFileChooser &choose);
// Runs a prepared save dialog and gives back the path it returned, as it returned it; none when
// cancelled. The default runs QFileDialog::exec; a test stands in for a desktop's own dialog.
using MarkdownSaveDialogRun = std::function<std::optional<QString>(QFileDialog &dialog)>;
// The desktop's save dialog for ".md" files. A name given without a suffix gets ".md", and when
// a file of the completed name is there already the user is asked whether to replace it (the
// dialog asked only about the name it was given); "No" goes back to the dialog.
MeetingSaveFileChooser markdownSaveFileChooser(QWidget *parent, MarkdownSaveDialogRun run = {});

} // namespace qh
