/*
 * Checks the built-in list of speech models and what is built from it. The definitions are the
 * reference: the store's download entries are compared with them index by index, so both lists
 * must keep the same order. Lookup by name and the items made from a definition or an imported
 * file are checked too. The tests share no state and send no network request, so they can run in
 * any order.
 */
#include "speech/models/ModelCatalogue.h"
#include "speech/models/SpeechModelCatalogue.h"

#include <QTest>

using namespace qh;

class tst_ModelCatalogue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void catalogueOrderAndRecommended()
    {
        const auto &all = WhisperModelDefinition::builtInDefinitions();
        QCOMPARE(all.size(), 4);
        // The positions are part of what is checked, so inserting or reordering a definition fails
        // here even if its contents are right.
        QCOMPARE(all.at(0).name, QStringLiteral("ggml-base.en"));
        QCOMPARE(all.at(3).displayName, QStringLiteral("Most Accurate"));
        QCOMPARE(WhisperModelDefinition::recommended().name, QStringLiteral("ggml-large-v3-turbo-q5_0"));
        // The address of a model is the base joined directly to name plus ".bin", so without the
        // final slash the last path segment and the file name would run together.
        QVERIFY(WhisperModelDefinition::downloadBaseUrl().endsWith(QLatin1Char('/')));
        QCOMPARE(WhisperModelDefinition::recommended().downloadURL().toString(),
                 WhisperModelDefinition::downloadBaseUrl() + QStringLiteral("ggml-large-v3-turbo-q5_0.bin"));
    }

    // The model store downloads the catalogue's models, from the catalogue's address, each file
    // checked against its pinned size and digest.
    void theStoreDownloadsTheCataloguesModels()
    {
        const auto &catalogue = WhisperModelDefinition::builtInDefinitions();
        const auto &store = SpeechModelDownload::builtIns();
        // A failed QCOMPARE returns from the test, so the loop below can index both lists with the
        // same i.
        QCOMPARE(store.size(), catalogue.size());
        for (qsizetype i = 0; i < store.size(); ++i) {
            QCOMPARE(store.at(i).model, catalogue.at(i));
            QCOMPARE(store.at(i).downloadURL(), catalogue.at(i).downloadURL());
            QVERIFY(store.at(i).bytes > 0);
            // A SHA-256 digest is 32 bytes, which makes 64 hex digits.
            QCOMPARE(store.at(i).sha256Hex.size(), 64);
        }
    }

    void lookupIsExact_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact") << QStringLiteral("ggml-base.en") << true;
        QTest::newRow("other case") << QStringLiteral("GGML-base.en") << false;
        // The ".bin" belongs to the download address, not to the name that lookup compares.
        QTest::newRow("with extension") << QStringLiteral("ggml-base.en.bin") << false;
        QTest::newRow("leading blank") << QStringLiteral(" ggml-base.en") << false;
    }

    void lookupIsExact()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        QCOMPARE(WhisperModelDefinition::builtInDefinition(name).has_value(), found);
    }

    void importedLanguageModeFollowsStem()
    {
        QCOMPARE(LocalModelItem::imported(QStringLiteral("my-model.en"), {}, {}).languageMode, WhisperLanguageMode::English);
        QCOMPARE(LocalModelItem::imported(QStringLiteral("my-model"), {}, {}).languageMode, WhisperLanguageMode::Automatic);
        // Only the ".en" ending says English: a stem that merely ends in the letters does not.
        QCOMPARE(LocalModelItem::imported(QStringLiteral("whisper-german"), {}, {}).languageMode, WhisperLanguageMode::Automatic);
        QCOMPARE(LocalModelItem::imported(QStringLiteral("ggml-small-en"), {}, {}).languageMode, WhisperLanguageMode::Automatic);
        QVERIFY(!LocalModelItem::imported(QStringLiteral("x"), {}, {}).guidance.has_value());
    }

    void fileLocationMakesItemsDiffer()
    {
        const auto &d = WhisperModelDefinition::builtInDefinitions().at(1);
        const auto missing = LocalModelItem::fromDefinition(d, std::nullopt);
        const auto present = LocalModelItem::fromDefinition(d, QStringLiteral("/models/ggml-base.bin"));
        QVERIFY(!(missing == present));
        QVERIFY(present.isDownloaded());
        QVERIFY(!missing.isDownloaded());
        // The id comes from the definition's name, not from the path of the file.
        QCOMPARE(present.id(), d.name);
    }
};

QTEST_GUILESS_MAIN(tst_ModelCatalogue)
#include "tst_ModelCatalogue.moc"
