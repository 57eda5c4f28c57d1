#include "ui/meetings/kit/MeetingTypeLabel.h"

#include <QTest>

using namespace qh;

// Table cells are held by meta type, so addColumn and QFETCH need one for the optional. The macro
// has to stand at global scope.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// German notes are carried; no other language is.
std::optional<QString> germanOnly(const QString &code, const char *text, QStringList *asked)
{
    // Noted before the language check, so a refused code such as "fr" counts as asked too.
    asked->append(code);
    if (code != QLatin1String("de"))
        return std::nullopt;
    if (QLatin1String(text) == QLatin1String("Customer Call"))
        return QStringLiteral("Kundengespräch");
    // The prefix shows that a label went through the lookup: "Review" comes back as "de:Review",
    // while the fallback stays "Review".
    return QStringLiteral("de:") + QLatin1String(text);
}
// Cells must have the exact type of their column; a bare std::nullopt would not match.
const std::optional<QString> none;
} // namespace

class tst_MeetingTypeLabel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void labels_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<std::optional<QString>>("label");
        QTest::newRow("standup") << std::optional<QString>("standup") << none << std::optional<QString>("Standup");
        QTest::newRow("one on one") << std::optional<QString>("oneOnOne") << none << std::optional<QString>("One-on-One");
        QTest::newRow("customer call") << std::optional<QString>("customer") << none << std::optional<QString>("Customer Call");
        // Keys match by exact case, and an unmatched key gives no label rather than the key
        // itself.
        QTest::newRow("capital letter") << std::optional<QString>("Standup") << none << none;
        QTest::newRow("underscores") << std::optional<QString>("one_on_one") << none << none;
        QTest::newRow("unknown") << std::optional<QString>("retro") << none << none;
        QTest::newRow("no key, language given") << none << std::optional<QString>("de") << none;
        QTest::newRow("Swiss German notes") << std::optional<QString>("customer") << std::optional<QString>("de-CH")
                                            << std::optional<QString>("Kundengespräch");
        // The lookup compares with "de" exactly, so this row passes only if the code is lowered
        // before the call.
        QTest::newRow("upper-case code") << std::optional<QString>("review") << std::optional<QString>("DE")
                                         << std::optional<QString>("de:Review");
        QTest::newRow("language without translations") << std::optional<QString>("review") << std::optional<QString>("fr")
                                                       << std::optional<QString>("Review");
        QTest::newRow("path-like code falls back") << std::optional<QString>("review") << std::optional<QString>("../de")
                                                   << std::optional<QString>("Review");
    }
    void labels()
    {
        QFETCH(std::optional<QString>, key);
        QFETCH(std::optional<QString>, language);
        QFETCH(std::optional<QString>, label);
        QStringList asked;
        const auto lookup = [&asked](const QString &code, const char *text) { return germanOnly(code, text, &asked); };
        QCOMPARE(meetingTypeLabel(key, language, lookup), label);
    }

    void codes_data()
    {
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::newRow("absent") << none << none;
        QTest::newRow("region") << std::optional<QString>("pt-BR") << std::optional<QString>("pt");
        QTest::newRow("three letters") << std::optional<QString>("fil") << std::optional<QString>("fil");
        // The empty part before the dash is skipped, not taken as the code.
        QTest::newRow("leading dash") << std::optional<QString>("-de") << std::optional<QString>("de");
        QTest::newRow("underscore region") << std::optional<QString>("en_US") << none;
        QTest::newRow("too long") << std::optional<QString>("dutch") << none;
        QTest::newRow("one letter") << std::optional<QString>("d") << none;
        // Two characters is an accepted length, so this row fails on the characters alone.
        QTest::newRow("parent folder") << std::optional<QString>("..") << none;
        QTest::newRow("slash") << std::optional<QString>("de/x") << none;
        QTest::newRow("not ASCII") << std::optional<QString>("d\u00E9") << none;
        QTest::newRow("empty") << std::optional<QString>("") << none;
    }
    void codes()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(std::optional<QString>, code);
        QCOMPARE(notesLanguageCode(language), code);
    }

    // The English label alone would prove little, as a lookup without a translation gives the
    // same; the empty list shows it was not asked.
    void rejectedCodeNeverReachesTheLookup()
    {
        QStringList asked;
        const auto lookup = [&asked](const QString &code, const char *text) { return germanOnly(code, text, &asked); };
        QCOMPARE(meetingTypeLabel(QStringLiteral("standup"), QStringLiteral("../../etc/de"), lookup), QStringLiteral("Standup"));
        QVERIFY(asked.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_MeetingTypeLabel)
#include "tst_MeetingTypeLabel.moc"
