#include "insertion/context/ContinuityRules.h"

#include <QTest>

using namespace qh;

Q_DECLARE_METATYPE(qh::DestinationKind)

class tst_ContinuityRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void apply_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<DestinationKind>("kind");
        QTest::addColumn<int>("traits");
        QTest::addColumn<bool>("hasSeam");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("protectedWord");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("codes");
        const auto doc = DestinationKind::Document;
        const int ml = FieldTraits::MultiLine;
        const int search = FieldTraits::SingleLine | FieldTraits::Search;
        QTest::newRow("continues-after") << "Hello there." << doc << ml << true << "Hi " << "and left" << "en" << "" << "Hello there " << "R6,R5";
        QTest::newRow("lowercase-first") << "The results are in." << DestinationKind::Email << ml << true << "Yesterday" << "" << "en" << "" << " the results are in. " << "R7,R4,R13";
        QTest::newRow("colon-ends") << "The end." << doc << ml << true << "Note:" << "" << "en" << "" << " The end. " << "R4,R13";
        QTest::newRow("keeps-I") << "I think so." << doc << ml << true << "and " << "" << "en" << "" << "I think so. " << "R13";
        QTest::newRow("spanish-y") << "Y luego." << doc << ml << true << "pan " << "" << "es" << "" << "y luego. " << "R7,R13";
        QTest::newRow("protected") << "So what." << doc << ml << true << "ok " << "" << "en" << "SO" << "So what. " << "R13";
        QTest::newRow("region-code") << "So what." << doc << ml << true << "ok " << "" << "en-US" << "" << "So what. " << "R13";
        QTest::newRow("search-period") << "weather tomorrow." << doc << search << false << "" << "" << "en" << "" << "weather tomorrow" << "R3";
        QTest::newRow("initialism") << "Washington D.C." << doc << search << false << "" << "" << "en" << "" << "Washington D.C." << "";
        QTest::newRow("ellipsis") << "wait..." << doc << search << false << "" << "" << "en" << "" << "wait..." << "";
        QTest::newRow("one-line") << "One.\n\nTwo." << doc << int(FieldTraits::SingleLine) << false << "" << "" << "en" << "" << "One. Two. " << "R1,R13";
        QTest::newRow("terminal-quotes") << QStringLiteral("echo “hi”.") << DestinationKind::Terminal << ml << false << "" << "" << "en" << "" << "echo \"hi\". " << "R2q,R13";
        QTest::newRow("code-editor-no-r13") << "Done." << DestinationKind::CodeEditor << ml << false << "" << "" << "en" << "" << "Done." << "";
        QTest::newRow("after-paren") << "Done." << doc << ml << true << "(" << "" << "en" << "" << "Done. " << "R13";
        QTest::newRow("closing-quote") << "Done." << doc << ml << true << "a\"" << "" << "en" << "" << " Done. " << "R4,R13";
        QTest::newRow("opening-quote") << "Done." << doc << ml << true << "a \"" << "" << "en" << "" << "Done. " << "R13";
        QTest::newRow("japanese") << QStringLiteral("はい。") << doc << ml << true << QStringLiteral("日本") << "" << "" << "" << QStringLiteral("はい。") << "";
        QTest::newRow("double-question") << "Truly?" << doc << ml << true << "x " << "? yes" << "en" << "" << "Truly" << "R10";
        QTest::newRow("whitespace") << "  \n " << doc << ml << true << "" << "" << "en" << "" << "" << "";
        QTest::newRow("lone-period-search") << "." << doc << search << false << "" << "" << "en" << "" << "" << "R3";
    }
    void apply()
    {
        QFETCH(QString, text);
        QFETCH(DestinationKind, kind);
        QFETCH(int, traits);
        QFETCH(bool, hasSeam);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, language);
        QFETCH(QString, protectedWord);
        QFETCH(QString, expected);
        QFETCH(QString, codes);
        ContinuityHints hints;
        if (!language.isEmpty())
            hints.languageCode = language;
        if (!protectedWord.isEmpty())
            hints.protectedWords = {protectedWord};
        const std::optional<Seam> seam = hasSeam ? std::optional(Seam{before, after, false}) : std::nullopt;
        const auto out = ContinuityRules::apply(text, kind, FieldTraits{traits}, seam, hints);
        QCOMPARE(out.text, expected);
        QCOMPARE(out.codes.join(u','), codes);
    }
    void aiUsedNearbyTextSkipsLowercasing()
    {
        ContinuityHints hints;
        hints.languageCode = QStringLiteral("en");
        hints.aiUsedNearbyText = true;
        const auto out = ContinuityRules::apply(QStringLiteral("The results."), DestinationKind::Email,
                                                FieldTraits{FieldTraits::MultiLine}, Seam{QStringLiteral("Yesterday"), {}, false}, hints);
        QVERIFY(!out.codes.contains(QStringLiteral("R7")));
        QVERIFY(ContinuityRules::continuesSentence(QStringLiteral("see etc"), DestinationKind::Document));
    }
};

QTEST_GUILESS_MAIN(tst_ContinuityRules)
#include "tst_ContinuityRules.moc"
