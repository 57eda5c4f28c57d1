#include "core/AppDefaults.h"
#include "core/StoredJson.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "vocabulary/text/Folding.h"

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
    std::unique_ptr<AppDefaults> m_defaults;

    QString path() const { return m_dir.filePath(QStringLiteral("PersonalDictionary.json")); }
    std::unique_ptr<PersonalDictionaryStore> makeStore(const QString &file = {}, QString fullName = {})
    {
        return std::make_unique<PersonalDictionaryStore>(file.isEmpty() ? path() : file, *m_defaults,
                                                         [fullName] { return fullName; });
    }

private Q_SLOTS:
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
        auto added = store->addWords(QStringLiteral("  Zentool , , ZENTOOL, brixel"));
        QVERIFY(added.ok());
        QCOMPARE(added.value(), 2);
        QCOMPARE(wordTexts(*store), (QStringList{"brixel", "Zentool"}));
        QVERIFY(changed.count() > 0);
        const QByteArray saved = readAll(path());
        QVERIFY(saved.startsWith("{\"version\":2,"));
        QVERIFY(!saved.contains("learningRejections"));

        QCOMPARE(store->addWords(QStringLiteral("zentool")).value(), 0);
        QCOMPARE(readAll(path()), saved);
        QCOMPARE(store->addWords(QStringLiteral("   ")).value(), 0);
    }

    void displayOrderIsNumericAndCaseInsensitive()
    {
        auto store = makeStore();
        (void)store->addWords(QStringLiteral("item10, Item2, apple, Banana"));
        QCOMPARE(wordTexts(*store), (QStringList{"apple", "Banana", "Item2", "item10"}));
    }

    void addReplacementRules()
    {
        auto store = makeStore();
        QCOMPARE(store->addReplacement(" jay son ", " JSON ", true).value(), true);
        QCOMPARE(store->wordReplacements().front().originalText, QStringLiteral("jay son"));
        QCOMPARE(store->addReplacement("JAY SON", "x", true).value(), false);
        QCOMPARE(store->addReplacement("  ", "x", true).value(), false);
        QCOMPARE(store->addReplacement("x", "", true).value(), false);
    }

    void seeding()
    {
        auto store = makeStore({}, QStringLiteral("Ada Lovelace"));
        store->seedInitialEntriesIfNeeded();
        QCOMPARE(wordTexts(*store), (QStringList{"Ada Lovelace", "Quill Haven"}));
        QCOMPARE(store->wordReplacements().front().replacementText, QStringLiteral("Ada Lovelace"));
        QVERIFY(m_defaults->boolValue(PersonalDictionaryStore::seededKey));
        (void)store->removeEntries({store->vocabularyWords().front().id}, {});
        store->seedInitialEntriesIfNeeded();
        QCOMPARE(store->vocabularyWords().size(), size_t(1));
    }

    void seedingKeepsExistingEntriesAndEmptyName()
    {
        auto store = makeStore();
        (void)store->addReplacement("a", "b", true);
        store->seedInitialEntriesIfNeeded();
        QVERIFY(store->vocabularyWords().empty());
        QVERIFY(m_defaults->boolValue(PersonalDictionaryStore::seededKey));

        init();
        auto fresh = makeStore({}, QString());
        fresh->seedInitialEntriesIfNeeded();
        QCOMPARE(wordTexts(*fresh), QStringList{"Quill Haven"});
        QVERIFY(fresh->wordReplacements().empty());
    }

    void loadStates()
    {
        {
            auto store = makeStore();
            QVERIFY(!store->loadFailed());
            QVERIFY(!store->savesBlocked());
            (void)store->addWords("Zentool");
        }
        auto reloaded = makeStore();
        QCOMPARE(wordTexts(*reloaded), QStringList{"Zentool"});

        writeAll(path(), "not json");
        auto reset = makeStore();
        QVERIFY(reset->loadFailed());
        QVERIFY(!reset->savesBlocked());
        QVERIFY(reset->vocabularyWords().empty());
        const QStringList aside = QDir(m_dir.path()).entryList({"PersonalDictionary.unreadable-*.json"});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(m_dir.filePath(aside.front())), QByteArray("not json"));
        QVERIFY(reset->addWords("Brixel").ok());
        QVERIFY(QFile::exists(path()));
    }

    void blockedStoreNeverWrites()
    {
        // /proc/self/status is readable but not JSON, and cannot be moved aside.
        auto store = makeStore(QStringLiteral("/proc/self/status"));
        QVERIFY(store->loadFailed());
        QVERIFY(store->savesBlocked());
        const auto added = store->addWords("Zentool");
        QVERIFY(!added.ok());
        QCOMPARE(added.error().code, QStringLiteral("dictionary_not_saved"));
        QCOMPARE(wordTexts(*store), QStringList{"Zentool"});
        QVERIFY(!store->importEntries({"x"}, {}, QDateTime::currentDateTimeUtc()));
    }

    void failedSavesAreReported()
    {
        auto store = makeStore(unwritablePath);
        QVERIFY(!store->loadFailed());
        QVERIFY(!store->addWords("Zentool").ok());
        QVERIFY(!store->addReplacement("a", "b", true).ok());
        QVERIFY(!store->toggleReplacement(store->wordReplacements().front().id).ok());
        const auto learned = store->learn("Brixel", QString(), QDateTime::currentDateTimeUtc());
        QVERIFY(!learned.ok());
        QCOMPARE(store->vocabularyWords().size(), size_t(2)); // the change stays visible
    }

    void newerFormatIsKept()
    {
        const QByteArray newer = R"({"version":3,"vocabularyWords":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","word":"Quill","dateAdded":1,"colour":"red"}],"wordReplacements":[],"future":true})";
        writeAll(path(), newer);
        auto store = makeStore();
        QVERIFY(!store->loadFailed());
        QVERIFY(store->isNewerFormat());
        QCOMPARE(wordTexts(*store), QStringList{"Quill"});
        QVERIFY(!store->addWords("Zentool").ok());
        QCOMPARE(readAll(path()), newer);
    }

    void unknownIdentifiersChangeNothing()
    {
        auto store = makeStore();
        VocabularyWord ghost;
        ghost.id = QUuid::createUuid();
        QVERIFY(store->updateWord(ghost).ok());
        QVERIFY(store->toggleReplacement(QUuid::createUuid()).ok());
        QVERIFY(!QFile::exists(path()));
    }

    void rejectionsFollowRemovalAndRestore()
    {
        auto store = makeStore();
        const auto event = store->learn("Zentool", std::nullopt, QDateTime::currentDateTimeUtc()).value();
        QVERIFY(event && event->createdWord);
        (void)store->addWords("Manual");
        const auto removed = store->removeEntries({event->wordID}, {}).value();
        QCOMPARE(store->learningRejections(), QStringList{"zentool"});
        const VocabularyWord manual = store->vocabularyWords().front();
        (void)store->removeEntries({manual.id}, {});
        QCOMPARE(store->learningRejections(), QStringList{"zentool"});
        QVERIFY(store->restoreEntries(removed.words, {}).ok());
        QVERIFY(store->learningRejections().isEmpty());
    }

    void rejectionLimit()
    {
        auto store = makeStore();
        for (int i = 0; i < 101; ++i)
            store->addLearningRejection(QStringLiteral("term %1").arg(i));
        QCOMPARE(store->learningRejections().size(), 100);
        QCOMPARE(store->learningRejections().front(), QStringLiteral("term 1"));
        store->addLearningRejection(QStringLiteral("Term 5"));
        QCOMPARE(store->learningRejections().back(), QStringLiteral("term 5"));
        QCOMPARE(store->learningRejections().size(), 100);
    }

    void learning()
    {
        auto store = makeStore();
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        (void)store->addWords(QStringLiteral("Zentool"));
        QVERIFY(!store->learn(QStringLiteral("zéntool"), std::nullopt, t0).value());
        QVERIFY(!store->learn(QStringLiteral("Zentool"), QStringLiteral("ZENTOOL"), t0).value());

        auto first = store->learn(QStringLiteral("zentool"), QStringLiteral("zen tool"), t0).value();
        QVERIFY(first && first->heardAsWasNew && !first->createdWord);
        QCOMPARE(first->term, QStringLiteral("Zentool"));
        auto second = store->learn(QStringLiteral("Zentool"), QStringLiteral("Zen Tool"), t0.addSecs(5)).value();
        QVERIFY(second && !second->heardAsWasNew);
        const HeardAs form = store->vocabularyWords().front().heardAs->front();
        QCOMPARE(form.count, 2);
        QCOMPARE(form.lastSeen, t0.addSecs(5));
        QCOMPARE(store->heardAsFormsAdded(t0), 1);

        // A new word with a heard form equal to the term is still created.
        auto created = store->learn(QStringLiteral("Brixel"), QStringLiteral("brixel"), t0).value();
        QVERIFY(created && created->createdWord && created->heardAsWasNew);
        QCOMPARE(store->learnedWordsAdded(t0), 1);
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
        QCOMPARE(forms.size(), size_t(8));
        QCOMPARE(forms.back().text, QStringLiteral("form7"));
        (void)store->learn("Zentool", QStringLiteral("form8"), t0.addSecs(8));
        forms = *store->vocabularyWords().front().heardAs;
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
        QVERIFY(store->rejectHeardAs(QStringLiteral("Zen Tool"), QStringLiteral("zentool")).ok());
        QVERIFY(store->vocabularyWords().front().heardAs->empty());
        QCOMPARE(*store->vocabularyWords().front().rejectedHeardAs, QStringList{"Zen Tool"});
        const QByteArray before = readAll(path());
        QVERIFY(store->rejectHeardAs(QStringLiteral("ZEN TOOL"), QStringLiteral("Zentool")).ok());
        QCOMPARE(readAll(path()), before);
        for (int i = 0; i < 9; ++i)
            (void)store->rejectHeardAs(QStringLiteral("r%1").arg(i), QStringLiteral("Zentool"));
        const QStringList rejected = *store->vocabularyWords().front().rejectedHeardAs;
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
        const auto created = store->learn("Zentool", std::nullopt, t0).value();
        QVERIFY(store->undoLearning(*created).ok());
        QVERIFY(store->vocabularyWords().empty());
        QVERIFY(!store->learn("zentool", std::nullopt, t0).value());
        (void)store->addWords("Zentool");
        QVERIFY(store->learningRejections().isEmpty());

        (void)store->learn("Zentool", QStringLiteral("zen tool"), t0);
        (void)store->learn("Zentool", QStringLiteral("zen tool"), t0);
        const auto again = store->learn("Zentool", QStringLiteral("zen tool"), t0).value();
        QVERIFY(store->undoLearning(*again).ok());
        QCOMPARE(store->vocabularyWords().front().heardAs->front().count, 2);

        store->addLearningRejection(QString()); // no effect on the word below
        const auto fresh = store->learn("Brixel", std::nullopt, t0).value();
        QVERIFY(fresh);
        // Word deleted meanwhile: the undo still records the rejection and saves.
        (void)store->removeEntries({fresh->wordID}, {});
        QVERIFY(store->undoLearning(*fresh).ok());
        QVERIFY(store->learningRejections().contains(QStringLiteral("brixel")));
    }

    void undoNewHeardFormRemovesList()
    {
        auto store = makeStore();
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        (void)store->addWords("Zentool");
        const auto event = store->learn("Zentool", QStringLiteral("zen tool"), t0).value();
        QVERIFY(store->undoLearning(*event).ok());
        QVERIFY(!store->vocabularyWords().front().heardAs.has_value());
    }

    void importAndUndo()
    {
        auto store = makeStore();
        store->addLearningRejection(QStringLiteral("Brixel"));
        (void)store->addWords("Zentool");
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        const auto receipt = store->importEntries({"Brixel", "brixel", QStringLiteral(u"Cafe\u0301"), QStringLiteral(u"CAFÉ")},
                                                  {{"brb", QStringLiteral("be right back")}, {"x", std::nullopt}}, t0);
        QVERIFY(receipt);
        QCOMPARE(receipt->wordIDs.size(), size_t(2));
        QCOMPARE(receipt->replacementIDs.size(), size_t(1));
        QVERIFY(store->learningRejections().isEmpty());
        QCOMPARE(*store->vocabularyWords().front().importedAt, t0);

        (void)store->addWords("Later");
        (void)store->removeEntries(QSet<QUuid>(receipt->wordIDs.begin(), receipt->wordIDs.end()),
                                   QSet<QUuid>(receipt->replacementIDs.begin(), receipt->replacementIDs.end()));
        QCOMPARE(wordTexts(*store), (QStringList{"Later", "Zentool"}));

        const QByteArray before = readAll(path());
        const auto nothing = store->importEntries({"zentool"}, {}, t0);
        QVERIFY(nothing && nothing->wordIDs.empty() && nothing->replacementIDs.empty());
        QCOMPARE(readAll(path()), before);
    }

    void failedImportRollsBack()
    {
        auto store = makeStore(unwritablePath);
        (void)store->addWords("Zentool");
        store->addLearningRejection("brixel");
        const auto lexiconBefore = store->termLexicon().entries().size();
        QVERIFY(!store->importEntries({"Brixel"}, {{"a", QStringLiteral("b")}}, QDateTime::currentDateTimeUtc()));
        QCOMPARE(wordTexts(*store), QStringList{"Zentool"});
        QVERIFY(store->wordReplacements().empty());
        QCOMPARE(store->learningRejections(), QStringList{"brixel"});
        QCOMPARE(store->termLexicon().entries().size(), lexiconBefore);
    }

    void dictationViews()
    {
        auto store = makeStore();
        (void)store->addWords("Zentool");
        const TermLexicon *first = &store->termLexicon();
        QCOMPARE(first->entries().size(), size_t(1));
        QCOMPARE(&store->termLexicon(), first);
        (void)store->addWords("Brixel");
        QCOMPARE(store->termLexicon().entries().size(), size_t(2));

        QCOMPARE(store->applyReplacements("a b"), QStringLiteral("a b"));
        (void)store->addReplacement("a", "b", true);
        (void)store->addReplacement("b", "c", true);
        (void)store->addReplacement("Mike", "Mike Smith", true);
        (void)store->addReplacement("off", "on", false);
        QCOMPARE(store->applyReplacements("a b Mike off"), QStringLiteral("b c Mike Smith off"));
        QCOMPARE(store->applyRewriteReplacements("a b Mike Smith"), QStringLiteral("a c Mike Smith"));
        QCOMPARE(store->wordsAndReplacementTexts(),
                 (QStringList{"Brixel", "Zentool", "b", "c", "Mike Smith", "on"}));
    }
};

QTEST_GUILESS_MAIN(tst_PersonalDictionaryStore)
#include "tst_PersonalDictionaryStore.moc"
