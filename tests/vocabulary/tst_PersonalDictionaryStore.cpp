/*
 * Runs the dictionary store against real files in a temporary folder and checks what it holds in
 * memory, what it writes and what it reports. Most changes go through one path: the store alters
 * its lists, tries to save, and keeps the change for a later save if that fails; an import is the
 * exception and is rolled back. Tests therefore often compare the file's bytes before and after a
 * call, or open a second store on the same path to see what was really saved. init() empties the
 * folder and replaces the defaults, so no test depends on an earlier one's files.
 */
#include "core/AppDefaults.h"
#include "core/AtomicFile.h"
#include "core/StoredJson.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "vocabulary/text/Folding.h"
#include "core/UnicodeText.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Replaces the whole content, so a test can put a file in place before a store opens it or swap it
// between two stores.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

QStringList wordTexts(const PersonalDictionaryStore &store)
{
    QStringList out;
    for (const auto &w : store.vocabularyWords())
        out << w.word;
    return out;
}

// A path whose folder exists but takes no new files, even for root: saves there always fail.
const QString unwritablePath = QStringLiteral("/proc/self/PersonalDictionary.json");

} // namespace

class tst_PersonalDictionaryStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Holds the flag that seeding has been done. It lives apart from the dictionary file, so
    // deleting words does not bring the seeded ones back.
    std::unique_ptr<AppDefaults> m_defaults;

    QString path() const { return m_dir.filePath(QStringLiteral("PersonalDictionary.json")); }
    // An empty file name means path(), so repeated calls open the same file and a later store sees
    // what an earlier one saved. The name is captured by value because the callback may run after
    // this call has returned.
    std::unique_ptr<PersonalDictionaryStore> makeStore(const QString &file = {}, QString fullName = {})
    {
        return std::make_unique<PersonalDictionaryStore>(file.isEmpty() ? path() : file, *m_defaults,
                                                         [fullName] { return fullName; });
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row; some tests also call it
    // midway to start over. The defaults get a new random file name each time, so a seeded flag
    // set earlier cannot be seen again.
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        m_defaults = std::make_unique<AppDefaults>(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")), QStringLiteral("Test"));
    }

    void addWordsSplitsAndSkipsDuplicates()
    {
        auto store = makeStore();
        QSignalSpy changed(store.get(), &PersonalDictionaryStore::vocabularyWordsChanged);
        // The text splits into four pieces: "Zentool", an empty one, "ZENTOOL" and "brixel".
        // Trimming and dropping the empty piece leaves three, and "ZENTOOL" repeats the first, so
        // two are added and the first spelling wins.
        QCOMPARE(store->addWords(QStringLiteral("  Zentool , , ZENTOOL, brixel")), 2);
        QCOMPARE(wordTexts(*store), (QStringList{"brixel", "Zentool"}));
        QVERIFY(changed.count() > 0);
        const QByteArray saved = readAll(path());
        QVERIFY(saved.startsWith("{\"version\":2,"));
        QVERIFY(!saved.contains("learningRejections"));

        QCOMPARE(store->addWords(QStringLiteral("zentool")), 0);
        // Nothing was added, so the bytes on disk have to be the same as before.
        QCOMPARE(readAll(path()), saved);
        QCOMPARE(store->addWords(QStringLiteral("   ")), 0);
    }

    // Every pasted word gets an id of its own, a random (version 4) UUID.
    void addedWordsHaveDistinctRandomIds()
    {
        auto store = makeStore();
        QStringList pasted;
        for (int i = 0; i < 2000; ++i)
            pasted << QStringLiteral("term%1").arg(i);
        QCOMPARE(store->addWords(pasted.join(QLatin1Char(','))), 2000);
        QSet<QUuid> ids;
        for (const VocabularyWord &w : store->vocabularyWords()) {
            QCOMPARE(w.id.version(), QUuid::Random);
            QCOMPARE(w.id.variant(), QUuid::DCE);
            ids.insert(w.id);
        }
        QCOMPARE(ids.size(), 2000);
    }

    // The duplicate test of adding by hand is case-insensitive comparison without locale, also
    // between canonical forms and where one letter folds to two.
    void addWordsDuplicateTest_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("ascii case") << "Zentool" << "zENTOOL" << true;
        QTest::newRow("other word") << "Zentool" << "Zentools" << false;
        // The sharp s folds to two letters, so both sides become "strasse" although their lengths
        // differ. A comparison letter by letter would miss this.
        QTest::newRow("sharp s") << QStringLiteral(u"Straße") << "STRASSE" << true;
        QTest::newRow("decomposed accent") << QStringLiteral(u"Café") << QStringLiteral(u"CAFÉ") << true;
        QTest::newRow("accent is not case") << QStringLiteral(u"Café") << "Cafe" << false;
        QTest::newRow("kelvin sign") << QStringLiteral(u"Kelvin") << "kelvin" << true;
        QTest::newRow("long s") << QStringLiteral(u"ſigma") << "SIGMA" << true;
        QTest::newRow("greek final sigma") << QStringLiteral(u"ΟΔΟΣ") << QStringLiteral(u"οδος") << true;
        // Dotless i is equal to i only under Turkic rules, and this comparison uses no locale.
        QTest::newRow("dotless i") << QStringLiteral(u"ı") << "i" << false;
    }

    void addWordsDuplicateTest()
    {
        QFETCH(QString, existing);
        QFETCH(QString, piece);
        QFETCH(bool, duplicate);
        // The comparison is checked on its own first, so a failing row tells whether the folding
        // or the store's use of it is at fault.
        QCOMPARE(unicode::equalsIgnoringCase(existing, piece), duplicate);
        auto store = makeStore();
        QCOMPARE(store->addWords(existing), 1);
        QCOMPARE(store->addWords(piece), duplicate ? 0 : 1);
        // Empties the folder; otherwise the next store would load the words just saved and count
        // both pieces as duplicates.
        init();
        auto once = makeStore();
        // The same pair now arrives in one text, so the second piece has to be checked against the
        // first one of the same call and not just against words stored earlier.
        QCOMPARE(once->addWords(existing + QLatin1Char(',') + piece), duplicate ? 1 : 2);
    }

    void displayOrderIsNumericAndCaseInsensitive()
    {
        auto store = makeStore();
        (void)store->addWords(QStringLiteral("item10, Item2, apple, Banana"));
        // Digits compare as numbers, so 2 comes before 10, where plain text order would put
        // "item10" first. Ignoring case puts "apple" before "Banana".
        QCOMPARE(wordTexts(*store), (QStringList{"apple", "Banana", "Item2", "item10"}));
    }

    // Words added in batches, learned, restored or set from outside end up in the order of one
    // stable sort of the whole list, equals (numbers written with leading zeros) in the order
    // they came.
    void displayOrderMatchesOneStableSort()
    {
        // A default-constructed QCollator follows the default locale, so it is fixed here to make
        // the expected order the same on machines with other settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCollator collator;
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // The yardstick: one stable sort of the words in the order they came, with numeric mode
        // and case set as above. It takes its list by value, so cameIn keeps the order of arrival.
        auto sorted = [&](QStringList words) {
            std::stable_sort(words.begin(), words.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
            return words;
        };

        auto store = makeStore();
        QStringList cameIn;
        // The second batch has to be worked into a list that is already sorted. Its "item02" and
        // "item002" equal the earlier "Item2" for the collator, so they must land behind it, in
        // that order.
        for (const QStringList &batch : {QStringList{"item10", "Item2", "zeta", "Äpfel", "apple"},
                                         QStringList{"item02", "beta", "item002", "Zed", "éclair"}, QStringList{"item2b", "ITEM1"}}) {
            // Equal in sort order does not mean duplicate: "item02" is added although "Item2" is
            // there, so the full batch size is returned.
            QCOMPARE(store->addWords(batch.join(QLatin1Char(','))), int(batch.size()));
            cameIn += batch;
        }
        QVERIFY(store->learn(QStringLiteral("Gamma"), std::nullopt, QDateTime::currentDateTimeUtc()));
        cameIn << "Gamma";
        QCOMPARE(wordTexts(*store), sorted(cameIn));

        // Reversing also turns the equal words round, so the new arrival order is "item002",
        // "item02", "Item2". The final check expects that order to be kept.
        std::vector<VocabularyWord> reversed(store->vocabularyWords().rbegin(), store->vocabularyWords().rend());
        store->setVocabularyWords(reversed); // set from outside, out of order
        QStringList setOutside;
        for (const VocabularyWord &w : reversed)
            setOutside << w.word;
        // Slotting "delta" into the list as it stands would not be enough, since the list was set
        // in reverse; this add has to leave the whole of it sorted.
        QCOMPARE(store->addWords(QStringLiteral("delta")), 1);
        QCOMPARE(wordTexts(*store), sorted(setOutside << "delta"));
    }

    void addReplacementRules()
    {
        auto store = makeStore();
        // Both texts are trimmed before they are stored, so " jay son " is kept as "jay son".
        QVERIFY(store->addReplacement(" jay son ", " JSON ", true));
        QCOMPARE(store->wordReplacements().front().originalText, QStringLiteral("jay son"));
        // A second rule for the same original is refused even when only the case differs, as is
        // one whose original is blank or whose replacement is empty.
        QVERIFY(!store->addReplacement("JAY SON", "x", true));
        QVERIFY(!store->addReplacement("  ", "x", true));
        QVERIFY(!store->addReplacement("x", "", true));
    }

    void seeding()
    {
        auto store = makeStore({}, QStringLiteral("Ada Lovelace"));
        store->seedInitialEntriesIfNeeded();
        // With a full name known, seeding adds the name, a fixed word and a rule that writes the
        // name out.
        QCOMPARE(wordTexts(*store), (QStringList{"Ada Lovelace", "Quill Haven"}));
        QCOMPARE(store->wordReplacements().front().replacementText, QStringLiteral("Ada Lovelace"));
        QVERIFY(m_defaults->boolValue(PersonalDictionaryStore::seededKey));
        (void)store->removeEntries({store->vocabularyWords().front().id}, {});
        // The name was removed just above, which leaves one word. A second seeding must not bring
        // it back, because the flag is already set.
        store->seedInitialEntriesIfNeeded();
        QCOMPARE(store->vocabularyWords().size(), size_t(1));
    }

    void seedingKeepsExistingEntriesAndEmptyName()
    {
        auto store = makeStore();
        (void)store->addReplacement("a", "b", true);
        // One rule is enough for the dictionary to count as in use: no words are seeded. The flag
        // is set all the same, so seeding will not happen later either, even if the dictionary is
        // emptied.
        store->seedInitialEntriesIfNeeded();
        QVERIFY(store->vocabularyWords().empty());
        QVERIFY(m_defaults->boolValue(PersonalDictionaryStore::seededKey));

        // A new defaults file is needed here as well as an empty folder, since the flag set above
        // would stop the second seeding.
        init();
        auto fresh = makeStore({}, QString());
        fresh->seedInitialEntriesIfNeeded();
        QCOMPARE(wordTexts(*fresh), QStringList{"Quill Haven"});
        // Without a name there is nothing for the rule to write, so only the fixed word is seeded.
        QVERIFY(fresh->wordReplacements().empty());
    }

    // The name a password entry gives is a person's only when it is more than the login name
    // again, as many systems fill it ("root"): copies and greetings then say "You".
    void fullNameOfThePasswordEntry_data()
    {
        QTest::addColumn<QString>("gecos");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("name");
        // Only the part before the first comma is the name; the fields behind it are dropped.
        QTest::newRow("a name and its extras") << "Ada Lovelace,Room 4,," << "ada" << "Ada Lovelace";
        QTest::newRow("the login name again") << "root" << "root" << "";
        QTest::newRow("the login name, extras after") << "quill,,," << "quill" << "";
        // The comparison with the login name is case-sensitive, so "Ada" for the login "ada" still
        // counts as a real name.
        QTest::newRow("a name like the login, but capitalised") << "Ada" << "ada" << "Ada";
        QTest::newRow("empty") << "" << "ada" << "";
    }
    void fullNameOfThePasswordEntry()
    {
        QFETCH(QString, gecos);
        QFETCH(QString, login);
        QTEST(fullUserName(gecos, login), "name");
    }

    void loadStates()
    {
        {
            // No file exists yet. That is a normal first start and neither a failed load nor a
            // reason to block saving.
            auto store = makeStore();
            QVERIFY(!store->loadFailed());
            QVERIFY(!store->savesBlocked());
            (void)store->addWords("Zentool");
        }
        auto reloaded = makeStore();
        QCOMPARE(wordTexts(*reloaded), QStringList{"Zentool"});

        // Content that cannot be parsed is moved aside with its bytes intact, and the store starts
        // empty. Because the old content is kept under another name, saving to the usual path
        // stays allowed, which the add further down confirms.
        writeAll(path(), "not json");
        auto reset = makeStore();
        QVERIFY(reset->loadFailed());
        QVERIFY(!reset->savesBlocked());
        QVERIFY(reset->vocabularyWords().empty());
        const QStringList aside = QDir(m_dir.path()).entryList({"PersonalDictionary.unreadable-*.json"});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(m_dir.filePath(aside.front())), QByteArray("not json"));
        QCOMPARE(reset->addWords("Brixel"), 1);
        QVERIFY(QFile::exists(path()));
    }

    void blockedStoreNeverWrites()
    {
        // /proc/self/status is readable but not JSON, and cannot be moved aside.
        auto store = makeStore(QStringLiteral("/proc/self/status"));
        QVERIFY(store->loadFailed());
        QVERIFY(store->savesBlocked());
        QSignalSpy failed(store.get(), &PersonalDictionaryStore::saveFailed);
        // The word still counts as added and can be used although it cannot be saved; the store
        // reports this once and has unsaved changes.
        QCOMPARE(store->addWords("Zentool"), 1);
        QCOMPARE(wordTexts(*store), QStringList{"Zentool"});
        QVERIFY(store->hasUnsavedChanges());
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.front().front().toString().contains(QStringLiteral("could not be read")));
        // An import is refused outright, since it may not leave entries that exist in memory only.
        // The refusal raises no second notice.
        QVERIFY(!store->importEntries({"x"}, {}, QDateTime::currentDateTimeUtc()));
        QCOMPARE(failed.count(), 1);
    }

    // A save that fails keeps the change in memory and in use, reports it as made, tells the user
    // once, and writes it with the next save that works and at quit.
    void failedSaveKeepsChangeAndWritesItLater()
    {
        // Both variables are captured by reference in the writer below and are declared before the
        // store, so they outlive it. That matters because the store writes once more when it is
        // destroyed.
        bool failing = true;
        int writes = 0;
        auto store = makeStore();
        store->setFileWriter([&](const QByteArray &bytes, const QString &file) -> Status {
            ++writes;
            if (failing)
                return Error{QStringLiteral("file_write"), QStringLiteral("The file could not be saved."), {}};
            return writeFileAtomically(bytes, file);
        });
        QSignalSpy failed(store.get(), &PersonalDictionaryStore::saveFailed);

        QCOMPARE(store->addWords("Zentool"), 1);
        QVERIFY(store->addReplacement("a", "b", true));
        store->toggleReplacement(store->wordReplacements().front().id);
        // An empty heard form is accepted and the new word is created without one.
        const auto learned = store->learn("Brixel", QString(), QDateTime::currentDateTimeUtc());
        QVERIFY(learned && learned->createdWord);
        QCOMPARE(wordTexts(*store), (QStringList{"Brixel", "Zentool"}));
        QCOMPARE(store->termLexicon().entries().size(), size_t(2)); // term correction uses the word
        QVERIFY(!store->wordReplacements().front().isEnabled);
        QVERIFY(store->hasUnsavedChanges());
        // One attempt for each of the four changes: the word, the rule, the toggle and the learned
        // word. A failure does not stop later changes from trying again.
        QCOMPARE(writes, 4);
        QCOMPARE(failed.count(), 1); // told once for the whole run of failures
        QVERIFY(!QFile::exists(path()));

        // The next change that saves writes the earlier ones too.
        failing = false;
        // Undoing removes "Brixel" and records its rejection. Each save writes the whole
        // dictionary, so this first one that works also brings "Zentool" and the switched-off rule
        // to disk.
        store->undoLearning(*learned);
        QVERIFY(!store->hasUnsavedChanges());
        {
            auto reread = makeStore();
            QCOMPARE(wordTexts(*reread), QStringList{"Zentool"});
            QCOMPARE(reread->wordReplacements().size(), size_t(1));
            QCOMPARE(reread->learningRejections(), QStringList{"brixel"});
        }

        // A new run of failures is told again; quitting writes what is left.
        failing = true;
        QCOMPARE(store->addWords("Quill"), 1);
        // The save that worked ended the first run of failures, so this one is reported again,
        // taking the count from 1 to 2.
        QCOMPARE(failed.count(), 2);
        // Returns false while changes remain unsaved, and as part of the same run of failures it
        // gives no further notice.
        QVERIFY(!store->saveIfNeeded());
        QCOMPARE(failed.count(), 2);
        failing = false;
        // Destroying the store stands for quitting. "Quill" is still unsaved at this point, so the
        // check below finds it only if the destructor writes it.
        store.reset();
        QCOMPARE(wordTexts(*makeStore()), (QStringList{"Quill", "Zentool"}));
    }

    // A file of a newer version is read as far as this build understands it, copied aside once
    // under a name that says its version, then saved in this build's version; the copy is never
    // written over.
    void newerVersionIsCopiedAsideOnce_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("7") << 7;
        QTest::newRow("999") << 999;
    }

    void newerVersionIsCopiedAsideOnce()
    {
        QFETCH(int, version);
        const QString copyName = QStringLiteral("PersonalDictionary.version-%1.json").arg(version);
        // Four things this build does not know or cannot use: a higher version, an extra field on
        // a word, an entry without a valid id or word, and an extra key at the root. Only the
        // broken entry is lost from view.
        const QByteArray newer = QStringLiteral(R"({"version":%1,"vocabularyWords":[)"
                                                R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","word":"Quill","dateAdded":1,"colour":"red"},)"
                                                R"({"id":"not an id","spelling":"Brixel"}],)"
                                                R"("wordReplacements":[],"future":true})")
                                     .arg(version)
                                     .toUtf8();
        writeAll(path(), newer);
        {
            auto store = makeStore();
            QVERIFY(!store->loadFailed());
            QVERIFY(store->isNewerFormat());
            QCOMPARE(wordTexts(*store), QStringList{"Quill"}); // the entry it cannot read is skipped
            // Loading alone makes no copy; that waits for the first save, which is when the
            // original would be overwritten.
            QVERIFY(store->newerVersionCopyPath().isEmpty());

            QSignalSpy failed(store.get(), &PersonalDictionaryStore::saveFailed);
            QCOMPARE(store->addWords("Zentool"), 1);
            QVERIFY(!store->hasUnsavedChanges());
            QCOMPARE(failed.count(), 0);
            QCOMPARE(store->newerVersionCopyPath(), m_dir.filePath(copyName));
            QCOMPARE(readAll(m_dir.filePath(copyName)), newer);
            QVERIFY(readAll(path()).startsWith("{\"version\":2,"));
            // A second save in the same session must not copy again: by now the file on disk is
            // this build's own, and copying it would replace the newer content.
            QVERIFY(store->addReplacement("a", "b", true));
            QCOMPARE(readAll(m_dir.filePath(copyName)), newer);
        }
        QCOMPARE(wordTexts(*makeStore()), (QStringList{"Quill", "Zentool"}));
        // The file was rewritten as version 2, so a store opened now sees an ordinary file.
        QVERIFY(!makeStore()->isNewerFormat());

        // The newer version wrote its file again: the same bytes need no second copy, other bytes
        // go under the next free name and leave the first copy alone.
        for (const QByteArray &again : {newer, QByteArray(newer).replace("Quill", "Quell")}) {
            writeAll(path(), again);
            auto store = makeStore();
            // "Zentool" counts as new each time, because the file put back does not contain it.
            QCOMPARE(store->addWords("Zentool"), 1);
            QCOMPARE(readAll(store->newerVersionCopyPath()), again);
        }
        const QStringList copies = QDir(m_dir.path()).entryList({QStringLiteral("PersonalDictionary.version-*")}, QDir::Files, QDir::Name);
        // Exactly two copies, although the file was overwritten three times. The one with "-2"
        // comes first because "-" sorts before ".".
        QCOMPARE(copies, (QStringList{QStringLiteral("PersonalDictionary.version-%1-2.json").arg(version), copyName}));
        QCOMPARE(readAll(m_dir.filePath(copyName)), newer);
    }

    void unknownIdentifiersChangeNothing()
    {
        auto store = makeStore();
        VocabularyWord ghost;
        ghost.id = QUuid::createUuid();
        // Neither call finds its entry, so neither saves: the file, which did not exist before,
        // must still be missing.
        store->updateWord(ghost);
        store->toggleReplacement(QUuid::createUuid());
        QVERIFY(!QFile::exists(path()));
    }

    void rejectionsFollowRemovalAndRestore()
    {
        auto store = makeStore();
        const auto event = store->learn("Zentool", std::nullopt, QDateTime::currentDateTimeUtc());
        QVERIFY(event && event->createdWord);
        (void)store->addWords("Manual");
        // Removing a learned word is taken as refusing it, so its folded form "zentool" is
        // recorded.
        const auto removed = store->removeEntries({event->wordID}, {});
        QCOMPARE(store->learningRejections(), QStringList{"zentool"});
        // "Manual" is the only word left, so front() is the one added by hand. Removing it records
        // nothing, as the rejection list concerns learned words.
        const VocabularyWord manual = store->vocabularyWords().front();
        (void)store->removeEntries({manual.id}, {});
        QCOMPARE(store->learningRejections(), QStringList{"zentool"});
        // Putting the learned word back has to take its rejection away too, or the dictionary
        // would hold a word that is also refused.
        store->restoreEntries(removed.words, {});
        QVERIFY(store->learningRejections().isEmpty());
    }

    void rejectionLimit()
    {
        auto store = makeStore();
        // One more than the limit of 100: "term 0" is the oldest and drops out, which leaves "term
        // 1" in front.
        for (int i = 0; i < 101; ++i)
            store->addLearningRejection(QStringLiteral("term %1").arg(i));
        QCOMPARE(store->learningRejections().size(), 100);
        QCOMPARE(store->learningRejections().front(), QStringLiteral("term 1"));
        // Folds to "term 5", which is already listed. It moves to the end as the newest instead of
        // being added twice, so the size stays 100.
        store->addLearningRejection(QStringLiteral("Term 5"));
        QCOMPARE(store->learningRejections().back(), QStringLiteral("term 5"));
        QCOMPARE(store->learningRejections().size(), 100);
    }

    void learning()
    {
        auto store = makeStore();
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        (void)store->addWords(QStringLiteral("Zentool"));
        // The word is already there apart from its accent, and no heard form is given, so there is
        // nothing to learn. Adding by hand is stricter and would take the accented spelling as a
        // different word.
        QVERIFY(!store->learn(QStringLiteral("zéntool"), std::nullopt, t0));
        // A heard form that differs from an existing term in case alone teaches nothing.
        QVERIFY(!store->learn(QStringLiteral("Zentool"), QStringLiteral("ZENTOOL"), t0));

        // The word is found in spite of its case and gains a heard form; the event gives the term
        // in its stored spelling, not as passed in.
        auto first = store->learn(QStringLiteral("zentool"), QStringLiteral("zen tool"), t0);
        QVERIFY(first && first->heardAsWasNew && !first->createdWord);
        QCOMPARE(first->term, QStringLiteral("Zentool"));
        // Heard forms match without regard to case, so this raises the count from 1 to 2 and moves
        // the last date on, with no second entry.
        auto second = store->learn(QStringLiteral("Zentool"), QStringLiteral("Zen Tool"), t0.addSecs(5));
        QVERIFY(second && !second->heardAsWasNew);
        const HeardAs form = store->vocabularyWords().front().heardAs->front();
        QCOMPARE(form.count, 2);
        QCOMPARE(form.lastSeen, t0.addSecs(5));
        // One form, though it was heard twice: forms are counted, not hearings.
        QCOMPARE(store->heardAsFormsAdded(t0), 1);

        // A new word with a heard form equal to the term is still created.
        auto created = store->learn(QStringLiteral("Brixel"), QStringLiteral("brixel"), t0);
        QVERIFY(created && created->createdWord && created->heardAsWasNew);
        QCOMPARE(store->learnedWordsAdded(t0), 1);
        // The start time is inclusive: a word learned exactly at t0 counts from t0 but no longer
        // from a second later.
        QCOMPARE(store->learnedWordsAdded(t0.addSecs(1)), 0);
    }

    void heardAsLimits()
    {
        auto store = makeStore();
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        (void)store->addWords(QStringLiteral("Zentool"));
        // Seven forms, the first seen most recently.
        for (int i = 0; i < 7; ++i)
            (void)store->learn("Zentool", QStringLiteral("form%1").arg(i), t0.addSecs(i == 0 ? 100 : i));
        (void)store->learn("Zentool", QStringLiteral("form7"), t0.addSecs(7));
        auto forms = *store->vocabularyWords().front().heardAs;
        // Eight forms fit exactly, so nothing is dropped yet and the newest simply stands at the
        // end.
        QCOMPARE(forms.size(), size_t(8));
        QCOMPARE(forms.back().text, QStringLiteral("form7"));
        (void)store->learn("Zentool", QStringLiteral("form8"), t0.addSecs(8));
        forms = *store->vocabularyWords().front().heardAs;
        // The ninth form exceeds the limit of eight, so the one heard longest ago goes: "form1" at
        // one second, not "form0", which was added first but last heard at 100. The list now runs
        // from most to least recently heard: 100, then 8.
        QCOMPARE(forms.size(), size_t(8));
        QCOMPARE(forms.front().text, QStringLiteral("form0"));
        QCOMPARE(forms[1].text, QStringLiteral("form8"));
        QVERIFY(std::none_of(forms.begin(), forms.end(), [](const HeardAs &h) { return h.text == QLatin1String("form1"); }));
    }

    void rejectingHeardForms()
    {
        auto store = makeStore();
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        (void)store->addWords(QStringLiteral("Zentool"));
        (void)store->learn("Zentool", QStringLiteral("zen tool"), t0);
        // The heard form comes first and the term second, and both are matched without regard to
        // case. The refusal is stored in the spelling passed in, "Zen Tool".
        store->rejectHeardAs(QStringLiteral("Zen Tool"), QStringLiteral("zentool"));
        // The list stays, now empty. Undoing a learning instead takes the whole list away.
        QVERIFY(store->vocabularyWords().front().heardAs->empty());
        QCOMPARE(*store->vocabularyWords().front().rejectedHeardAs, QStringList{"Zen Tool"});
        const QByteArray before = readAll(path());
        // Already refused in another case, so nothing changes and nothing is written.
        store->rejectHeardAs(QStringLiteral("ZEN TOOL"), QStringLiteral("Zentool"));
        QCOMPARE(readAll(path()), before);
        for (int i = 0; i < 9; ++i)
            (void)store->rejectHeardAs(QStringLiteral("r%1").arg(i), QStringLiteral("Zentool"));
        const QStringList rejected = *store->vocabularyWords().front().rejectedHeardAs;
        // "Zen Tool" and the nine forms r0 to r8 make ten; the limit of eight drops the two oldest
        // and keeps r1 to r8.
        QCOMPARE(rejected.size(), 8);
        QCOMPARE(rejected.back(), QStringLiteral("r8"));
        // Learning the form again lifts the refusal.
        (void)store->learn("Zentool", QStringLiteral("r8"), t0);
        QVERIFY(!store->vocabularyWords().front().rejectedHeardAs->contains(QStringLiteral("r8")));
    }

    void undoLearning()
    {
        auto store = makeStore();
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        const auto created = store->learn("Zentool", std::nullopt, t0);
        store->undoLearning(*created);
        QVERIFY(store->vocabularyWords().empty());
        // Undoing recorded a rejection, and that keeps the term from being learned again.
        QVERIFY(!store->learn("zentool", std::nullopt, t0));
        (void)store->addWords("Zentool");
        // Adding the word by hand is a clear decision for it, so the rejection is lifted.
        QVERIFY(store->learningRejections().isEmpty());

        (void)store->learn("Zentool", QStringLiteral("zen tool"), t0);
        (void)store->learn("Zentool", QStringLiteral("zen tool"), t0);
        // The third hearing of the same form, so it was not new in this event. Undoing takes one
        // hearing back, from 3 to 2, and leaves the form in place.
        const auto again = store->learn("Zentool", QStringLiteral("zen tool"), t0);
        store->undoLearning(*again);
        QCOMPARE(store->vocabularyWords().front().heardAs->front().count, 2);

        store->addLearningRejection(QString()); // no effect on the word below
        const auto fresh = store->learn("Brixel", std::nullopt, t0);
        QVERIFY(fresh);
        // Word deleted meanwhile: the undo still records the rejection and saves.
        (void)store->removeEntries({fresh->wordID}, {});
        store->undoLearning(*fresh);
        QVERIFY(store->learningRejections().contains(QStringLiteral("brixel")));
    }

    // Undoing the learning that added a heard form takes the form out, also when it was heard
    // again since: the user refused the form, not one hearing of it.
    void undoNewHeardFormRemovesList_data()
    {
        QTest::addColumn<int>("heardAgain");
        QTest::newRow("heard once") << 0;
        QTest::newRow("heard again since") << 2;
    }
    void undoNewHeardFormRemovesList()
    {
        QFETCH(int, heardAgain);
        auto store = makeStore();
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        (void)store->addWords("Zentool");
        const auto event = store->learn("Zentool", QStringLiteral("zen tool"), t0);
        for (int i = 0; i < heardAgain; ++i)
            (void)store->learn("Zentool", QStringLiteral("Zen Tool"), t0.addSecs(i + 1));
        QCOMPARE(store->vocabularyWords().front().heardAs->front().count, 1 + heardAgain);
        // The event recorded that it introduced the form, so the undo removes it whatever its
        // count is by now; in the second row that is 3.
        store->undoLearning(*event);
        QVERIFY(!store->vocabularyWords().front().heardAs.has_value());
    }

    void importAndUndo()
    {
        auto store = makeStore();
        store->addLearningRejection(QStringLiteral("Brixel"));
        (void)store->addWords("Zentool");
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        // Four words give two: "brixel" repeats "Brixel", and the two spellings of the accented
        // word differ only in case and in how the accent is encoded. The rule for "x" has no
        // replacement text and is skipped, which leaves one.
        const auto receipt = store->importEntries({"Brixel", "brixel", QStringLiteral(u"Cafe\u0301"), QStringLiteral(u"CAFÉ")},
                                                  {{"brb", QStringLiteral("be right back")}, {"x", std::nullopt}}, t0);
        QVERIFY(receipt);
        QCOMPARE(receipt->wordIDs.size(), size_t(2));
        QCOMPARE(receipt->replacementIDs.size(), size_t(1));
        // Importing overrides an earlier rejection, where learning the same term would be refused.
        QVERIFY(store->learningRejections().isEmpty());
        // "Brixel" sorts first, so front() is an imported word and carries the time passed in.
        QCOMPARE(*store->vocabularyWords().front().importedAt, t0);

        (void)store->addWords("Later");
        (void)store->removeEntries(QSet<QUuid>(receipt->wordIDs.begin(), receipt->wordIDs.end()),
                                   QSet<QUuid>(receipt->replacementIDs.begin(), receipt->replacementIDs.end()));
        // The receipt's ids are all that is needed to undo an import: the word from before it and
        // the one added after it both stay.
        QCOMPARE(wordTexts(*store), (QStringList{"Later", "Zentool"}));

        const QByteArray before = readAll(path());
        const auto nothing = store->importEntries({"zentool"}, {}, t0);
        // An import with nothing new still succeeds and gives an empty receipt; no receipt at all
        // means that saving failed. The file is left untouched.
        QVERIFY(nothing && nothing->wordIDs.empty() && nothing->replacementIDs.empty());
        QCOMPARE(readAll(path()), before);
    }

    void failedImportRollsBack()
    {
        // Each save fails on this path, yet the word and the rejection set up next stay in memory,
        // which gives the rollback something to preserve.
        auto store = makeStore(unwritablePath);
        (void)store->addWords("Zentool");
        store->addLearningRejection("brixel");
        const auto lexiconBefore = store->termLexicon().entries().size();
        // Importing "Brixel" would lift its rejection, so the rollback has to restore that as well
        // as drop the new word and rule.
        QVERIFY(!store->importEntries({"Brixel"}, {{"a", QStringLiteral("b")}}, QDateTime::currentDateTimeUtc()));
        QCOMPARE(wordTexts(*store), QStringList{"Zentool"});
        QVERIFY(store->wordReplacements().empty());
        QCOMPARE(store->learningRejections(), QStringList{"brixel"});
        // The lexicon is derived from the words, so it must not keep the term that was rolled
        // back.
        QCOMPARE(store->termLexicon().entries().size(), lexiconBefore);
    }

    // An import whose save fails keeps nothing, so the store's notice that changes are kept and
    // saved later would be untrue (the import flow says nothing was added); nor may it use up the
    // one notice of a run of failures that a later change then needs.
    void failedImportIsNotToldAsKept()
    {
        auto store = makeStore();
        store->setFileWriter([](const QByteArray &, const QString &) -> Status {
            return Error{QStringLiteral("file_write"), QStringLiteral("The disk is full."), {}};
        });
        QSignalSpy failed(store.get(), &PersonalDictionaryStore::saveFailed);
        QVERIFY(!store->importEntries({"Brixel"}, {}, QDateTime::currentDateTimeUtc()));
        QCOMPARE(failed.count(), 0);
        // After the rollback there is nothing left to save later, unlike after a failed add.
        QVERIFY(!store->hasUnsavedChanges());
        QCOMPARE(store->addWords("Zentool"), 1);
        // The failed import left the notice unused, so this first failure of a kept change is
        // reported.
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.front().front().toString().contains(QStringLiteral("kept")));
    }

    void dictationViews()
    {
        auto store = makeStore();
        (void)store->addWords("Zentool");
        const TermLexicon *first = &store->termLexicon();
        QCOMPARE(first->entries().size(), size_t(1));
        // The same address only shows that the store hands out a reference to its own lexicon;
        // whether it was built again is checked through the entries below.
        QCOMPARE(&store->termLexicon(), first);
        // Kept, not built again: a rebuilt lexicon lands in the same place, its entries do not.
        const auto *firstEntries = first->entries().data();
        QCOMPARE(store->termLexicon().entries().data(), firstEntries);
        (void)store->addWords("Brixel");
        QCOMPARE(store->termLexicon().entries().size(), size_t(2));

        QCOMPARE(store->applyReplacements("a b"), QStringLiteral("a b"));
        (void)store->addReplacement("a", "b", true);
        (void)store->addReplacement("b", "c", true);
        (void)store->addReplacement("Mike", "Mike Smith", true);
        (void)store->addReplacement("off", "on", false);
        // Each piece of the text is replaced once: "a" becomes "b", and that "b" is not then
        // turned into "c". The rule for "off" is disabled and has no effect.
        QCOMPARE(store->applyReplacements("a b Mike off"), QStringLiteral("b c Mike Smith off"));
        // For a rewritten text some rules are held back: "a" stays as it is, and "Mike Smith" does
        // not grow into "Mike Smith Smith". The rule from "b" to "c" still applies.
        QCOMPARE(store->applyRewriteReplacements("a b Mike Smith"), QStringLiteral("a c Mike Smith"));
        // Words come first in display order, then the replacement texts in the order of their
        // rules. "on" is listed although its rule is disabled.
        QCOMPARE(store->wordsAndReplacementTexts(),
                 (QStringList{"Brixel", "Zentool", "b", "c", "Mike Smith", "on"}));

        // Both compiled sets are kept between texts (a copy shares the kept set's table) and dropped
        // when a rule changes.
        const DictionaryReplacementCompiledPatterns all = store->replacementPatterns();
        const DictionaryReplacementCompiledPatterns rewrite = store->rewritePatterns();
        QCOMPARE(store->applyReplacements("a"), QStringLiteral("b"));
        QCOMPARE(store->applyRewriteReplacements("b"), QStringLiteral("c"));
        QVERIFY(store->replacementPatterns().wordVariantsByFirstToken.isSharedWith(all.wordVariantsByFirstToken));
        QVERIFY(store->rewritePatterns().wordVariantsByFirstToken.isSharedWith(rewrite.wordVariantsByFirstToken));
        (void)store->addReplacement("x", "y", true);
        // The added rule has to drop both sets: one left behind would go on replacing text by the
        // old rules.
        QVERIFY(!store->replacementPatterns().wordVariantsByFirstToken.isSharedWith(all.wordVariantsByFirstToken));
        QVERIFY(!store->rewritePatterns().wordVariantsByFirstToken.isSharedWith(rewrite.wordVariantsByFirstToken));
    }
};

QTEST_GUILESS_MAIN(tst_PersonalDictionaryStore)
#include "tst_PersonalDictionaryStore.moc"
