/*
 * Registers named screens of the dictionary and replacements pages, their popups and the import
 * card, each with a size and a builder that returns the finished widget. A builder creates a
 * Fixture with its own temporary folder, store, toasts and undo stack, and the frame keeps it
 * alive because the page context holds plain pointers into it. The store is filled first, then the
 * page is made and placed in the frame, and last a callback drives it to the wanted state. Sample
 * dates count back from a fixed time and ids derive from text, so they come out the same on each
 * run. Import screens also wait for a reader and report a timeout through the context.
 */
#include "ui/main/vocabulary/VocabularyScreens.h"

#include "core/AppDefaults.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHTextArea.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/pagekit/PageCardFrame.h"
#include "ui/main/vocabulary/DictionaryPage.h"
#include "ui/main/vocabulary/ListImportModal.h"
#include "ui/main/vocabulary/ReplacementsPage.h"
#include "ui/main/vocabulary/VocabularyPopups.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

namespace qh {

namespace {

using namespace std::chrono_literals;

// The "-small" names use the second size, as do replacements-intro and replacements-import-upload;
// the other screens use the first.
const QSize designed(1126, 798);
const QSize smallest(976, 668);

// The order of members matters. The settings path is built from dir, so dir has to come first, and
// destruction runs backwards: the undo stack goes before the store, the store before the settings,
// and the folder last.
struct Fixture {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("settings.conf")), QStringLiteral("Screens")};
    std::unique_ptr<PersonalDictionaryStore> store;
    std::unique_ptr<ToastCenter> toasts;
    QUndoStack undo;
    // A reader held up for the "reading" screen, let go when the screen goes.
    std::shared_ptr<QSemaphore> holdReading = std::make_shared<QSemaphore>();
    // Frees a reader still blocked in acquire(), which would otherwise never finish. Each read
    // takes one permit, so 100 is more than enough. The semaphore is shared, so a reader holding
    // its own pointer can still use it after the Fixture is gone.
    ~Fixture() { holdReading->release(100); }
    // Writes a file into the temporary folder and returns its path. The QFile is closed, and so
    // flushed, when it goes out of scope on return, so the caller can read the content at once.
    QString file(const QString &name, const QByteArray &bytes) const
    {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return f.fileName();
    }
};

VocabularyWord word(const QString &text, int daysAgo, bool learned = false, bool imported = false)
{
    VocabularyWord w;
    // A version 5 UUID is computed from its input, so the same text gives the same id on each run.
    // Two samples with equal text would share an id.
    w.id = QUuid::createUuidV5(QUuid(), text);
    w.word = text;
    w.dateAdded = ScreenContext::fixedNow().addDays(-daysAgo);
    w.source = learned ? VocabularyWordSource::Learned : VocabularyWordSource::Manual;
    // An imported word gets its import time from dateAdded, so the two are equal; for other words
    // importedAt keeps its default.
    if (imported)
        w.importedAt = w.dateAdded;
    return w;
}

WordReplacement rule(const QString &said, const QString &written, int daysAgo, bool enabled = true, bool imported = false)
{
    WordReplacement r;
    // Derived from the spoken phrase alone, so two sample rules need different phrases even if
    // their written texts differ.
    r.id = QUuid::createUuidV5(QUuid(), said);
    r.originalText = said;
    r.replacementText = written;
    r.isEnabled = enabled;
    r.dateAdded = ScreenContext::fixedNow().addDays(-daysAgo);
    if (imported)
        r.importedAt = r.dateAdded;
    return r;
}

// Ten words, from oldest to newest and also in alphabetical order, with learned, imported and
// accented ones among them. Other screens depend on them: "Kubernetes" serves as the duplicate,
// and dictionary-import-done compares against their number.
std::vector<VocabularyWord> sampleWords()
{
    return {word(QStringLiteral("Anneliese"), 20), word(QStringLiteral("Brightwater"), 18, false, true),
            word(QStringLiteral("Café Lumière"), 15), word(QStringLiteral("Dunmore"), 14, true),
            word(QStringLiteral("gRPC"), 12), word(QStringLiteral("Kubernetes"), 9, true, true),
            word(QStringLiteral("Nguyen"), 6), word(QStringLiteral("Quill Haven"), 3),
            word(QStringLiteral("Siobhán"), 2, false, true), word(QStringLiteral("TypeScript"), 1)};
}

// Two of the six rules are switched off, "cloud code" and "sign off", and the latter also has line
// breaks in its text. The screens below look up or repeat "my email", "sign off", "brb" and "ty",
// so changing those phrases means changing the screens too.
std::vector<WordReplacement> sampleRules()
{
    return {rule(QStringLiteral("brb"), QStringLiteral("be right back"), 12),
            rule(QStringLiteral("cloud code"), QStringLiteral("Claude Code"), 9, false),
            rule(QStringLiteral("my address"), QStringLiteral("12 Example Street, Springfield"), 7),
            rule(QStringLiteral("my email"), QStringLiteral("mary.major@example.com"), 6, true, true),
            rule(QStringLiteral("sign off"), QStringLiteral("Best regards,\n\n  Mary Major\n  Example Ltd"), 4, false, true),
            rule(QStringLiteral("ty"), QStringLiteral("thank you"), 1)};
}

// The context holds plain pointers into the fixture, so it may be used only while the fixture
// lives; the frame shares ownership of it for that reason.
struct PageScreen {
    PageCardFrame *frame;
    std::shared_ptr<Fixture> fixture;
    VocabularyPageContext context;
};

// With an empty storePath the store uses a file in the fixture's own folder, which doesn't exist
// yet, so it starts empty. A given path is used as it is.
PageScreen frameFor(ScreenContext &context, const QString &storePath = {})
{
    auto fixture = std::make_shared<Fixture>();
    fixture->toasts = std::make_unique<ToastCenter>(context.clock());
    // The unreadable file of the save-blocked screens is the point, not a fault of the drawing.
    if (!storePath.isEmpty())
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.vocabulary.critical=false"));
    fixture->store = std::make_unique<PersonalDictionaryStore>(
        storePath.isEmpty() ? fixture->dir.filePath(QStringLiteral("PersonalDictionary.json")) : storePath, fixture->defaults,
        [] { return QString(); });
    // Filter rules apply to the whole process, so they are cleared as soon as the store is built;
    // otherwise the screens drawn later would lose these messages too.
    if (!storePath.isEmpty())
        QLoggingCategory::setFilterRules(QString());
    auto *frame = new PageCardFrame(context.clock(), fixture->toasts.get());
    // The frame is what the builder returns, and the local pointers are gone by then. Without this
    // the store and toasts would be destroyed under the page.
    frame->keep(fixture);
    VocabularyPageContext c;
    c.store = fixture->store.get();
    c.toasts = fixture->toasts.get();
    c.undoStack = &fixture->undo;
    c.clock = &context.clock();
    // Cards requested by the page open within this same frame, which lets the screens below find a
    // popup through the page's window.
    c.requests.showCard = showCardsInDialogCenter(frame->overlays()->dialogs());
    return {frame, fixture, c};
}

// Runs setUp on the store before the page exists, so the page is built from the finished data. The
// after callback runs only once the page is in the frame, because it may open popups and search
// the window for them. An empty after is skipped, but setUp is called without a test and must not
// be empty.
template <typename Page>
QWidget *pageScreen(ScreenContext &context, const std::function<void(Fixture &)> &setUp,
                    const std::function<void(Page &, PageScreen &)> &after = {}, const QString &storePath = {})
{
    PageScreen s = frameFor(context, storePath);
    setUp(*s.fixture);
    auto *page = new Page(s.context);
    s.frame->setPage(page);
    if (after)
        after(*page, s);
    return s.frame;
}

// The import card with its flow reading through `reader` (none: the real parser).
QWidget *importScreen(ScreenContext &context, ListImportKind kind, const std::function<void(Fixture &)> &setUp,
                      const std::function<void(ListImportModal &, PageScreen &)> &after, ListImportFlow::Reader reader = {})
{
    PageScreen s = frameFor(context);
    s.fixture->store->setVocabularyWords(sampleWords());
    s.fixture->store->setWordReplacements(sampleRules());
    // Runs after the samples are stored, so it can still replace them, and before the modal
    // exists, so it can prepare what the reader needs.
    if (setUp)
        setUp(*s.fixture);
    // The two branches have unrelated pointer types, so one has to be cast to QWidget for the
    // conditional to compile.
    s.frame->setPage(kind == ListImportKind::Dictionary ? static_cast<QWidget *>(new DictionaryPage(s.context))
                                                        : new ReplacementsPage(s.context));
    const VocabularyPageContext pageContext = s.context;
    // The factory writes to this local through a reference, so it has to run inside the showCard()
    // call. If it doesn't run, the pointer stays null and the after callback is skipped.
    ListImportModal *modal = nullptr;
    PageCard card{[&modal, kind, pageContext, reader](QWidget *parent, std::function<void()> close) -> QWidget * {
                      modal = new ListImportModal(kind, pageContext, close, parent, reader);
                      return modal;
                  },
                  {}};
    s.context.requests.showCard(card);
    if (after && modal)
        after(*modal, s);
    return s.frame;
}

// Keeps the event loop running while it waits, so that the reader's result can reach the flow; a
// blocking wait would hold it back. Gives up after 10 seconds and returns false. Call it after
// read(), since a flow that isn't reading counts as finished.
bool waitForRead(ListImportFlow *flow)
{
    return QTest::qWaitFor([flow] { return !flow->isReading(); }, 10000);
}

} // namespace

void registerVocabularyScreens(ScreenCatalogue &catalogue)
{
    // The builders copy these two helpers instead of referring to them, because they may run after
    // this function has returned.
    const auto words = [](Fixture &f) { f.store->setVocabularyWords(sampleWords()); };
    const auto rules = [](Fixture &f) { f.store->setWordReplacements(sampleRules()); };
    // Each pass registers both pages, so this yields four screens, such as "dictionary-words" and
    // "dictionary-words-small".
    for (const auto &[suffix, size] : {std::pair{QString(), designed}, std::pair{QStringLiteral("-small"), smallest}}) {
        catalogue.add(QStringLiteral("dictionary-words") + suffix, size,
                      [words](ScreenContext &c) { return pageScreen<DictionaryPage>(c, words); });
        catalogue.add(QStringLiteral("replacements-rules-off") + suffix, size,
                      [rules](ScreenContext &c) { return pageScreen<ReplacementsPage>(c, rules); });
    }
    // No sample word contains "zebra", so the filled dictionary shows an empty result.
    catalogue.add(QStringLiteral("dictionary-no-results"), designed, [words](ScreenContext &c) {
        return pageScreen<DictionaryPage>(c, words, [](DictionaryPage &page, PageScreen &) {
            page.toolbarWidget()->setSearching(true);
            page.setSearchText(QStringLiteral("zebra"));
        });
    });
    catalogue.add(QStringLiteral("dictionary-selection"), designed, [words](ScreenContext &c) {
        return pageScreen<DictionaryPage>(c, words, [](DictionaryPage &page, PageScreen &) {
            ListSelection<QUuid> selection;
            // Takes positions 1, 2 and 4 and leaves out 3, so the picture has both neighbouring
            // and separate selected rows. The list needs at least five rows for at(4).
            selection.ids = {page.visibleOrder().at(1), page.visibleOrder().at(2), page.visibleOrder().at(4)};
            selection.anchor = page.visibleOrder().at(4);
            page.setSelection(selection);
            // There is no pointer over the list here, so the hovered row is set by hand.
            page.list()->setHoveredRow(6);
        });
    });
    // A store with no words makes the page show its introduction. The empty lambda is needed, as
    // pageScreen() calls setUp without checking it and an empty std::function would throw.
    catalogue.add(QStringLiteral("dictionary-intro"), designed, [](ScreenContext &c) {
        return pageScreen<DictionaryPage>(c, [](Fixture &) {});
    });
    catalogue.add(QStringLiteral("replacements-intro"), smallest, [](ScreenContext &c) {
        return pageScreen<ReplacementsPage>(c, [](Fixture &) {});
    });
    // Giving a store path also makes frameFor() silence the message about the unreadable file
    // while the store is built. The path belongs to the Linux /proc file system.
    catalogue.add(QStringLiteral("dictionary-save-blocked"), designed, [](ScreenContext &c) {
        // A file that is not a dictionary and cannot be moved aside.
        return pageScreen<DictionaryPage>(
            c, [](Fixture &f) { f.store->setVocabularyWords(sampleWords()); }, {}, QStringLiteral("/proc/self/status"));
    });
    catalogue.add(QStringLiteral("dictionary-toast"), designed, [words](ScreenContext &c) {
        return pageScreen<DictionaryPage>(c, words, [](DictionaryPage &page, PageScreen &) {
            // The three ids are collected before deleteRows() starts, so rows moving up during the
            // deletion can't change which words go.
            page.deleteRows({page.visibleOrder().at(0), page.visibleOrder().at(1), page.visibleOrder().at(2)});
        });
    });
    catalogue.add(QStringLiteral("dictionary-add-duplicate"), designed, [words](ScreenContext &c) {
        return pageScreen<DictionaryPage>(c, words, [](DictionaryPage &page, PageScreen &) {
            page.header()->addButton()->click();
            if (auto *popup = page.window()->findChild<AddVocabularyPopup *>()) {
                // Differs from the sample "Kubernetes" only in its capital. The screen relies on
                // the store taking it for the same word: addWords() then returns 0 and the popup
                // stays open with its warning.
                popup->field()->setText(QStringLiteral("kubernetes"));
                popup->submit();
            }
        });
    });
    catalogue.add(QStringLiteral("dictionary-edit"), designed, [words](ScreenContext &c) {
        return pageScreen<DictionaryPage>(c, words, [](DictionaryPage &page, PageScreen &) {
            page.editRow(page.visibleOrder().at(3));
        });
    });
    catalogue.add(QStringLiteral("replacements-add-duplicate"), designed, [rules](ScreenContext &c) {
        return pageScreen<ReplacementsPage>(c, rules, [](ReplacementsPage &page, PageScreen &) {
            page.header()->addButton()->click();
            if (auto *popup = page.window()->findChild<AddReplacementPopup *>()) {
                popup->form()->phraseField()->setText(QStringLiteral("My Email"));
                // Both fields have to be filled: with an empty text submit() returns before asking
                // the store, and no duplicate warning would appear.
                popup->form()->textArea()->setText(QStringLiteral("mary@example.org"));
                popup->submit();
            }
        });
    });
    catalogue.add(QStringLiteral("replacements-edit"), designed, [rules](ScreenContext &c) {
        return pageScreen<ReplacementsPage>(c, rules, [](ReplacementsPage &page, PageScreen &) {
            // Looks the rule up by its phrase, so the screen doesn't depend on the sort order. The
            // rule is switched off and has several lines, which shows both in the form.
            for (const QUuid &id : page.visibleOrder())
                if (page.rule(id)->originalText == QLatin1String("sign off"))
                    page.editRow(id);
        });
    });

    // The list import, step by step.
    catalogue.add(QStringLiteral("dictionary-import-upload"), designed, [](ScreenContext &c) {
        // Without callbacks nothing is read, so the card stays at its first step over a page
        // filled with samples.
        return importScreen(c, ListImportKind::Dictionary, {}, {});
    });
    catalogue.add(QStringLiteral("replacements-import-upload"), smallest, [](ScreenContext &c) {
        return importScreen(c, ListImportKind::Replacements, {}, {});
    });
    catalogue.add(QStringLiteral("dictionary-import-reading"), designed, [](ScreenContext &c) {
        // The reader has to be passed in before the fixture exists, so it gets a shared slot
        // instead of the semaphore. The setUp callback fills the slot, and only after that does
        // the modal start reading.
        auto hold = std::make_shared<std::shared_ptr<QSemaphore>>();
        return importScreen(
            c, ListImportKind::Dictionary, [hold](Fixture &f) { *hold = f.holdReading; },
            [](ListImportModal &modal, PageScreen &s) { modal.flow()->read(s.fixture->file(QStringLiteral("team names.csv"), "Ana\n")); },
            [hold](const QString &path, ListImportKind kind, const ListImportExistingKeys &keys, const CancellationToken *token) {
                // The semaphore starts with no permits, so the read stops here and the card stays
                // at its reading step until ~Fixture() releases it. The local copy keeps the
                // semaphore alive during that wait.
                if (const auto semaphore = *hold)
                    semaphore->acquire();
                return readListImport(path, kind, keys, token);
            });
    });
    catalogue.add(QStringLiteral("dictionary-import-error"), designed, [](ScreenContext &c) {
        return importScreen(c, ListImportKind::Dictionary, {}, [&c](ListImportModal &modal, PageScreen &s) {
            modal.flow()->read(s.fixture->file(QStringLiteral("notes.txt"), "hello"));
            // The wait ends as soon as the flow stops reading, whether or not the file gave a
            // usable list; only running out of time counts as a failure.
            if (!waitForRead(modal.flow()))
                c.fail(QStringLiteral("the file was never read"));
        });
    });
    catalogue.add(QStringLiteral("dictionary-import-preview"), designed, [](ScreenContext &c) {
        return importScreen(c, ListImportKind::Dictionary, {}, [&c](ListImportModal &modal, PageScreen &s) {
            // The lines cover several cases at once: a word the store already has, new words, one
            // of them given twice, a row of bare commas, and pairs of which "brb" is already a
            // sample rule and "omw" is not.
            modal.flow()->read(s.fixture->file(QStringLiteral("words.csv"),
                                               "Kubernetes\nOrla\nPádraig\nWexford\nbrb,be right back\nomw,on my way\n"
                                               ",,,\nOrla\n"));
            if (!waitForRead(modal.flow()))
                c.fail(QStringLiteral("the file was never read"));
        });
    });
    catalogue.add(QStringLiteral("replacements-import-nothing-new"), designed, [](ScreenContext &c) {
        return importScreen(c, ListImportKind::Replacements, {}, [&c](ListImportModal &modal, PageScreen &s) {
            // Both pairs repeat sample rules exactly, so the import finds nothing to add.
            modal.flow()->read(s.fixture->file(QStringLiteral("rules.csv"), "brb,be right back\nty,thank you\n"));
            if (!waitForRead(modal.flow()))
                c.fail(QStringLiteral("the file was never read"));
        });
    });
    catalogue.add(QStringLiteral("replacements-import-cannot-save"), designed, [](ScreenContext &c) {
        auto s = std::make_shared<int>(0);
        Q_UNUSED(s);
        // Built by hand, since importScreen() offers no way to choose the store's path. Only the
        // store uses the unwritable path; the import file below still goes into the fixture's own
        // folder.
        PageScreen screen = frameFor(c, QStringLiteral("/proc/self/status"));
        screen.frame->setPage(new ReplacementsPage(screen.context));
        ListImportModal *modal = nullptr;
        const VocabularyPageContext pageContext = screen.context;
        screen.context.requests.showCard({[&modal, pageContext](QWidget *parent, std::function<void()> close) -> QWidget * {
                                              modal = new ListImportModal(ListImportKind::Replacements, pageContext, close, parent);
                                              return modal;
                                          },
                                          {}});
        if (modal) {
            modal->flow()->read(screen.fixture->file(QStringLiteral("rules.csv"), "afaik,as far as I know\n"));
            if (!waitForRead(modal->flow()))
                c.fail(QStringLiteral("the file was never read"));
            modal->flow()->add(&screen.fixture->undo);
            // Adding leaves the preview step, and the flow is expected back there once saving has
            // failed. The event loop runs during the wait, for at most 5 seconds.
            if (!QTest::qWaitFor([modal] { return modal->flow()->step() == ListImportFlow::Step::preview; }, 5000))
                c.fail(QStringLiteral("the add never came back"));
        }
        return static_cast<QWidget *>(screen.frame);
    });
    catalogue.add(QStringLiteral("dictionary-import-adding"), designed, [](ScreenContext &c) {
        return importScreen(c, ListImportKind::Dictionary, {}, [&c](ListImportModal &modal, PageScreen &s) {
            // Reading doesn't depend on the frame's clock, so this wait finishes even though the
            // clock isn't moved.
            modal.flow()->read(s.fixture->file(QStringLiteral("words.csv"), "Orla\nWexford\nbrb,be right back\n"));
            if (!waitForRead(modal.flow()))
                c.fail(QStringLiteral("the file was never read"));
            // The clock stands still: the adding step stays.
            modal.flow()->add(&s.fixture->undo);
        });
    });
    catalogue.add(QStringLiteral("dictionary-import-done"), designed, [](ScreenContext &c) {
        return importScreen(c, ListImportKind::Dictionary, {}, [&c](ListImportModal &modal, PageScreen &s) {
            modal.flow()->read(s.fixture->file(QStringLiteral("words.csv"), "Orla\nWexford\nbrb,be right back\n"));
            if (!waitForRead(modal.flow()))
                c.fail(QStringLiteral("the file was never read"));
            modal.flow()->add(&s.fixture->undo);
            // Compares with the ten samples: "Orla" and "Wexford" are new, so the count rises
            // above 10 once they are stored.
            if (!QTest::qWaitFor([&] { return s.fixture->store->vocabularyWords().size() > sampleWords().size(); }, 5000))
                c.fail(QStringLiteral("the words were never added"));
            // The clock is moved only after the words are in the store. Without this step the card
            // would stay at the adding step, as it does in dictionary-import-adding.
            c.clock().advance(600ms);
        });
    });
}

} // namespace qh
