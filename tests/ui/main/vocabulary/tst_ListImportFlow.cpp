#include "VocabularyFixture.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHLabel.h"
#include "ui/design/controls/QHMarkdownText.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/lists/ListPage.h"
#include "ui/main/pagekit/PageText.h"
#include "ui/main/vocabulary/ListImportFlow.h"
#include "ui/main/vocabulary/ListImportModal.h"

#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHTextLayout.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QAccessible>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::test;
using namespace std::chrono_literals;
using Step = ListImportFlow::Step;

namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QStringList words(const PersonalDictionaryStore &store)
{
    QStringList out;
    for (const VocabularyWord &w : store.vocabularyWords())
        out << w.word;
    return out;
}

// Lets the reading finish on its worker and its result arrive.
bool settled(ListImportFlow &flow)
{
    return QTest::qWaitFor([&] { return !flow.isReading(); }, 10000);
}

} // namespace

class tst_ListImportFlow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepsAreNumberedFromOne()
    {
        QVERIFY(!ListImportFlow::stepFromRaw(0));
        QVERIFY(!ListImportFlow::stepFromRaw(5));
        QCOMPARE(*ListImportFlow::stepFromRaw(1), Step::upload);
        QCOMPARE(*ListImportFlow::stepFromRaw(4), Step::done);
    }

    void readsRealFiles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("newWords");
        QTest::addColumn<int>("newReplacements");
        QTest::addColumn<QString>("error");
        const int dictionary = int(ListImportKind::Dictionary);
        const int replacements = int(ListImportKind::Replacements);
        QTest::newRow("UTF-8 with a byte-order mark")
            << dictionary << "words.csv" << QByteArray("\xEF\xBB\xBFKubernetes\ngRPC\n\n") << QStringList{"Kubernetes", "gRPC"} << 0 << "";
        QTest::newRow("Windows-1252") << dictionary << "old.CSV" << QByteArray("Caf\xE9\r\nna\xEFve\r\n")
                                      << QStringList{QStringLiteral("Café"), QStringLiteral("naïve")} << 0 << "";
        QTest::newRow("semicolons, two columns become replacements")
            << dictionary << "rules.csv" << QByteArray("my email;m@example.com\nbrb;\"be; right back\"\nQuill\n")
            << QStringList{"Quill"} << 2 << "";
        QTest::newRow("JSON snippets") << replacements << "snippets.json"
                                       << QByteArray(R"([{"name":"sig","text":"Best,\nMary"},5,{"name":"x"}])") << QStringList{}
                                       << 1 << "";
        QTest::newRow("a word list is no replacements file")
            << replacements << "words.csv" << QByteArray("alpha\nbeta\n") << QStringList{} << 0
            << "This file isn\u2019t a list Quillhaven can read.";
        QTest::newRow("wrong type") << dictionary << "words.json" << QByteArray("[]") << QStringList{} << 0
                                    << "Choose a .csv file.";
        QTest::newRow("over 3 MB") << dictionary << "big.csv" << QByteArray(3'145'729, 'a') << QStringList{} << 0
                                   << "This file is larger than 3 MB.";
        QByteArray many;
        for (int i = 0; i < 1001; ++i)
            many += "word" + QByteArray::number(i) + "\n";
        QTest::newRow("over 1,000 items") << dictionary << "many.csv" << many << QStringList{} << 0
                                          << "This file has more than 1000 new items. Split it into smaller files.";
        QTest::newRow("empty") << dictionary << "empty.csv" << QByteArray(" \n\t\n") << QStringList{} << 0
                               << "There\u2019s nothing to import in this file.";
    }
    void readsRealFiles()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, newWords);
        QFETCH(int, newReplacements);
        QFETCH(QString, error);
        VocabularyFixture f;
        ListImportFlow flow(ListImportKind(kind), *f.store, f.clock);
        flow.read(writeFile(f.dir, name, bytes));
        QCOMPARE(*flow.readingFileName(), name);
        QVERIFY(settled(flow));
        if (error.isEmpty()) {
            QVERIFY(!flow.error());
            QCOMPARE(flow.step(), Step::preview);
            QCOMPARE(flow.plan()->words, newWords);
            QCOMPARE(int(flow.plan()->replacements.size()), newReplacements);
        } else {
            QCOMPARE(flow.step(), Step::upload);
            QVERIFY(!flow.plan());
            QCOMPARE(flow.error()->message(flow.kind()), error);
        }
    }

    void aNewReadSupersedesTheOneUnderWay()
    {
        VocabularyFixture f;
        QSemaphore release;
        QAtomicInt started = 0;
        // The first file's reader waits until the test lets it go.
        ListImportFlow flow(ListImportKind::Dictionary, *f.store, f.clock,
                            [&](const QString &path, ListImportKind kind, const ListImportExistingKeys &keys,
                                const CancellationToken *token) {
                                if (path.endsWith(QLatin1String("slow.csv"))) {
                                    started.storeRelease(1);
                                    release.acquire();
                                }
                                return readListImport(path, kind, keys, token);
                            });
        const QString slow = writeFile(f.dir, "slow.csv", "Slowpoke\n");
        const QString quick = writeFile(f.dir, "quick.csv", "Quickly\n");
        flow.read(slow);
        QTRY_VERIFY(started.loadAcquire());
        flow.read(quick);
        QCOMPARE(*flow.readingFileName(), QStringLiteral("quick.csv"));
        QVERIFY(settled(flow));
        release.release();
        QCOMPARE(flow.plan()->words, QStringList{"Quickly"});
        // The slow result comes in too late and is dropped.
        QTest::qWait(50);
        QCOMPARE(flow.plan()->words, QStringList{"Quickly"});

        // Choosing another file while one is read drops its result.
        started.storeRelease(0);
        flow.chooseAnotherFile();
        flow.read(slow);
        QTRY_VERIFY(started.loadAcquire());
        flow.chooseAnotherFile();
        release.release();
        QTest::qWait(50);
        QCOMPARE(flow.step(), Step::upload);
        QVERIFY(!flow.plan());
        QVERIFY(!flow.error());
        QVERIFY(words(*f.store).isEmpty());
    }

    void addingIsOneUndoStepAndTakesAtLeastAMoment()
    {
        VocabularyFixture f;
        QCOMPARE(f.store->addWords(QStringLiteral("Existing")), 1);
        ListImportFlow flow(ListImportKind::Dictionary, *f.store, f.clock);
        flow.read(writeFile(f.dir, "mixed.csv", "Existing\nAlpha\nBeta\nbrb,be right back\nalpha\n"));
        QVERIFY(settled(flow));
        QCOMPARE(flow.plan()->alreadyThere, 1);
        QCOMPARE(flow.plan()->duplicatesInFile, 1);
        flow.add(&f.undo);
        flow.add(&f.undo); // a second press while adding does nothing
        QCOMPARE(flow.step(), Step::importing);
        QTRY_COMPARE(words(*f.store).size(), 3);
        QCOMPARE(f.store->wordReplacements().size(), size_t(1));
        // The adding step stays up 0.6 s on the clock.
        QCOMPARE(flow.step(), Step::importing);
        f.clock.advance(599ms);
        QCOMPARE(flow.step(), Step::importing);
        f.clock.advance(1ms);
        QCOMPARE(flow.step(), Step::done);
        QCOMPARE(flow.receipt()->wordIDs.size(), size_t(2));
        QCOMPARE(f.undo.count(), 1);
        QCOMPARE(f.undo.undoText(), QStringLiteral("Import Words"));
        // The undo removes exactly what the import added, both kinds.
        f.undo.undo();
        QCOMPARE(words(*f.store), QStringList{"Existing"});
        QVERIFY(f.store->wordReplacements().empty());
    }

    // An add that itself takes longer than the adding step's least time goes on to done at once.
    void aSlowAddIsNotLengthened()
    {
        VocabularyFixture f;
        ListImportFlow flow(ListImportKind::Dictionary, *f.store, f.clock);
        flow.read(writeFile(f.dir, "slow.csv", "Alpha\n"));
        QVERIFY(settled(flow));
        // The store's work takes 2 s on the clock.
        connect(f.store.get(), &PersonalDictionaryStore::vocabularyWordsChanged, &flow, [&f] { f.clock.advance(2s); },
                Qt::SingleShotConnection);
        flow.add(&f.undo);
        QCOMPARE(flow.step(), Step::importing);
        QTRY_COMPARE(words(*f.store).size(), 1);
        QCOMPARE(flow.step(), Step::done);
        QCOMPARE(flow.receipt()->wordIDs.size(), size_t(1));
    }

    // Nothing new in the file: the add is refused and the review stays. Everything in it added
    // meanwhile another way: the add still ends on done, with an empty receipt and no undo step
    // (an Undo that would remove nothing).
    void anAddWithNothingNewLeavesNoUndoStep()
    {
        VocabularyFixture f;
        QCOMPARE(f.store->addWords(QStringLiteral("Alpha")), 1);
        ListImportFlow known(ListImportKind::Dictionary, *f.store, f.clock);
        known.read(writeFile(f.dir, "known.csv", "Alpha\n"));
        QVERIFY(settled(known));
        QCOMPARE(known.plan()->alreadyThere, 1);
        known.add(&f.undo);
        QCOMPARE(known.step(), Step::preview);
        QVERIFY(!known.receipt());

        ListImportFlow late(ListImportKind::Dictionary, *f.store, f.clock);
        late.read(writeFile(f.dir, "late.csv", "Beta\nGamma\n"));
        QVERIFY(settled(late));
        QCOMPARE(late.plan()->words.size(), 2);
        QCOMPARE(f.store->addWords(QStringLiteral("Beta")), 1);
        QCOMPARE(f.store->addWords(QStringLiteral("Gamma")), 1);
        late.add(&f.undo);
        QCOMPARE(late.step(), Step::importing);
        f.clock.advance(ListImportFlow::minimumAddingTime);
        QTRY_COMPARE(late.step(), Step::done);
        QVERIFY(late.receipt());
        QVERIFY(late.receipt()->wordIDs.empty());
        QVERIFY(late.receipt()->replacementIDs.empty());
        QStringList stored = words(*f.store);
        stored.sort();
        QCOMPARE(stored, (QStringList{"Alpha", "Beta", "Gamma"}));
        QCOMPARE(f.undo.count(), 0);
    }

    // The card going away stops a read, whose result then changes nothing; an add already under
    // way still lands, with its undo step, and the flow goes once it is done.
    void closingTheCardStopsAReadButNotAnAdd()
    {
        VocabularyFixture f;
        QSemaphore release;
        QAtomicInt started = 0;
        const auto reader = [&](const QString &path, ListImportKind kind, const ListImportExistingKeys &keys,
                                const CancellationToken *token) {
            if (path.endsWith(QLatin1String("slow.csv"))) {
                started.storeRelease(1);
                release.acquire();
            }
            return readListImport(path, kind, keys, token);
        };
        auto *reading = new ListImportModal(ListImportKind::Dictionary, f.context(), [] {}, &f.window, reader);
        reading->flow()->read(writeFile(f.dir, "slow.csv", "Slowpoke\n"));
        QTRY_VERIFY(started.loadAcquire());
        QPointer<ListImportFlow> readFlow = reading->flow();
        delete reading;
        release.release();
        QTRY_VERIFY(!readFlow);
        QVERIFY(words(*f.store).isEmpty());

        auto *adding = new ListImportModal(ListImportKind::Dictionary, f.context(), [] {}, &f.window, reader);
        QPointer<ListImportFlow> flow = adding->flow();
        flow->read(writeFile(f.dir, "quick.csv", "Alpha\nBeta\n"));
        QVERIFY(settled(*flow));
        flow->add(&f.undo);
        QCOMPARE(flow->step(), Step::importing);
        delete adding;
        QTRY_COMPARE(words(*f.store).size(), 2);
        QVERIFY(flow);
        f.clock.advance(ListImportFlow::minimumAddingTime);
        QTRY_VERIFY(!flow);
        QCOMPARE(f.undo.undoText(), QStringLiteral("Import Words"));
        f.undo.undo();
        QVERIFY(words(*f.store).isEmpty());
    }

    void aStoreThatCannotSaveKeepsTheReview()
    {
        VocabularyFixture f(QStringLiteral("/proc/self/status"));
        ListImportFlow flow(ListImportKind::Replacements, *f.store, f.clock);
        flow.read(writeFile(f.dir, "rules.csv", "brb,be right back\n"));
        QVERIFY(settled(flow));
        flow.add(&f.undo);
        QTRY_COMPARE(flow.step(), Step::preview);
        QCOMPARE(flow.error()->message(flow.kind()),
                 QStringLiteral("Quillhaven can\u2019t save your replacements right now, so nothing was added."));
        QVERIFY(flow.plan());
        QVERIFY(!f.undo.canUndo());
    }

    void theModalWalksTheStepsAndAnnouncesThem()
    {
        VocabularyFixture f;
        QCOMPARE(f.store->addWords(QStringLiteral("Known")), 1);
        int closed = 0;
        auto *modal = new ListImportModal(ListImportKind::Dictionary, f.context(), [&] { ++closed; }, &f.window);
        QSignalSpy announced(modal, &ListImportModal::announced);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QSignalSpy heard(QHAnnouncer::of(&f.window), &QHAnnouncer::announced);
        QCOMPARE(modal->title()->markdown(), QStringLiteral("*Import* to your Dictionary"));
        QVERIFY(modal->formatLine()->isVisibleTo(modal));
        auto *upload = modal->findChild<ListImportUploadStep *>();
        QVERIFY(upload);
        QVERIFY(!upload->dropUrls({}));
        QVERIFY(upload->dropUrls({QUrl::fromLocalFile(writeFile(f.dir, "a.txt", "x")),
                                  QUrl::fromLocalFile(writeFile(f.dir, "b.csv", "y"))}));
        QVERIFY(settled(*modal->flow()));
        QCOMPARE(upload->errorLine()->text(), QStringLiteral("Choose a .csv file."));
        // Assistive technology reads the error as the drop area's value.
        QAccessibleInterface *area = QAccessible::queryAccessibleInterface(upload->dropArea());
        QCOMPARE(area->text(QAccessible::Name), QStringLiteral("Choose a file to import"));
        QCOMPARE(area->text(QAccessible::Value), QStringLiteral("Choose a .csv file."));
        QVERIFY(announced.isEmpty());
        // The error line turns up under the drop area while the focus stays there: it is heard.
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(heard.first().first().toString(), QStringLiteral("Choose a .csv file."));

        // A file whose rows are all stored offers only Done.
        upload->dropUrls({QUrl::fromLocalFile(writeFile(f.dir, "known.csv", "known\n"))});
        QVERIFY(settled(*modal->flow()));
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.last().first().toString(), QStringLiteral("Review before adding"));
        QVERIFY(!modal->formatLine()->isVisibleTo(modal));
        auto *preview = modal->findChild<ListImportPreviewStep *>();
        QVERIFY(preview && preview->doneButton() && !preview->addButton());
        QTest::keyClick(modal, Qt::Key_Return);
        QCOMPARE(closed, 1);
        QTest::keyClick(modal, Qt::Key_Escape);
        QCOMPARE(closed, 2);
        QCOMPARE(words(*f.store), QStringList{"Known"});
        delete modal;
    }

    // An add that fails brings the review back with the error above its buttons while the focus
    // goes to the add button: a screen reader hears the error as it turns up, not the title alone.
    void aFailedAddIsHeardOnTheReview()
    {
        VocabularyFixture f(QStringLiteral("/proc/self/status"));
        auto *modal = new ListImportModal(ListImportKind::Replacements, f.context(), [] {}, &f.window);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        auto *upload = modal->findChild<ListImportUploadStep *>();
        QVERIFY(upload);
        QVERIFY(upload->dropUrls({QUrl::fromLocalFile(writeFile(f.dir, "rules.csv", "brb,be right back\n"))}));
        QVERIFY(settled(*modal->flow()));
        QSignalSpy heard(QHAnnouncer::of(&f.window), &QHAnnouncer::announced);
        QTest::keyClick(modal, Qt::Key_Return);
        QTRY_COMPARE(modal->flow()->step(), Step::preview);
        const QString error = QStringLiteral("Quillhaven can\u2019t save your replacements right now, so nothing was added.");
        QTRY_VERIFY(qobject_cast<ListImportPreviewStep *>(modal->stepView()));
        QCOMPARE(qobject_cast<ListImportPreviewStep *>(modal->stepView())->errorText(), error);
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(heard.first().first().toString(), error);
        // A second try that fails the same way is heard again.
        QTest::keyClick(modal, Qt::Key_Return);
        QTRY_COMPARE(heard.size(), 2);
        QCOMPARE(heard.last().first().toString(), error);
        delete modal;
    }

    // Return presses the button the keyboard is on, as everywhere on this desktop: tabbed to
    // "Choose Another File", it goes back to the file choice instead of adding the file.
    void returnPressesTheFocusedButtonNotTheDefault()
    {
        VocabularyFixture f;
        auto *modal = new ListImportModal(ListImportKind::Dictionary, f.context(), [] {}, &f.window);
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        auto *upload = modal->findChild<ListImportUploadStep *>();
        QVERIFY(upload);
        QVERIFY(upload->dropUrls({QUrl::fromLocalFile(writeFile(f.dir, "new.csv", "Alpha\nBeta\n"))}));
        QVERIFY(settled(*modal->flow()));
        auto *preview = modal->findChild<ListImportPreviewStep *>();
        QVERIFY(preview && preview->addButton() && preview->chooseAnotherButton());
        preview->chooseAnotherButton()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(preview->chooseAnotherButton()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(modal->flow()->step(), Step::upload);
        QVERIFY(words(*f.store).isEmpty());
        delete modal;
    }

    // The card is one dialog named by its step's title, and a new step takes the focus: the
    // review's add button, its default, once a file is read.
    void aDropReadsItsFirstFileAndRefusesLinks_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("read");
        const QUrl link(QStringLiteral("https://example.com/words.csv"));
        // A link dragged from a browser is no file: nothing is read, no "Reading “”…".
        QTest::newRow("a link alone") << QList<QUrl>{link} << QString();
        QTest::newRow("a link, then a file") << QList<QUrl>{link, QUrl(QStringLiteral("file:///tmp/words.csv"))}
                                             << QStringLiteral("words.csv");
    }
    void aDropReadsItsFirstFileAndRefusesLinks()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, read);
        VocabularyFixture f;
        auto *modal = new ListImportModal(ListImportKind::Dictionary, f.context(), [] {}, &f.window);
        auto *upload = modal->findChild<ListImportUploadStep *>();
        QVERIFY(upload);
        QCOMPARE(upload->dropUrls(urls), !read.isEmpty());
        if (read.isEmpty()) {
            QVERIFY(!modal->flow()->isReading());
            QVERIFY(!modal->flow()->error());
        } else {
            QCOMPARE(modal->flow()->readingFileName().value_or(QString()), read);
        }
        QVERIFY(settled(*modal->flow()));
    }

    // The chooser offers the kind's files whatever the case of their extension, as the reader
    // takes them, though the desktop's choosers match their patterns by case.
    void theFileChooserOffersTheKindsFilesInAnyCase_data()
    {
        QTest::addColumn<ListImportKind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QStringList>("passedOver");
        QTest::newRow("dictionary") << ListImportKind::Dictionary << QStringLiteral("Choose a .csv file with your words.")
                                    << QStringList{QStringLiteral("words.csv"), QStringLiteral("WORDS.CSV"), QStringLiteral("Words.Csv")}
                                    << QStringList{QStringLiteral("words.json"), QStringLiteral("words.txt"), QStringLiteral("words.csv.bak")};
        QTest::newRow("replacements") << ListImportKind::Replacements
                                      << QStringLiteral("Choose a .json or .csv file with your replacements.")
                                      << QStringList{QStringLiteral("list.json"), QStringLiteral("LIST.JSON"), QStringLiteral("list.CSV")}
                                      << QStringList{QStringLiteral("list.txt"), QStringLiteral("json")};
    }
    void theFileChooserOffersTheKindsFilesInAnyCase()
    {
        QFETCH(ListImportKind, kind);
        QFETCH(QString, message);
        QFETCH(QStringList, offered);
        QFETCH(QStringList, passedOver);
        VocabularyFixture f;
        auto *modal = new ListImportModal(kind, f.context(), [] {}, &f.window);
        auto *upload = modal->findChild<ListImportUploadStep *>();
        QVERIFY(upload);
        upload->openFileChooser();
        QPointer<QFileDialog> dialog = f.window.findChild<QFileDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), message);
        QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Import"));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(dialog->nameFilters().size(), 1);
        // The patterns as a chooser reads them: the list between the filter's parentheses.
        const QString patterns = QRegularExpression(QStringLiteral("\\(([^)]*)\\)$")).match(dialog->nameFilters().first()).captured(1);
        QList<QRegularExpression> globs;
        for (const QString &pattern : patterns.split(u' ', Qt::SkipEmptyParts))
            globs << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern));
        QVERIFY(!globs.isEmpty());
        const auto offers = [&globs](const QString &name) {
            return std::any_of(globs.begin(), globs.end(), [&name](const QRegularExpression &glob) { return glob.match(name).hasMatch(); });
        };
        for (const QString &name : offered)
            QVERIFY2(offers(name), qPrintable(name));
        for (const QString &name : passedOver)
            QVERIFY2(!offers(name), qPrintable(name));
        dialog->reject();
    }

    // The modal's shadow takes the window's look when it changes while the modal is up.
    void theShadowFollowsTheWindowsLook()
    {
        VocabularyFixture f;
        AppAppearanceAnchor anchor(&f.window);
        auto *modal = new ListImportModal(ListImportKind::Dictionary, f.context(), [] {}, &f.window);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        auto *shadow = f.window.findChild<QHShadowBackdrop *>();
        QVERIFY(shadow);
        QVERIFY(modal->isVisible());
        QCOMPARE(shadow->appearance(), QHAppearance::light);
        anchor.setChoice(AppAppearance::dark);
        QCOMPARE(shadow->appearance(), QHAppearance::dark);
    }

    void theCardIsADialogAndEachStepTakesTheFocus()
    {
        VocabularyFixture f;
        auto *modal = new ListImportModal(ListImportKind::Dictionary, f.context(), [] {}, &f.window);
        f.window.show();
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(modal);
        QVERIFY(card);
        QCOMPARE(card->role(), QAccessible::Dialog);
        // Modal: a reader keeps to the card while it is up.
        QVERIFY(card->state().modal);
        QCOMPARE(card->text(QAccessible::Name), QStringLiteral("Import to your Dictionary"));
        auto *upload = modal->findChild<ListImportUploadStep *>();
        QVERIFY(upload);
        upload->dropArea()->setFocus();
        upload->dropUrls({QUrl::fromLocalFile(writeFile(f.dir, "new.csv", "alpha\nbeta\n"))});
        QVERIFY(settled(*modal->flow()));
        auto *preview = modal->findChild<ListImportPreviewStep *>();
        QVERIFY(preview && preview->addButton());
        QTRY_COMPARE(f.window.focusWidget(), static_cast<QWidget *>(preview->addButton()));
        QCOMPARE(card->text(QAccessible::Name), QStringLiteral("Review before adding"));
        // The step's title is the card's heading, read without its emphasis marks; each new
        // step's title is one too.
        QAccessibleInterface *title = QAccessible::queryAccessibleInterface(modal->title());
        QCOMPARE(title->role(), QAccessible::Heading);
        QCOMPARE(title->text(QAccessible::Name), QStringLiteral("Review before adding"));
        delete modal;
    }

    // Add pressed from the keyboard hands Done the keyboard's focus ring, through the adding
    // step where the card holds the focus; a click on Add leaves Done none.
    void doneWearsTheRingOfTheKeyboardThatAdded_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("Add reached by Tab, pressed with Space") << true;
        QTest::newRow("Add clicked") << false;
    }
    void doneWearsTheRingOfTheKeyboardThatAdded()
    {
        QFETCH(bool, byKeyboard);
        VocabularyFixture f;
        auto *modal = new ListImportModal(ListImportKind::Dictionary, f.context(), [] {}, &f.window);
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        auto *upload = modal->findChild<ListImportUploadStep *>();
        QVERIFY(upload);
        upload->dropUrls({QUrl::fromLocalFile(writeFile(f.dir, "new.csv", "alpha\nbeta\n"))});
        QVERIFY(settled(*modal->flow()));
        auto *preview = modal->findChild<ListImportPreviewStep *>();
        QVERIFY(preview && preview->addButton());
        QHButton *add = preview->addButton();
        QTRY_COMPARE(f.window.focusWidget(), static_cast<QWidget *>(add));
        if (byKeyboard) {
            add->clearFocus();
            add->setFocus(Qt::TabFocusReason);
            QVERIFY(add->showsFocusRing());
            QTest::keyClick(add, Qt::Key_Space);
        } else {
            QTest::mouseClick(add, Qt::LeftButton);
        }
        QCOMPARE(modal->flow()->step(), Step::importing);
        QTRY_COMPARE(words(*f.store).size(), 2);
        f.clock.advance(600ms);
        QTRY_COMPARE(modal->flow()->step(), Step::done);
        QHButton *done = modal->findChild<QHButton *>(QStringLiteral("done"));
        QVERIFY(done);
        QTRY_COMPARE(f.window.focusWidget(), static_cast<QWidget *>(done));
        QCOMPARE(done->showsFocusRing(), byKeyboard);
        delete modal;
    }

    // The drop area takes the keyboard: reached by it, it wears the kit's focus ring round its
    // rounded shape; a click that focuses it leaves none, and the ring goes with the focus.
    void theDropAreaShowsWhereTheKeyboardIs()
    {
        VocabularyFixture f;
        auto *modal = new ListImportModal(ListImportKind::Dictionary, f.context(), [] {}, &f.window);
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        auto *upload = modal->findChild<ListImportUploadStep *>();
        QVERIFY(upload);
        QWidget *area = upload->dropArea();
        const QPoint edge(1, area->height() / 2); // inside the ring's 2-point line
        const QRgb plain = area->grab().toImage().pixel(edge);
        area->setFocus(Qt::MouseFocusReason);
        QVERIFY(area->hasFocus());
        QCOMPARE(area->grab().toImage().pixel(edge), plain);
        modal->setFocus(Qt::MouseFocusReason);
        area->setFocus(Qt::TabFocusReason);
        QVERIFY(area->hasFocus());
        QVERIFY(area->grab().toImage().pixel(edge) != plain);
        modal->setFocus(Qt::TabFocusReason);
        QCOMPARE(area->grab().toImage().pixel(edge), plain);
        delete modal;
    }

    // The review's box of rows takes the keyboard (the arrows scroll it): reached by it, it wears
    // the kit's focus ring round its rounded shape; focused by a click it shows none.
    void theReviewRowsShowWhereTheKeyboardIs()
    {
        VocabularyFixture f;
        auto *modal = new ListImportModal(ListImportKind::Dictionary, f.context(), [] {}, &f.window);
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        auto *upload = modal->findChild<ListImportUploadStep *>();
        QVERIFY(upload);
        upload->dropUrls({QUrl::fromLocalFile(writeFile(f.dir, "new.csv", "alpha\nbeta\n"))});
        QVERIFY(settled(*modal->flow()));
        auto *preview = modal->findChild<ListImportPreviewStep *>();
        QVERIFY(preview);
        auto *rows = preview->findChild<QAbstractScrollArea *>();
        QVERIFY(rows);
        QTRY_VERIFY(rows->isVisible());
        QVERIFY(rows->focusPolicy() & Qt::TabFocus);
        const QPoint edge(1, rows->height() / 2); // inside the ring's 2-point line
        const QRgb plain = rows->grab().toImage().pixel(edge);
        rows->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(rows->hasFocus());
        QCOMPARE(rows->grab().toImage().pixel(edge), plain);
        modal->setFocus(Qt::MouseFocusReason);
        rows->setFocus(Qt::TabFocusReason);
        QVERIFY(rows->hasFocus());
        QVERIFY(rows->grab().toImage().pixel(edge) != plain);
        modal->setFocus(Qt::TabFocusReason);
        QCOMPARE(rows->grab().toImage().pixel(edge), plain);
        delete modal;
    }

    // The note under the rows stands in the middle of the review, as every line above it does.
    void theReviewNoteIsCentred()
    {
        VocabularyFixture f;
        ListImportFlow flow(ListImportKind::Dictionary, *f.store, f.clock);
        flow.read(writeFile(f.dir, "mixed.csv", "Alpha\nbrb,be right back\n"));
        QVERIFY(settled(flow));
        ListImportPreviewStep preview(&flow, &f.undo, [] {});
        QCOMPARE(preview.note(), QStringLiteral("Rows with a second column are added to Replacements."));
        preview.resize(520, preview.sizeHint().height());
        preview.layout()->activate();
        ListText *note = nullptr;
        for (ListText *text : preview.findChildren<ListText *>())
            if (text->text() == preview.note())
                note = text;
        QVERIFY(note);
        QVERIFY(note->width() < preview.width());
        QVERIFY(qAbs(note->geometry().center().x() - preview.rect().center().x()) <= 1);
    }

    // The counts above the rows are the kit's labels: the info icon at 14, then the text 6 after it.
    void theCountsAreLabelsWithTheInfoIcon()
    {
        VocabularyFixture f;
        ListImportFlow flow(ListImportKind::Dictionary, *f.store, f.clock);
        flow.read(writeFile(f.dir, "counts.csv", "Alpha\nAlpha\none,two,three\n"));
        QVERIFY(settled(flow));
        ListImportPreviewStep preview(&flow, &f.undo, [] {});
        QCOMPARE(preview.countLabels(), QStringList({QStringLiteral("1 already exists"), QStringLiteral("1 row skipped")}));
        QStringList shown;
        for (QHLabel *label : preview.findChildren<QHLabel *>()) {
            QCOMPARE(label->icon(), QHIconName::info);
            QCOMPARE(label->iconRect().width(), 14.0);
            QCOMPARE(label->titleRect().left(), 14.0 + 6);
            shown << label->title();
        }
        QCOMPARE(shown, preview.countLabels());
    }

    void theRowsBoxIsAsTallAsItsRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("two rows and the divider between them") << 2 << 2 * 44 + 1 << false;
        QTest::newRow("six rows, just under the cap") << 6 << 6 * 44 + 5 << false;
        QTest::newRow("twelve rows, capped") << 12 << 280 << true;
    }
    // The box takes its rows' height up to 280, its border drawn inside that height: a short
    // list shows every row without scrolling, a long one scrolls inside 280.
    void theRowsBoxIsAsTallAsItsRows()
    {
        QFETCH(int, rows);
        QFETCH(int, height);
        QFETCH(bool, scrolls);
        VocabularyFixture f;
        ListImportFlow flow(ListImportKind::Dictionary, *f.store, f.clock);
        QByteArray file;
        for (int i = 0; i < rows; ++i)
            file += "Word" + QByteArray::number(i) + "\n";
        flow.read(writeFile(f.dir, "rows.csv", file));
        QVERIFY(settled(flow));
        ListImportPreviewStep preview(&flow, &f.undo, [] {});
        preview.resize(520, preview.sizeHint().height());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        auto *box = preview.findChild<QAbstractScrollArea *>();
        QVERIFY(box);
        QCOMPARE(box->height(), height);
        QCOMPARE(box->verticalScrollBar()->maximum() > 0, scrolls);
    }

    // A long review scrolls inside its 280-point box under the kit's thin bar, as every other
    // list of the window does, not under a plain bar of the platform.
    void aLongReviewScrollsUnderTheKitsBar()
    {
        VocabularyFixture f;
        ListImportFlow flow(ListImportKind::Dictionary, *f.store, f.clock);
        QByteArray rows;
        for (int i = 0; i < 12; ++i)
            rows += "Word" + QByteArray::number(i) + "\n";
        flow.read(writeFile(f.dir, "long.csv", rows));
        QVERIFY(settled(flow));
        ListImportPreviewStep preview(&flow, &f.undo, [] {});
        auto *box = preview.findChild<QAbstractScrollArea *>();
        QVERIFY(box);
        QCOMPARE(box->height(), 280);
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        auto *bar = box->findChild<QHScrollBar *>();
        QVERIFY(bar);
        QCOMPARE(bar->target(), box->verticalScrollBar());
    }

    // Scrolled so that a divider passes the box's rounded corner, the line is cut by the corner
    // as the rows are, not drawn square past it onto the card.
    void aScrolledDividerKeepsInsideTheRoundedBox()
    {
        VocabularyFixture f;
        ListImportFlow flow(ListImportKind::Dictionary, *f.store, f.clock);
        QByteArray rows;
        for (int i = 0; i < 12; ++i)
            rows += "Word" + QByteArray::number(i) + "\n";
        flow.read(writeFile(f.dir, "long.csv", rows));
        QVERIFY(settled(flow));
        ListImportPreviewStep preview(&flow, &f.undo, [] {});
        env::set(&preview, qhStaticRendering, true);
        preview.resize(520, preview.sizeHint().height());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        auto *box = preview.findChild<QAbstractScrollArea *>();
        QVERIFY(box);
        // The first row's divider (under its 44) at the top edge of the box.
        box->verticalScrollBar()->setValue(44);
        const QImage image = box->grab().toImage();
        const QColor divider = QHColor::border.resolve(QHDrawContext::of(box).appearance);
        QVERIFY(QColor(image.pixel(box->width() / 2, 0)) == divider);
        QVERIFY2(qAlpha(image.pixel(0, 0)) < 64, "the divider shows outside the rounded corner");
        QVERIFY2(qAlpha(image.pixel(box->width() - 1, 0)) < 64, "the divider shows outside the rounded corner");
    }

    // While adding, the bar and both lines are one element a reader hears once; the drawing
    // above the title is not heard at all.
    void theAddingStepReadsAsOneElement()
    {
        VocabularyFixture f;
        auto *modal = new ListImportModal(ListImportKind::Dictionary, f.context(), [] {}, &f.window);
        modal->flow()->read(writeFile(f.dir, "new.csv", "alpha\nbeta\n"));
        QVERIFY(settled(*modal->flow()));
        modal->flow()->add(&f.undo);
        QCOMPARE(modal->flow()->step(), Step::importing);
        QAccessibleInterface *step = QAccessible::queryAccessibleInterface(modal->stepView());
        QVERIFY(step);
        QCOMPARE(step->childCount(), 0);
        QCOMPARE(step->text(QAccessible::Name), QStringLiteral("Adding 2 items\u2026 This only takes a moment."));
        // The drawing above the title is decoration: the card lists no element for it.
        auto *drawing = modal->findChild<ListImportIllustration *>();
        QVERIFY(drawing);
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(modal);
        for (int i = 0; i < card->childCount(); ++i)
            QVERIFY(card->child(i)->object() != drawing);
        f.clock.advance(ListImportFlow::minimumAddingTime);
        QTRY_COMPARE(modal->flow()->step(), Step::done);
        delete modal;
    }

    // A review row cuts its phrase or its replacement only when the two do not fit side by side:
    // a long phrase with a short replacement stays whole while there is room for both.
    void aReviewRowCutsOnlyWhatDoesNotFit_data()
    {
        QTest::addColumn<double>("phrase");
        QTest::addColumn<double>("replacement");
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("phraseWidth");
        QTest::addColumn<double>("replacementWidth");
        QTest::newRow("both fit") << 120.0 << 60.0 << 400.0 << 120.0 << 60.0;
        QTest::newRow("long phrase, short replacement, room for both") << 300.0 << 40.0 << 400.0 << 300.0 << 40.0;
        QTest::newRow("short phrase, long replacement, room for both") << 40.0 << 300.0 << 400.0 << 40.0 << 300.0;
        QTest::newRow("phrase too long: cut to what the replacement leaves") << 600.0 << 40.0 << 400.0 << 360.0 << 40.0;
        QTest::newRow("replacement too long: cut to what the phrase leaves") << 40.0 << 600.0 << 400.0 << 40.0 << 360.0;
        QTest::newRow("both too long: half each") << 500.0 << 700.0 << 400.0 << 200.0 << 200.0;
        QTest::newRow("no room") << 50.0 << 50.0 << -10.0 << 0.0 << 0.0;
    }

    void aReviewRowCutsOnlyWhatDoesNotFit()
    {
        QFETCH(double, phrase);
        QFETCH(double, replacement);
        QFETCH(double, available);
        QFETCH(double, phraseWidth);
        QFETCH(double, replacementWidth);
        const auto [p, r] = qhSharedLineWidths(phrase, replacement, available);
        QCOMPARE(p, phraseWidth);
        QCOMPARE(r, replacementWidth);
    }

    // The card's column: 64 of margin, the step progress, 8 below it, the column's 24 and 48
    // above the drawing, 24 to the step's title; below the step the column's 24 to the flexible
    // space and, on the upload step, 24 from it to the format line. A spacer in a box layout gets
    // none of the layout's spacing of its own, so the gaps are measured, not summed. At its
    // smallest height the flexible space is nothing.
    void theColumnKeepsItsGaps_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("belowStage"); // to the format line, else to the card's edge
        QTest::newRow("upload: step, 24, space, 24, format line") << true << 24 + 24;
        QTest::newRow("review: step, 24, space, margin") << false << 24 + 64;
    }

    void theColumnKeepsItsGaps()
    {
        QFETCH(bool, upload);
        QFETCH(int, belowStage);
        VocabularyFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        auto *modal = new ListImportModal(ListImportKind::Dictionary, f.context(), [] {}, &f.window);
        if (!upload) {
            modal->flow()->read(writeFile(f.dir, "new.csv", "alpha\nbeta\n"));
            QVERIFY(settled(*modal->flow()));
            QCOMPARE(modal->flow()->step(), Step::preview);
        }
        modal->show();
        modal->resize(1010, modal->layout()->minimumSize().height());
        modal->layout()->activate();
        const QWidget *progress = modal->stepProgress();
        const auto *drawing = modal->findChild<ListImportIllustration *>();
        const auto *stage = modal->findChild<QWidget *>(QStringLiteral("importStage"));
        const auto *format = modal->findChild<PageText *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(progress && drawing && stage && format);
        QCOMPARE(format->isVisible(), upload);
        QCOMPARE(progress->geometry().top(), 64);
        QCOMPARE(drawing->geometry().top() - progress->geometry().bottom() - 1, 8 + 24 + 48);
        QCOMPARE(stage->geometry().top() - drawing->geometry().bottom() - 1, 24);
        const int below = (upload ? format->geometry().top() : modal->height()) - stage->geometry().bottom() - 1;
        QCOMPARE(below, belowStage);
        delete modal;
    }

    // In a window shorter than the card's natural height (a 1280x720 screen at 150 % under a top
    // bar) the column's outer gaps give way before the step does: the review's buttons and the
    // upload's drop area stay whole on the card, not cut off at its foot.
    void aShortWindowKeepsTheStepWholeOnTheCard_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("windowHeight");
        QTest::newRow("upload, 1280x720 at 150 %") << true << 650;
        QTest::newRow("review, 1280x720 at 150 %") << false << 650;
        QTest::newRow("review, 1366x768") << false << 699;
    }

    void aShortWindowKeepsTheStepWholeOnTheCard()
    {
        QFETCH(bool, upload);
        QFETCH(int, windowHeight);
        VocabularyFixture f;
        f.window.resize(1200, windowHeight);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        auto *modal = new ListImportModal(ListImportKind::Dictionary, f.context(), [] {}, &f.window);
        QWidget *last = nullptr;
        if (upload) {
            auto *step = modal->findChild<ListImportUploadStep *>();
            QVERIFY(step);
            last = step->dropArea();
        } else {
            QByteArray rows;
            for (int i = 0; i < 12; ++i)
                rows += "Word" + QByteArray::number(i) + "\n";
            modal->flow()->read(writeFile(f.dir, "long.csv", rows));
            QVERIFY(settled(*modal->flow()));
            auto *preview = modal->findChild<ListImportPreviewStep *>();
            QVERIFY(preview && preview->addButton());
            last = preview->addButton();
        }
        modal->show();
        const auto *stage = modal->findChild<QWidget *>(QStringLiteral("importStage"));
        QVERIFY(stage);
        QTRY_VERIFY(modal->height() <= windowHeight - 32);
        QTRY_VERIFY2(stage->rect().contains(QRect(last->mapTo(stage, QPoint(0, 0)), last->size())),
                     qPrintable(QStringLiteral("%1 in a stage of %2")
                                    .arg(QDebug::toString(QRect(last->mapTo(stage, QPoint(0, 0)), last->size())))
                                    .arg(QDebug::toString(stage->size()))));
        delete modal;
    }

    void theCardKeepsItsMarginsInAnyArea()
    {
        QCOMPARE(ListImportModal::cardSize({1350, 850}, 500), QSize(1010, 690));
        QCOMPARE(ListImportModal::cardSize({1000, 700}, 500), QSize(952, 668));
        QCOMPARE(ListImportModal::cardSize({1350, 850}, 760), QSize(1010, 760));
        QCOMPARE(ListImportModal::cardSize({1350, 600}, 760), QSize(1010, 568));
        QCOMPARE(ListImportModal::cardSize({30, 20}, 100), QSize(0, 0));
    }

    // The done step's receipt is one element that says its lines; with nothing to say (every
    // entry was added meanwhile another way) a reader finds no empty stop there: the step's
    // only parts are the ones with words.
    void theReceiptIsHeardByItsLinesOrNotAtAll_data()
    {
        QTest::addColumn<bool>("addedMeanwhile");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("two words added") << false << QStringList{QStringLiteral("2 words added"), QStringLiteral("Done")};
        QTest::newRow("all added meanwhile") << true << QStringList{QStringLiteral("Done")};
    }
    void theReceiptIsHeardByItsLinesOrNotAtAll()
    {
        QFETCH(bool, addedMeanwhile);
        QFETCH(QStringList, heard);
        VocabularyFixture f;
        auto *modal = new ListImportModal(ListImportKind::Dictionary, f.context(), [] {}, &f.window);
        f.window.show();
        auto *upload = modal->findChild<ListImportUploadStep *>();
        QVERIFY(upload);
        upload->dropUrls({QUrl::fromLocalFile(writeFile(f.dir, "new.csv", "alpha\nbeta\n"))});
        QVERIFY(settled(*modal->flow()));
        if (addedMeanwhile)
            QCOMPARE(f.store->addWords(QStringLiteral("alpha, beta")), 2);
        modal->flow()->add(&f.undo);
        QTRY_COMPARE(modal->flow()->step(), Step::importing);
        f.clock.advance(600ms);
        QTRY_COMPARE(modal->flow()->step(), Step::done);
        // The parts a reader meets in the step, by what they say.
        QStringList parts;
        QAccessibleInterface *step = QAccessible::queryAccessibleInterface(modal->stepView());
        QVERIFY(step);
        for (int i = 0; i < step->childCount(); ++i)
            parts << step->child(i)->text(QAccessible::Name);
        QCOMPARE(parts, heard);
        delete modal;
    }
};

QTEST_MAIN(tst_ListImportFlow)
#include "tst_ListImportFlow.moc"
