/*
 * Registers sample screens of the Scratchpad page with the catalogue, each as a function that
 * builds its widget when called. page() creates a ScreenNotes, which fills a temporary library and
 * prepares any failure to be shown, and hands pointers to it to a real ScratchpadPage inside a
 * host widget. The data is ready before the page is built, while steps that need a visible page,
 * such as moving the cursor or opening a dialog, are queued with afterShown. Times and note ids
 * are fixed so that a screen comes out the same on each run.
 */
#include "ui/scratchpad/page/ScratchpadPageScreens.h"

#include "core/AppDefaults.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHDialogLayer.h"
#include "ui/scratchpad/page/ScratchpadNoteCard.h"
#include "ui/scratchpad/page/ScratchpadPage.h"
#include "ui/scratchpad/page/ScratchpadScreenHotkeys.h"
#include "ui/scratchpad/page/ScratchpadShortcutDialog.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace qh {

namespace {

ScratchpadInline words(const QString &t) { return ScratchpadInline{{ScratchpadRun(t)}}; }

// A library in a folder of its own with a few notes, kept as long as the page.
struct ScreenNotes : QObject {
    // Members are destroyed from the last to the first: the preferences go before the defaults and
    // hotkeys they were built on, the library before its store, and the folder, which removes
    // itself from disk, last of all.
    QTemporaryDir dir;
    std::unique_ptr<ScratchpadNoteStore> store;
    std::unique_ptr<ScratchpadLibrary> library;
    QHDialogCenter dialogs;
    ScratchpadScreenHotkeys hotkeys;
    std::unique_ptr<AppDefaults> defaults;
    std::unique_ptr<ScratchpadPreferences> preferences;

    // The flags pick the state to show. `deleteFailed` needs `withNotes`, since the constructor
    // returns before the deletion when there are no notes.
    explicit ScreenNotes(bool withNotes, bool broken = false, bool shortcutRefused = false, bool deleteFailed = false)
    {
        // The header's switch and shortcut pill: the suggested shortcut, taken or refused by the
        // desktop.
        defaults = std::make_unique<AppDefaults>(dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("Screens"));
        // The stored shortcut and the refusal are both set before the preferences are built and
        // refreshed, so that the binding finds them in place.
        defaults->setValue(ScratchpadShortcutBinding::shortcutKey, ScratchpadPreferences::suggestedShortcut().stored());
        hotkeys.refused = shortcutRefused;
        preferences = std::make_unique<ScratchpadPreferences>(*defaults, hotkeys, hotkeys);
        preferences->shortcutBinding().refresh();
        // A notes folder that cannot be listed: a file stands in its place.
        const QString root = dir.path();
        // This has to come before the load below, which is what should run into the file.
        if (broken) {
            QFile blocker(dir.filePath(QStringLiteral("notes")));
            blocker.open(QIODevice::WriteOnly);
        }
        // Store and library both take their time from the fixed clock, never from the system's.
        store = std::make_unique<ScratchpadNoteStore>(root, [] { return ScreenContext::fixedNow().toUTC(); });
        library = std::make_unique<ScratchpadLibrary>(*store, [] { return scratchpadTime(ScreenContext::fixedNow()); });
        // Blocks until the load is over, so the edits below and the page start from a settled
        // library.
        QCoro::waitFor(library->loadIfNeeded());
        if (!withNotes)
            return;
        using B = ScratchpadBlock;
        // Between them the notes show a heading, ticked and open check items, a paragraph long
        // enough to be cut, numbered items and a quote.
        const QList<ScratchpadBlocks> docs{
            {B::heading(1, words(QStringLiteral("Groceries"))), B::listItem(ScratchpadListKind::check(true), words(QStringLiteral("milk"))),
             B::listItem(ScratchpadListKind::check(false), words(QStringLiteral("basil and the good olive oil")))},
            {B::paragraph(words(QStringLiteral("Reply to Ada about the launch: thank her for the draft, ask for the numbers by Friday and "
                                               "suggest we meet on Monday to go through the open questions together.")))},
            {B::listItem(ScratchpadListKind::ordered(1), words(QStringLiteral("Book the room"))),
             B::listItem(ScratchpadListKind::ordered(2), words(QStringLiteral("Send the invites")))},
            {B::quote(words(QStringLiteral("Ship small, ship often."))), B::paragraph(words(QStringLiteral("Talk it through with Grace.")))},
        };
        // Paired with `docs` by index, so both lists need the same length. The empty one leaves
        // its note without a title, the case cardTitle covers.
        const QStringList titles{QStringLiteral("Groceries"), QStringLiteral("Reply to Ada"), QString(), QStringLiteral("Ideas")};
        QList<QUuid> ids;
        for (int i = 0; i < docs.size(); ++i) {
            // Fixed ids: the notes share one time, so the list orders them by id.
            const QUuid id(QStringLiteral("00000000-0000-4000-8000-%1").arg(i + 1, 12, 10, QLatin1Char('0')));
            library->saveDocument(ScratchpadDocument{docs[i]}, id, ScratchpadEditSource::typed());
            if (!titles[i].isEmpty())
                library->setTitle(titles[i], id);
            ids.append(id);
        }
        library->setPinned(true, ids[0]);
        // The notes must be on disk before the page is built or a deletion is staged against their
        // files.
        QCoro::waitFor(library->waitForWrites());
        // The inner "held" folder keeps the blocking folder from being empty, so a file cannot
        // simply be renamed over it.
        if (deleteFailed) {
            // A folder where the second note's file would be set aside: its deletion fails.
            QDir(root).mkpath(QStringLiteral("notes/%1.deleting/held").arg(ids[1].toString(QUuid::WithoutBraces).toUpper()));
            library->remove(ids[1]);
            // Waits for the attempt to end, so its failure is already known when the page first
            // renders.
            QCoro::waitFor(library->waitForWrites());
        }
    }
};

QWidget *page(ScreenContext &context, bool withNotes, const QString &query = {}, bool broken = false, bool cursor = false,
              bool shortcutRefused = false, bool deleteFailed = false)
{
    // Created without an owner; the host takes it over below. The services carry bare pointers
    // into it, so it must not go before the page.
    auto *notes = new ScreenNotes(withNotes, broken, shortcutRefused, deleteFailed);
    ScratchpadPageServices services;
    services.library = notes->library.get();
    services.preferences = notes->preferences.get();
    services.dialogs = &notes->dialogs;
    // Functions that do nothing rather than empty ones: calling an empty std::function throws.
    services.toggleScratchpad = [] {};
    services.openNote = [](const QUuid &) {};
    services.deleteNote = [](const QUuid &) {};
    auto *host = new QWidget;
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new ScratchpadPage(services);
    layout->addWidget(view);
    // Not kept in a variable, because the host owns it and showDialogLayer finds it among the
    // host's children.
    new QHDialogLayer(&notes->dialogs, host);
    notes->setParent(host);
    if (!query.isEmpty())
        view->setQuery(query);
    // Two steps, because the first only enters the list: from no cursor, +1 gives the first note
    // and the next +1 the second.
    if (cursor)
        context.afterShown([view] { view->moveCursor(+1); view->moveCursor(+1); });
    return host;
}

// The main window lays its dialog layer over itself; here the host does.
void showDialogLayer(QWidget *host)
{
    // The size is copied once and not followed afterwards, so call this when the host has its
    // final size. Raising puts the layer above the page, which would otherwise cover it.
    for (QHDialogLayer *layer : host->findChildren<QHDialogLayer *>()) {
        layer->setGeometry(host->rect());
        layer->raise();
        layer->show();
    }
}

// The page with the shortcut dialog open from its pill; `then` acts on the dialog once shown.
QWidget *shortcutDialog(ScreenContext &context, bool refused, std::function<void(ScratchpadShortcutDialog *)> then)
{
    QWidget *host = page(context, true, {}, false, false, refused);
    // Opening and acting are two callbacks in this order, so that the dialog exists and its layer
    // is visible when `then` looks for it.
    context.afterShown([host] {
        if (auto *pill = host->findChild<ScratchpadShortcutPill *>())
            pill->presentDialog();
        showDialogLayer(host);
    });
    // `then` is captured by value, since the parameter is gone when the callback runs. An empty
    // one leaves the dialog as it opened.
    context.afterShown([host, then] {
        if (auto *dialog = host->findChild<ScratchpadShortcutDialog *>(); dialog && then)
            then(dialog);
    });
    return host;
}

} // namespace

void registerScratchpadPageScreens(ScreenCatalogue &catalogue)
{
    // The four basic states are added at both sizes; the width in the name keeps them apart, as in
    // "scratchpad-page-list-1350" and "scratchpad-page-list-1200".
    for (const QSize size : {QSize(1350, 850), QSize(1200, 720)}) {
        const QString suffix = QStringLiteral("-%1").arg(size.width());
        catalogue.add(QStringLiteral("scratchpad-page-list") + suffix, size, [](ScreenContext &c) { return page(c, true, {}, false, true); });
        // No sample note contains "zebra", so the search leaves an empty list over a library that
        // does have notes.
        catalogue.add(QStringLiteral("scratchpad-page-no-results") + suffix, size,
                      [](ScreenContext &c) { return page(c, true, QStringLiteral("zebra")); });
        catalogue.add(QStringLiteral("scratchpad-page-empty") + suffix, size, [](ScreenContext &c) { return page(c, false); });
        // Asks for no notes, because the blocked folder could not take them.
        catalogue.add(QStringLiteral("scratchpad-page-load-failure") + suffix, size,
                      [](ScreenContext &c) { return page(c, false, {}, true); });
    }
    catalogue.add(QStringLiteral("scratchpad-page-delete-confirmation"), QSize(1350, 850), [](ScreenContext &c) {
        QWidget *host = page(c, true);
        // The confirmation is asked for from the first card itself, and the layer is shown after
        // it so that the dialog is visible.
        c.afterShown([host] {
            const auto cards = host->findChildren<ScratchpadNoteCard *>();
            if (!cards.isEmpty())
                cards.first()->confirmDelete();
            showDialogLayer(host);
        });
        return host;
    });
    catalogue.add(QStringLiteral("scratchpad-page-delete-failed"), QSize(1350, 850),
                  [](ScreenContext &c) { return page(c, true, {}, false, false, false, true); });
    catalogue.add(QStringLiteral("scratchpad-page-shortcut-unavailable"), QSize(1350, 850),
                  [](ScreenContext &c) { return page(c, true, {}, false, false, true); });
    catalogue.add(QStringLiteral("scratchpad-shortcut-dialog"), QSize(1350, 850),
                  [](ScreenContext &c) { return shortcutDialog(c, false, {}); });
    catalogue.add(QStringLiteral("scratchpad-shortcut-dialog-recording"), QSize(1350, 850), [](ScreenContext &c) {
        // Recording starts from the dialog's own toggle, once it is open.
        return shortcutDialog(c, false, [](ScratchpadShortcutDialog *dialog) { dialog->toggleRecording(); });
    });
    // The desktop refuses the shortcut here, so the dialog opens on a binding that could not be
    // taken.
    catalogue.add(QStringLiteral("scratchpad-shortcut-dialog-conflict"), QSize(1350, 850), [](ScreenContext &c) {
        return shortcutDialog(c, true, {});
    });
}

} // namespace qh
