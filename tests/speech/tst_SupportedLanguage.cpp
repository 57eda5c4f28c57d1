/*
 * Checks the table of supported languages, their display names, and the mapping from system locale
 * identifiers to language codes. It also covers the texts shown to the user for each kind of
 * error. The tests are independent of each other and compare plain values, so no order of calls
 * matters.
 */
#include "speech/SupportedLanguage.h"

#include <QTest>

using namespace qh;

class tst_SupportedLanguage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void table()
    {
        // The table is expected in a fixed order, with Arabic first and Vietnamese last. Adding a
        // language changes the count, and may change the ends as well.
        const auto &all = SupportedLanguage::all();
        QCOMPARE(all.size(), 34);
        QCOMPARE(all.first().code, QStringLiteral("ar"));
        QCOMPARE(all.last().nativeName, QStringLiteral(u"Tiếng Việt"));
        // A copy that differs only in its native name must not compare equal, so equality has to
        // cover that field and not just the code.
        SupportedLanguage changed = all.at(7);
        changed.nativeName = QStringLiteral("Anglais");
        QVERIFY(!(changed == all.at(7)));
    }

    void localizedName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english in english") << "en" << "en_US" << "English";
        // French writes language names in lower case; the first letter is raised.
        QTest::newRow("german in french") << "de" << "fr_FR" << "Allemand";
    }

    void localizedName()
    {
        QFETCH(QString, code);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // The second field is the fallback name. For a known code it must not appear, and the word
        // "unused" would show up in the comparison if it did.
        const SupportedLanguage language{code, QStringLiteral("unused"), {}};
        QCOMPARE(language.localizedName(locale), expected);
    }

    void unknownCodeFallsBackToEnglishName()
    {
        // No language has the code "qq", so the locale data offers no name and the entry's own
        // English name is returned.
        const SupportedLanguage language{QStringLiteral("qq"), QStringLiteral("Made Up"), QStringLiteral("Made Up")};
        QCOMPARE(language.localizedName(QStringLiteral("en_US")), QStringLiteral("Made Up"));
    }

    void supportedCodes_data()
    {
        QTest::addColumn<QStringList>("identifiers");
        QTest::addColumn<QByteArray>("encoded");
        // Identifiers are reduced to their language, unsupported ones are dropped, and the codes
        // come out sorted instead of in the order given. The result is a compact JSON array.
        QTest::newRow("us, de, unsupported") << QStringList{"en-US", "de-DE", "xh-ZA"} << QByteArray(R"(["de","en"])");
        // Both separators are accepted, and two regions of one language give a single code.
        QTest::newRow("two portuguese") << QStringList{"pt-BR", "pt_PT"} << QByteArray(R"(["pt"])");
        QTest::newRow("script and region") << QStringList{"zh-Hans-CN", "en_GB"} << QByteArray(R"(["en","zh"])");
        // The table lists Norwegian under "no", so the identifier for Bokmål has to be mapped;
        // cutting off the region alone would leave "nb".
        QTest::newRow("bokmal is norwegian") << QStringList{"nb-NO"} << QByteArray(R"(["no"])");
        // With nothing supported the result is an empty array, not an error.
        QTest::newRow("none supported") << QStringList{"xh"} << QByteArray("[]");
        // What the system lists under LANG=C or POSIX: the toolkit's simplified US English.
        QTest::newRow("c locale") << QStringList{"C"} << QByteArray(R"(["en"])");
        QTest::newRow("posix locale") << QStringList{"POSIX"} << QByteArray(R"(["en"])");
    }

    void supportedCodes()
    {
        QFETCH(QStringList, identifiers);
        QFETCH(QByteArray, encoded);
        QCOMPARE(SupportedLanguage::encodedCodes(SupportedLanguage::supportedCodes(identifiers)).value(), encoded);
    }

    // The first three kinds show the error's own text as the message under a fixed title and
    // status. The last replaces it with a general sentence, so technical details of an
    // unclassified error do not reach the user.
    void userFacingError_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        QTest::newRow("recorder") << int(ErrorKind::Recorder) << "Recording Error" << "own text" << "Recording failed.";
        QTest::newRow("model") << int(ErrorKind::ModelStore) << "Model Error" << "own text" << "A model error occurred.";
        QTest::newRow("enhancement") << int(ErrorKind::Enhancement) << "Enhancement Error" << "own text" << "Enhancement failed.";
        QTest::newRow("other never shows its text")
            << int(ErrorKind::Other) << "Error" << "Something went wrong. Please try again." << "An error occurred.";
    }

    void userFacingError()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, status);
        // The kind travels through the table as an int and is cast back here. The same error goes
        // in for every row, so the differences in the result come from the kind alone.
        const auto texts = UserFacingError::from(ErrorKind(kind), Error{QStringLiteral("x"), QStringLiteral("own text"), {}});
        QCOMPARE(texts, (UserFacingError{title, message, status}));
    }
};

QTEST_GUILESS_MAIN(tst_SupportedLanguage)
#include "tst_SupportedLanguage.moc"
