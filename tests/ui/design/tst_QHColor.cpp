/*
 * Checks token, speaker, folder and avatar colours against fixed hex values. A slot ending in
 * _data fills a table, and the slot of the same name runs once per row and fetches the columns by
 * name, so names and types must agree in both. Token and speaker rows resolve a colour for one
 * appearance and compare text, while avatar rows split one packed 64-bit value into two colours.
 */
#include "ui/design/tokens/QHColor.h"

#include <QTest>

using namespace qh;

namespace {

QString hexAlpha(const QColor &color)
{
    return color.name(QColor::HexRgb).toUpper() + QStringLiteral("@%1").arg(color.alphaF(), 0, 'f', 2);
}

// The fill sits in the low 32 bits and the ink in the high 32; the mask drops the ink before
// narrowing.
quint32 fill(quint64 pair)
{
    return quint32(pair & 0xFFFFFFFFu);
}
quint32 ink(quint64 pair)
{
    return quint32(pair >> 32);
}

} // namespace

class TestQHColor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tokenTableIsComplete()
    {
        QCOMPARE(QHColor::all().size(), std::size_t(112));
        // A set merges duplicates, so two tokens sharing a name would leave fewer than 112
        // entries.
        QSet<QString> names;
        for (const QHColorValue *token : QHColor::all()) {
            names.insert(QString::fromLatin1(token->name));
            // Both values must fit in 24 bits of RGB; the alpha seen in the resolved colours is
            // not packed into them.
            QVERIFY(token->light <= 0xFFFFFFu && token->dark <= 0xFFFFFFu);
        }
        QCOMPARE(names.size(), 112);
        QCOMPARE(QHColor::border.colorName(), QStringLiteral("QH.border"));
        // Lookup takes the bare name, without the "QH." that colorName() adds. Comparing addresses
        // requires find() to return the token object itself rather than a copy, and null for an
        // unknown name.
        QCOMPARE(QHColor::find(u"noteCheck"), &QHColor::noteCheck);
        QCOMPARE(QHColor::find(u"nothing"), nullptr);
    }

    void resolvesPerAppearance_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QHAppearance>("appearance");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rowCursor dark") << "rowCursor" << QHAppearance::dark << "#E9E8E1@0.05";
        QTest::newRow("rowCursor light") << "rowCursor" << QHAppearance::light << "#F5F4F0@1.00";
        QTest::newRow("border light hc") << "border" << QHAppearance::lightHighContrast << "#736E62@1.00";
        QTest::newRow("border dark hc") << "border" << QHAppearance::darkHighContrast << "#71716E@1.00";
        // Without a high-contrast value of its own, a token resolves to the plain value of the
        // same light or dark side.
        QTest::newRow("background light hc: no hc value") << "background" << QHAppearance::lightHighContrast << "#FCFCFB@1.00";
        QTest::newRow("background dark") << "background" << QHAppearance::dark << "#1A1A1A@1.00";
        QTest::newRow("scrim dark hc keeps dark alpha") << "scrim" << QHAppearance::darkHighContrast << "#000000@0.55";
        QTest::newRow("scrim light") << "scrim" << QHAppearance::light << "#1A1A1A@0.30";
        QTest::newRow("foregroundTertiary dark hc") << "foregroundTertiary" << QHAppearance::darkHighContrast << "#C8C8C2@1.00";
        QTest::newRow("rowSelected light") << "rowSelected" << QHAppearance::light << "#F4E1FF@0.60";
        QTest::newRow("accentWash dark") << "accentWash" << QHAppearance::dark << "#502B66@0.40";
        QTest::newRow("editorCaret dark") << "editorCaret" << QHAppearance::dark << "#FFA946@1.00";
    }
    void resolvesPerAppearance()
    {
        QFETCH(QString, token);
        QFETCH(QHAppearance, appearance);
        QFETCH(QString, expected);
        const QHColorValue *value = QHColor::find(token);
        // Ends the row here if the name is unknown, before the pointer is dereferenced.
        QVERIFY(value);
        QCOMPARE(hexAlpha(value->resolve(appearance)), expected);
    }

    void speakerColors_data()
    {
        QTest::addColumn<int>("ordinal");
        QTest::addColumn<QHAppearance>("appearance");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0 light") << 0 << QHAppearance::light << "#8E612F";
        // Ordinals wrap around a palette of 12, negatives included: 12 and -12 land on 0, 25 on 1,
        // and -1 on the last entry, 11.
        QTest::newRow("12 light") << 12 << QHAppearance::light << "#8E612F";
        QTest::newRow("-1 light") << -1 << QHAppearance::light << "#B54800";
        QTest::newRow("-1 dark") << -1 << QHAppearance::dark << "#E0864A";
        QTest::newRow("-12 light") << -12 << QHAppearance::light << "#8E612F";
        QTest::newRow("25 light") << 25 << QHAppearance::light << "#317757";
        // -2147483648 is 12 * -178956971 + 4, so it must match ordinal 4. Its absolute value does
        // not fit in an int, so wrapping by negating first would overflow.
        QTest::newRow("INT_MIN light") << std::numeric_limits<int>::min() << QHAppearance::light
                                       << speakerColor(4).resolve(QHAppearance::light).name().toUpper();
        // #C0392B 35 % toward black: each channel * 0.65.
        QTest::newRow("3 light hc") << 3 << QHAppearance::lightHighContrast << "#7D251C";
        // #D9867E 35 % toward white: c + (255 - c) * 0.35.
        QTest::newRow("3 dark hc") << 3 << QHAppearance::darkHighContrast << "#E6B0AB";
    }
    void speakerColors()
    {
        QFETCH(int, ordinal);
        QFETCH(QHAppearance, appearance);
        QFETCH(QString, expected);
        const QColor color = speakerColor(ordinal).resolve(appearance);
        QCOMPARE(color.name().toUpper(), expected);
        // The blended high-contrast colours must stay opaque too. The float literal matches the
        // type alphaF() returns in Qt 6.
        QCOMPARE(color.alphaF(), 1.0f);
    }

    void folderColors()
    {
        QCOMPARE(folderColor(FolderColor::Ink), QHDynamicColor(QHColor::foreground));
        // No chosen colour behaves as Ink, which follows the foreground token and therefore
        // changes between light and dark instead of staying one fixed RGB.
        QCOMPARE(folderColor(std::nullopt), QHDynamicColor(QHColor::foreground));
        QCOMPARE(folderColor(std::nullopt).resolve(QHAppearance::light).name().toUpper(), QStringLiteral("#1A1A1A"));
        QCOMPARE(folderColor(std::nullopt).resolve(QHAppearance::dark).name().toUpper(), QStringLiteral("#E9E8E1"));
        QCOMPARE(folderColor(FolderColor::Blue).resolve(QHAppearance::light).name().toUpper(), QStringLiteral("#2F6FD0"));
        QCOMPARE(folderColor(FolderColor::Blue).resolve(QHAppearance::dark).name().toUpper(), QStringLiteral("#6FA8FF"));
    }

    void avatarColors_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<quint32>("fill");
        QTest::addColumn<quint32>("ink");
        QTest::newRow("no name") << std::optional<QString>() << 0xEEEBE3u << 0x5B5B59u;
        QTest::newRow("empty name is not hashed") << std::optional<QString>(QString()) << 0xEEEBE3u << 0x5B5B59u;
        QTest::newRow("A: hash 65, index 1") << std::optional<QString>(QStringLiteral("A")) << 0xF7EBFFu << 0x7232A6u;
        // Each UTF-16 unit is added after multiplying by 31: 65, then 65 * 31 + 110 = 2125, then
        // 2125 * 31 + 97 = 65972, whose low two bits are 0.
        QTest::newRow("Ana: index 0") << std::optional<QString>(QStringLiteral("Ana")) << 0xE2E2ACu << 0x034F46u;
        // The hash of Jonathan is negative: its absolute value gives index 3, the negative
        // hash's own low bits would give 1.
        QTest::newRow("Jonathan: negative hash") << std::optional<QString>(QStringLiteral("Jonathan")) << 0xFFD7F7u << 0x034F46u;
        // One character outside the Basic Multilingual Plane counts as its two surrogates.
        QTest::newRow("surrogate pair") << std::optional<QString>(QString::fromUcs4(U"\U0001F600")) << 0xFFD7F7u << 0x034F46u;
    }
    void avatarColors()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(quint32, fill);
        QFETCH(quint32, ink);
        const quint64 value = avatarColorValue(name);
        // The fetched variables hide the helpers of the same name, so the :: is needed to reach
        // the functions.
        QCOMPARE(::fill(value), fill);
        QCOMPARE(::ink(value), ink);
    }

    void avatarHashWrapsLikeThe32BitSignedHash()
    {
        // Reference in 64-bit arithmetic, truncated to 32 bits: no signed overflow anywhere.
        const QString name = QStringLiteral("A fairly long name to overflow the hash many times over");
        qint64 h = 0;
        for (const QChar unit : name)
            h = qint64(qint32(quint32(h) * 31u + unit.unicode()));
        // Negating in 64 bits also works for the lowest 32-bit value, which has no positive
        // counterpart in 32 bits. The mask then keeps an index from 0 to 3.
        const qint64 magnitude = h < 0 ? -h : h;
        QCOMPARE(avatarPaletteIndex(name), int(magnitude & 3));
    }
};

// Runs without an application object, which is enough because these tests handle colour values and
// create no widgets.
QTEST_APPLESS_MAIN(TestQHColor)
#include "tst_QHColor.moc"
