/*
 * Builds the factories that fill a note window, and does the wiring between its parts. One factory
 * makes the window's model, which creates sessions on demand, each with an editor controller and
 * image callbacks. The other runs inside the window controller's constructor and makes the root
 * view, passing it a bundle of callbacks into the feature, the hotkeys and the controller. Both
 * are kept and called later, so they capture pointers to long-lived objects, which must outlive
 * the windows. What may go earlier, such as a session, is held by QPointer and checked on use.
 */
#include "ui/scratchpad/windows/ScratchpadWindowContent.h"

#include "core/Clock.h"
#include "input/HotkeyManager.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"
#include "scratchpad/session/ScratchpadSession.h"
#include "scratchpad/session/ScratchpadSessionLibrary.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"
#include "ui/scratchpad/transforms/ScratchpadTransformsBar.h"
#include "ui/scratchpad/transforms/ScratchpadVersionHistory.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "ui/scratchpad/views/ScratchpadViewServices.h"
#include "ui/scratchpad/views/ScratchpadWindowView.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"

#include <QDateTime>
#include <QPointer>

namespace qh {

namespace {

// One dropped or pasted image stored with the session's note; the store's refusals become the
// editor's notices (too large, cancelled without a notice, anything else "can't be added").
QCoro::Task<std::variant<ScratchpadImageRef, ScratchpadImageRefusal>> importImage(QPointer<ScratchpadSession> session,
                                                                                 QByteArray bytes, int imageCount)
{
    // The pointer is empty once the session's tab has closed, and the image is then dropped
    // quietly.
    if (!session)
        co_return ScratchpadImageRefusal::Cancelled;
    auto saving = session->importImage(std::move(bytes), imageCount);
    // Nothing after this wait touches the session, so the pointer needs no second check here.
    const Result<ScratchpadImageRef> stored = co_await std::move(saving);
    if (stored)
        co_return *stored;
    if (stored.error().code == ScratchpadNoteFiles::tooLargeCode)
        co_return ScratchpadImageRefusal::TooLarge;
    if (stored.error().code == QLatin1String("cancelled"))
        co_return ScratchpadImageRefusal::Cancelled;
    co_return ScratchpadImageRefusal::Other;
}

} // namespace

std::function<std::unique_ptr<ScratchpadWindowModel>()> ScratchpadWindowContent::makeModels(Models models)
{
    // `models` is a parameter and ends with this call, so the closure keeps the address of the
    // clock itself, not a reference to the struct.
    Clock *clock = &models.clock;
    // The stored images' files, looked up where an image view asks for one (a directory listing
    // of the images folder; nothing is written through this).
    auto imageFiles = std::make_shared<const ScratchpadNoteFiles>(models.root, [] { return QDateTime::currentDateTimeUtc(); });
    // `imageFiles` is shared by the sessions of all windows from this factory and lives as long as
    // the last callback holding it.
    return [library = std::move(models.library), write = std::move(models.writeClipboard), clock, imageFiles] {
        // Asked for once per window; the sessions opened later in that window reuse this pointer.
        ScratchpadSessionLibrary *sessions = library();
        return std::make_unique<ScratchpadWindowModel>(
            sessions,
            [sessions, clock, imageFiles](std::optional<QUuid> noteID) {
                auto session = std::make_unique<ScratchpadSession>(
                    noteID, sessions, [](const ScratchpadBlocks &blocks) { return std::make_unique<ScratchpadEditorController>(blocks); },
                    *clock);
                // Dropped and pasted images are stored with the note; stored ones are shown.
                if (auto *editor = qobject_cast<ScratchpadEditorController *>(session->editor())) {
                    // The editor keeps the import callback, so it holds the session weakly: a
                    // paste that arrives after the session has gone ends as Cancelled in
                    // importImage.
                    QPointer<ScratchpadSession> guarded(session.get());
                    editor->configureImages([imageFiles](const QUuid &id) { return imageFiles->imagePath(id); },
                                            [guarded](QByteArray bytes, int imageCount) {
                                                return importImage(guarded, std::move(bytes), imageCount);
                                            });
                }
                return session;
            },
            [write](const QString &text, const QString &html) {
                // The inner lambda captures by reference, so writeOwnCopy has to run it before
                // returning.
                ScratchpadTextView::writeOwnCopy([&] { write(text, html); }, text);
                // Read after the write, so the model gets the count that already includes its own
                // copy.
                return ScratchpadTextView::clipboardChangeCount();
            },
            *clock);
    };
}

// Null for no session or for another kind of editor; the window controller takes null as nothing
// to focus and leaves Ctrl+C unhandled.
QWidget *ScratchpadWindowContent::editorView(ScratchpadSession *session)
{
    auto *editor = session ? qobject_cast<ScratchpadEditorController *>(session->editor()) : nullptr;
    return editor ? editor->textView() : nullptr;
}

ScratchpadWindowController::MakeContent ScratchpadWindowContent::makeViews(Views views)
{
    // The controller is still being constructed here: its model and panel exist, but its manager
    // and the panel's key and hide callbacks are not set yet. The callbacks below may keep its
    // address, but should not run before the constructor is done.
    return [views = std::move(views)](ScratchpadWindowController &controller) -> QWidget * {
        ScratchpadFeature *feature = &views.feature;
        ScratchpadAIService *ai = feature->ai();
        ScratchpadWindowModel *model = &controller.model();
        ScratchpadWindowController *window = &controller;
        ScratchpadViewServices services;
        services.library = &feature->library();
        services.preferences = &feature->preferences();
        services.deleteNote = [feature](const QUuid &noteID, std::function<void()> then) {
            feature->deleteNote(noteID, std::move(then));
        };
        services.makeHistoryButton = [library = &feature->library()](ScratchpadSession *session, QWidget *parent) -> QWidget * {
            // The history button can call back after its session has gone; restoring a version
            // then does nothing.
            QPointer<ScratchpadSession> guarded(session);
            return new ScratchpadVersionHistoryButton(
                session, [library](QUuid noteID) { return library->versions(noteID); },
                [guarded](const ScratchpadBlocks &blocks) {
                    if (guarded)
                        guarded->replaceDocument(blocks, ScratchpadEditSource::restored());
                },
                parent);
        };
        // The rail's notes list stands this in for the notes until the library has loaded.
        services.makeLoadStatus = [library = &feature->library()](QWidget *parent) -> QWidget * {
            return new ScratchpadLibraryLoadStatus(*library, parent);
        };
        services.windows = &views.windows;
        services.defaults = views.defaults;
        // Hotkeys may be absent from the start or go before the window does; both cases read as no
        // key.
        QPointer<HotkeyManager> hotkeys = views.hotkeys;
        services.dictationKey = [hotkeys]() -> std::optional<QString> {
            return hotkeys ? hotkeys->selectedHotkeyShortLabel() : std::nullopt;
        };
        // `context` bounds the connection: when it is destroyed, `changed` is no longer called.
        services.watchDictationKey = [hotkeys](QObject *context, std::function<void()> changed) {
            if (hotkeys)
                QObject::connect(hotkeys, &HotkeyManager::selectedHotkeyChanged, context, std::move(changed));
        };
        services.makeTransformsBar = [ai, window, copyText = views.copyText](ScratchpadSession *session, ScratchpadWindowModel *tabs,
                                                                           bool compact, QWidget *parent) -> QWidget * {
            auto *bar = new ScratchpadTransformsBar(session, ai, compact, copyText, parent);
            bar->showNotice = [tabs](const QString &text, bool isError) { tabs->showNotice(text, isError); };
            // Focus goes to the window's active tab at that moment, which need not be the session
            // the bar was made for.
            bar->focusNote = [window] { window->focusActiveEditor(); };
            return bar;
        };
        // The bar is handed back as a plain QWidget, so the cast finds its type again and ignores
        // any other widget.
        services.setTransformsBarCompact = [](QWidget *bar, bool compact) {
            if (auto *transforms = qobject_cast<ScratchpadTransformsBar *>(bar))
                transforms->setCompact(compact);
        };
        // toggleSize picks by the current width: a 500 wide window is within the 710 limit and
        // grows to 920 × 660, and one 920 wide goes back to 500 × 420.
        auto *view = new ScratchpadWindowView(model, &controller.panel(), services, views.clock,
                                              [window] { window->toggleSize(); },
                                              // The window's × closes every tab (each saved first); the window then ends.
                                              [model] { model->closeAllSessions(); });
        // Ctrl+E in the window opens or closes its notes rail.
        QObject::connect(&controller, &ScratchpadWindowController::toggleSidebarRequested, view,
                         [](QWidget *panel) { ScratchpadSidebarToggle::post(panel); });
        // The controller adds the view to the panel's layout and ignores its size hints, so the
        // view follows the window's size and never sets it.
        return view;
    };
}

} // namespace qh
