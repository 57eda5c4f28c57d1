/*
 * Checks that a font spec ends up as the bundled face of its family, weight and slant, and what is
 * drawn instead when font files are missing. Tests of the normal case register the bundled fonts
 * and read the face back through QRawFont, which shows the font really used. Tests of missing
 * files give a registry of their own a temporary folder, so the shared registry is left alone. A
 * message handler collects the font log lines, and the list is emptied before each test. The heap
 * test comes first because it needs faces that nothing has drawn with yet.
 */
#include "ui/design/tokens/QHFont.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib> // defines __GLIBC__ where glibc is the C library
#include <set>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace qh;

namespace {

QStringList s_fontMessages;
// Set once in initTestCase(), before a test can log; captureFontMessages() calls it without a null
// check.
QtMessageHandler s_previousHandler = nullptr;

void captureFontMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category is a C string, so it is wrapped to compare the text and not the address. A
    // match is kept here and does not reach the log; the rest passes on to the earlier handler.
    if (context.category && QByteArray(context.category) == "quillhaven.ui.design.fonts") {
        s_fontMessages.append(message);
        return;
    }
    s_previousHandler(type, context, message);
}

// A folder with copies of the bundled font files, less those named in `leaveOut`.
void copyBundledFonts(const QString &target, const QStringList &leaveOut)
{
    for (const QHFontFamily family : {QHFontFamily::figtree, QHFontFamily::garamond, QHFontFamily::rounded}) {
        for (const bool italic : {false, true}) {
            const QString name = QHFontRegistry::fileName(family, italic);
            // The name is empty for a face that has no file, as with the italic of the rounded
            // family: six combinations give five files.
            if (name.isEmpty() || leaveOut.contains(name))
                continue;
            // QFile::copy() does not overwrite, so the target must not hold these files yet.
            // QVERIFY returns without a value, which is why this helper is void.
            QVERIFY(QFile::copy(QHFontRegistry::bundledFontDirectory() + QLatin1Char('/') + name + QStringLiteral(".ttc"),
                                target + QLatin1Char('/') + name + QStringLiteral(".ttc")));
        }
    }
}

QHFontSpec spec(QHFontFamily family, double weight, bool italic = false, QStringList features = {})
{
    QHFontSpec value;
    value.family = family;
    // The system font test reads this size back as 15 pixels.
    value.size = 15;
    value.weight = weight;
    value.italic = italic;
    value.features = std::move(features);
    return value;
}

} // namespace

class TestQHFont : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        s_previousHandler = qInstallMessageHandler(captureFontMessages);
    }
    void init()
    {
        // Runs before each data row too, so a row sees only the messages it caused itself.
        s_fontMessages.clear();
    }

    // The faces of one bundled collection share its bytes: loading six faces the process has not
    // drawn with yet adds less to the heap than one copy of the collection (each face used to
    // read the whole collection into memory again).
    void facesOfACollectionShareItsBytes()
    {
#if defined(__GLIBC__)
        QHFontRegistry::registerBundledFonts();
        QHFontRegistry &registry = QHFontRegistry::shared();
        QCOMPARE(registry.state(), QHFontRegistry::State::registered);
        const qint64 collection = QFile(QHFontRegistry::bundledFontDirectory() + QStringLiteral("/EBGaramond-Italic-VariableFont_wght.ttc")).size();
        // The size of a file that cannot be found is 0, which would make the limit below
        // meaningless.
        QVERIFY(collection > 0);
        std::set<int> faces;
        // The set drops repeats: 300 is clamped to 400 and adds nothing beside 400 itself. The
        // loop ends at six faces or at weight 900.
        for (double weight = 100; weight <= 900 && faces.size() < 6; weight += 25)
            faces.insert(QHFontSpec::faceWeight(QHFontFamily::garamond, weight));
        // With a copy for each face, three faces would add three times the collection's size, well
        // past the limit of one.
        QVERIFY(faces.size() >= 3);
        // Blocks in the heap and blocks of their own mapping (a collection's copy is one).
        const auto allocated = [] {
            const struct mallinfo2 info = mallinfo2();
            // A large block gets its own mapping and is missing from uordblks, so hblkhd has to be
            // added. The signed type keeps the later difference right even if memory was released
            // in between.
            return qint64(info.uordblks + info.hblkhd);
        };
        // Taken after registration, so that only the loading of faces is counted.
        const qint64 before = allocated();
        for (const int weight : faces) {
            const QRawFont raw = QRawFont::fromFont(spec(QHFontFamily::garamond, weight, true).makeFont(registry));
            // Shows that the wanted face was loaded; a substitute would make the byte count say
            // nothing.
            QCOMPARE(raw.weight(), weight);
        }
        const qint64 grown = allocated() - before;
        QVERIFY2(grown < collection, qPrintable(QStringLiteral("%1 faces added %2 bytes; the collection has %3").arg(faces.size()).arg(grown).arg(collection)));
#else
        QSKIP("counts the C library's heap");
#endif
    }

    void everyTextStyleResolvesToABundledFaceOfItsWeight()
    {
        QHFontRegistry::registerBundledFonts();
        QCOMPARE(QHFontRegistry::shared().state(), QHFontRegistry::State::registered);
        QVERIFY(s_fontMessages.isEmpty());
        // Adding or removing a text style means changing this count.
        QCOMPARE(QHTextStyle::allTokens().size(), std::size_t(69));
        for (const QHTextStyle::Token &token : QHTextStyle::allTokens()) {
            const QHFontSpec &fontSpec = token.style->spec;
            const bool tabular = fontSpec.features.contains(QStringLiteral("tnum"));
            const QFont font = fontSpec.font();
            const QRawFont raw = QRawFont::fromFont(font);
            QVERIFY2(raw.isValid(), token.name);
            // The face itself, not a substitute: its own family name and weight class.
            QCOMPARE(raw.familyName(), QHFontSpec::faceFamily(fontSpec.family, int(fontSpec.weight), false, tabular));
            // Each style's weight must therefore be one that has a face: a Figtree style at 374
            // would draw with the 350 face and fail here.
            QCOMPARE(raw.weight(), int(fontSpec.weight));
            QCOMPARE(raw.style(), QFont::StyleNormal);
            QCOMPARE(QFontInfo(font).pixelSize(), int(fontSpec.size));
        }
    }

    // A weight halfway between two faces goes to the heavier one: 375 lies between 350 and 400 and
    // gives 400, while 374 gives 350. Weights beyond the ends take the lightest or heaviest face.
    // The family travels as an int and is cast back in the test.
    void weightsBetweenFacesTakeTheNearestFace_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<double>("weight");
        QTest::addColumn<int>("face");
        QTest::newRow("figtree 350") << int(QHFontFamily::figtree) << 350.0 << 350;
        QTest::newRow("figtree 374") << int(QHFontFamily::figtree) << 374.0 << 350;
        QTest::newRow("figtree 375") << int(QHFontFamily::figtree) << 375.0 << 400;
        QTest::newRow("figtree 200 clamps") << int(QHFontFamily::figtree) << 200.0 << 300;
        QTest::newRow("figtree 1000 clamps") << int(QHFontFamily::figtree) << 1000.0 << 900;
        QTest::newRow("garamond 550") << int(QHFontFamily::garamond) << 550.0 << 600;
        QTest::newRow("garamond 300 clamps") << int(QHFontFamily::garamond) << 300.0 << 400;
        QTest::newRow("rounded 650") << int(QHFontFamily::rounded) << 650.0 << 700;
        QTest::newRow("rounded 300 clamps") << int(QHFontFamily::rounded) << 300.0 << 400;
    }
    void weightsBetweenFacesTakeTheNearestFace()
    {
        QFETCH(int, family);
        QFETCH(double, weight);
        QFETCH(int, face);
        QCOMPARE(QHFontSpec::faceWeight(QHFontFamily(family), weight), face);
    }

    // The rounded typeface is bundled, upright only: an italic of it draws upright.
    void roundedFacesAreBundled()
    {
        // font() is given no registry, unlike makeFont(), so tests that use it register the
        // bundled fonts first.
        QHFontRegistry::registerBundledFonts();
        for (const bool italic : {false, true}) {
            const QRawFont raw = QRawFont::fromFont(spec(QHFontFamily::rounded, 700, italic).font());
            QCOMPARE(raw.familyName(), QStringLiteral("QH Nunito 700"));
            QCOMPARE(raw.weight(), 700);
            QCOMPARE(raw.style(), QFont::StyleNormal);
        }
        QCOMPARE(QRawFont::fromFont(spec(QHFontFamily::rounded, 600).font()).familyName(), QStringLiteral("QH Nunito 600"));
    }

    void italicAndTabularFacesAreTheirOwn()
    {
        QHFontRegistry::registerBundledFonts();
        const QRawFont italic = QRawFont::fromFont(spec(QHFontFamily::garamond, 500, true).font());
        QCOMPARE(italic.familyName(), QStringLiteral("QH EB Garamond 500 Italic"));
        QCOMPARE(italic.style(), QFont::StyleItalic);

        // Tabular figures: every digit of the "tnum" face advances alike; Figtree's own "1" is narrower.
        const QFontMetricsF tabular(spec(QHFontFamily::figtree, 400, false, {QStringLiteral("tnum")}).font());
        const QFontMetricsF proportional(spec(QHFontFamily::figtree, 400).font());
        QCOMPARE(tabular.horizontalAdvance(QStringLiteral("1")), tabular.horizontalAdvance(QStringLiteral("0")));
        // Without this, the equal widths above could come from a font whose digits are all alike
        // anyway.
        QVERIFY(proportional.horizontalAdvance(QStringLiteral("1")) < proportional.horizontalAdvance(QStringLiteral("0")));
    }

    void missingItalicFileDrawsItalicsUpright()
    {
        // The copies stay for the whole run: Qt reads registered files again for new sizes.
        QVERIFY(m_copies.isValid());
        copyBundledFonts(m_copies.path(), {QStringLiteral("Figtree-Italic-VariableFont_wght")});
        QHFontRegistry registry;
        registry.registerFonts(m_copies.path());
        // One missing file is enough for the failed state, yet the four files that were found stay
        // in use, as the checks below show.
        QCOMPARE(registry.state(), QHFontRegistry::State::failed);
        QCOMPARE(s_fontMessages,
                 QStringList{QStringLiteral("Fonts not registered, using the system font: Figtree-Italic-VariableFont_wght")});

        const QFont font = spec(QHFontFamily::figtree, 550, true).makeFont(registry);
        const QRawFont raw = QRawFont::fromFont(font);
        QCOMPARE(raw.familyName(), QStringLiteral("QH Figtree 550"));
        QCOMPARE(raw.weight(), 550);
        QCOMPARE(raw.style(), QFont::StyleNormal);
        QCOMPARE(font.style(), QFont::StyleNormal); // no slanted stand-in either
        // Garamond's italic still has its own file.
        QCOMPARE(QRawFont::fromFont(spec(QHFontFamily::garamond, 400, true).makeFont(registry)).style(), QFont::StyleItalic);

        // Registration runs once: a second call neither retries nor logs again.
        registry.registerFonts(QHFontRegistry::bundledFontDirectory());
        QCOMPARE(registry.state(), QHFontRegistry::State::failed);
        QCOMPARE(s_fontMessages.size(), 1);
    }

    // The rows stand in pairs on either side of a limit: 474 is still Normal and 475 is Medium,
    // 575 starts DemiBold and 650 starts Bold.
    void withoutAnyFileTheSystemFontStandsIn_data()
    {
        QTest::addColumn<double>("weight");
        QTest::addColumn<int>("systemWeight");
        QTest::newRow("474") << 474.0 << int(QFont::Normal);
        QTest::newRow("475") << 475.0 << int(QFont::Medium);
        QTest::newRow("574") << 574.0 << int(QFont::Medium);
        QTest::newRow("575") << 575.0 << int(QFont::DemiBold);
        QTest::newRow("649") << 649.0 << int(QFont::DemiBold);
        QTest::newRow("650") << 650.0 << int(QFont::Bold);
    }
    void withoutAnyFileTheSystemFontStandsIn()
    {
        QFETCH(double, weight);
        QFETCH(int, systemWeight);
        QTemporaryDir empty;
        // A new registry for each row, since one registers only once and would log nothing the
        // second time.
        QHFontRegistry registry;
        registry.registerFonts(empty.path());
        QCOMPARE(s_fontMessages,
                 QStringList{QStringLiteral("Fonts not registered, using the system font: Figtree-VariableFont_wght, "
                                            "Figtree-Italic-VariableFont_wght, EBGaramond-VariableFont_wght, "
                                            "EBGaramond-Italic-VariableFont_wght, Nunito-VariableFont_wght")});
        const QFont font = spec(QHFontFamily::figtree, weight).makeFont(registry);
        QCOMPARE(int(font.weight()), systemWeight);
        QVERIFY(!font.family().startsWith(QStringLiteral("QH ")));
        QCOMPARE(font.pixelSize(), 15);
        // Here the italic is kept, unlike when only the italic file is missing: there the upright
        // bundled face takes its place.
        QVERIFY(spec(QHFontFamily::figtree, weight, true).makeFont(registry).italic());
        QCOMPARE(spec(QHFontFamily::garamond, weight).makeFont(registry).styleHint(), QFont::Serif);
    }

    void specsAreValues()
    {
        QCOMPARE(QHFontSpec::numericWeight(QFont::Normal), 400.0);
        // The results for Thin and ExtraLight are not the enum's own numbers, so a cast could not
        // replace numericWeight().
        QCOMPARE(QHFontSpec::numericWeight(QFont::Thin), 200.0);
        QCOMPARE(QHFontSpec::numericWeight(QFont::ExtraLight), 250.0);
        QCOMPARE(QHFontSpec::numericWeight(QFont::Black), 900.0);
        QHFontSpec zero = spec(QHFontFamily::figtree, 0);
        QHFontSpec negativeZero = spec(QHFontFamily::figtree, -0.0);
        QCOMPARE(zero, negativeZero);
        // 0.0 and -0.0 compare equal but differ in their bits. Equal specs must hash alike, or a
        // spec used as a QHash key might not be found.
        QCOMPARE(qHash(zero), qHash(negativeZero));
        const QHFontSpec ab = spec(QHFontFamily::figtree, 400, false, {QStringLiteral("tnum"), QStringLiteral("ss01")});
        const QHFontSpec ba = spec(QHFontFamily::figtree, 400, false, {QStringLiteral("ss01"), QStringLiteral("tnum")});
        // The order of the features counts: the same two tags swapped make a different spec.
        QVERIFY(ab != ba);
    }

    void scratchpadRunFonts()
    {
        QHFontRegistry::registerBundledFonts();
        QCOMPARE(QRawFont::fromFont(QHFontSpec::scratchpadInlineFont(0, false)).familyName(), QStringLiteral("QH Figtree 550"));
        // The first argument is a set of bits; 4 and 8 together leave the face as it is for 0.
        QCOMPARE(QRawFont::fromFont(QHFontSpec::scratchpadInlineFont(4 | 8, false)).familyName(), QStringLiteral("QH Figtree 550"));
        QCOMPARE(QRawFont::fromFont(QHFontSpec::scratchpadInlineFont(1, false)).familyName(), QStringLiteral("QH Figtree 700"));
        QCOMPARE(QRawFont::fromFont(QHFontSpec::scratchpadInlineFont(2, true)).familyName(),
                 QStringLiteral("QH Figtree 700 Italic"));
        const QFont code = QHFontSpec::scratchpadInlineFont(16 | 1, true);
        // QFontInfo describes the font that was matched, not the one asked for. Bit 1 alone gave
        // Figtree 700, so 16 decides the family here.
        QVERIFY(QFontInfo(code).fixedPitch());
        QCOMPARE(code.pixelSize(), 13);
    }

private:
    // The folder is deleted with the test object, after the last test has run.
    QTemporaryDir m_copies;
};

// Creates the application object that fonts need, then runs the slots in the order they are
// declared.
QTEST_MAIN(TestQHFont)
#include "tst_QHFont.moc"
