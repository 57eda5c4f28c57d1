// The text around the caret of a long document, read from a GTK field (GTK counts characters,
// the insertion code UTF-16 units): the reads fetch only windows around the selection, however
// long the document, and give the offsets and texts a read of the whole text gives, astral
// characters before and after the caret included.
#include "insertion/context/InsertionContext.h"
#include "platform/atspi/AtspiAXClient.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>

using namespace qh;

namespace {

// Characters the client asked the application for, counted where libatspi is called: this
// executable's definition comes before the library's.
std::atomic<qint64> g_charactersAsked{0};

} // namespace

extern "C" char *atspi_text_get_text(struct _AtspiText *text, int start, int end, struct _GError **error)
{
    using Real = char *(*)(struct _AtspiText *, int, int, struct _GError **);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "atspi_text_get_text"));
    g_charactersAsked += std::max(0, end - start);
    return real(text, start, end, error);
}

// A character put into the test document at a character offset.
struct Placed {
    int at;
    QString text;
};
Q_DECLARE_METATYPE(QList<Placed>)

namespace {

// `length` characters of plain sentences, with the characters of `placed` put at their offsets.
QString document(int length, const QList<Placed> &placed)
{
    const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    QList<QString> characters;
    characters.reserve(length);
    for (int i = 0; i < length; ++i)
        characters << QString(sentence.at(i % sentence.size()));
    for (const Placed &p : placed)
        characters[p.at] = p.text;
    return characters.join(QString());
}

// UTF-16 offset of character `at`.
qint64 unitsAt(const QString &text, int at)
{
    qint64 units = 0;
    for (int c = 0; c < at; ++c)
        units += text.at(units).isHighSurrogate() ? 2 : 1;
    return units;
}

const QString kFace = QStringLiteral("\U0001F600");
const QString kClef = QStringLiteral("\U0001D11E");

} // namespace

class tst_AtspiTextWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !AtspiAXClient::isAvailable())
            QFAIL("No display or accessibility bus: run the test under scripts/test-env");
    }

    void readsOnlyTheWindowsAroundTheSelection_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("selectTo");
        QTest::addColumn<QList<Placed>>("placed");
        // Whether every astral character lies in the windows, where the offsets are exact; one
        // outside counts one unit, and only the texts are compared.
        QTest::addColumn<bool>("exactOffsets");

        const int deep = 30000;
        // The before window's first unit, the 1001st before the caret, is the second half of the
        // clef 999 characters back: the read starts with its low surrogate, as a read of the
        // whole text does.
        QTest::newRow("caret deep, astral on both sides")
            << 40000 << deep << deep
            << QList<Placed>{{deep - 999, kClef}, {deep - 400, kFace}, {deep - 1, kFace}, {deep, kClef},
                             {deep + 150, kFace}}
            << true;
        QTest::newRow("short selection of astral text")
            << 40000 << deep << deep + 20
            << QList<Placed>{{deep - 30, kFace}, {deep + 3, kClef}, {deep + 19, kFace}, {deep + 25, kFace}}
            << true;
        QTest::newRow("long selection, after window beyond it")
            << 40000 << deep << deep + 5000
            << QList<Placed>{{deep - 5, kFace}, {deep + 5000, kClef}, {deep + 5100, kFace}} << true;
        QTest::newRow("caret near the start") << 40000 << 300 << 300
                                              << QList<Placed>{{0, kFace}, {299, kClef}, {400, kFace}} << true;
        QTest::newRow("caret at the end") << 20000 << 20000 << 20000
                                          << QList<Placed>{{19990, kFace}, {19000, kClef}} << true;
        QTest::newRow("astral far before and after the windows")
            << 40000 << deep << deep
            << QList<Placed>{{10, kFace}, {deep - 20, kClef}, {deep + 20, kFace}, {39000, kFace}} << false;
    }

    void readsOnlyTheWindowsAroundTheSelection()
    {
        QFETCH(int, length);
        QFETCH(int, caret);
        QFETCH(int, selectTo);
        QFETCH(QList<Placed>, placed);
        QFETCH(bool, exactOffsets);
        const QString text = document(length, placed);
        const qint64 start = unitsAt(text, std::min(caret, selectTo));
        const qint64 end = unitsAt(text, std::max(caret, selectTo));
        // The most any one read may ask for: the windows before, in and after the selection.
        const qint64 bound = 1001 + 300 + 202;

        QTemporaryFile file;
        QProcess window;
        const auto stop = qScopeGuard([&] {
            window.kill();
            window.waitForFinished(5000);
        });
        AtspiAXClient client(QStringLiteral(".test"));
        const FocusRead read = focusIn(text, caret, selectTo, file, window, client);
        QVERIFY(read.isFocused() && read.field()->metrics);
        const FocusedField field = *read.field();
        const TextMetrics metrics = *field.metrics;

        g_charactersAsked = 0;
        QCOMPARE(client.readFocus(qint32(window.processId()), 5.0).field()->metrics, std::optional(metrics));
        QVERIFY2(g_charactersAsked <= bound, qPrintable(QString::number(g_charactersAsked)));
        // Two reads of an unchanged field agree: the paste verification sees no change.
        g_charactersAsked = 0;
        QCOMPARE(client.readMetrics(field.element, 5.0), std::optional(metrics));
        QVERIFY2(g_charactersAsked <= bound, qPrintable(QString::number(g_charactersAsked)));

        // Offsets relative to the caret are exact, whatever lies far away.
        const qint64 location = metrics.selectionLocation;
        QCOMPARE(metrics.selectionLength, end - start);
        if (exactOffsets)
            QCOMPARE(metrics, (TextMetrics{text.size(), start, end - start}));
        // What the field's text gives at those offsets, relative to the caret.
        auto expected = [&](TextRange r) { return text.mid(start + (r.location - location), r.length); };

        // The capture's windows.
        const InsertionContext::Windows windows = InsertionContext::readWindows(metrics);
        g_charactersAsked = 0;
        const CaretTexts texts = client.string(field, windows.before, windows.selection, windows.after, 5.0);
        QVERIFY2(g_charactersAsked <= bound, qPrintable(QString::number(g_charactersAsked)));
        QCOMPARE(texts.before, std::optional(expected(windows.before)));
        QCOMPARE(texts.after, std::optional(expected(windows.after)));
        if (windows.selection)
            QCOMPARE(texts.selection, std::optional(expected(*windows.selection)));

        // Correction learning's read across the caret, 64 units on each side.
        const qint64 from = std::max<qint64>(location - 64, 0);
        const TextRange across{from, std::min(location + 64, metrics.characterCount) - from};
        g_charactersAsked = 0;
        QCOMPARE(client.string(field, across, 5.0), std::optional(expected(across)));
        QVERIFY2(g_charactersAsked <= bound, qPrintable(QString::number(g_charactersAsked)));

        // A terminal's tail, 3000 units back from the end: bounded by the range asked for.
        if (exactOffsets) {
            const TextRange tail{metrics.characterCount - 3000, 3000};
            g_charactersAsked = 0;
            QCOMPARE(client.string(field, tail, 5.0), std::optional(text.right(3000)));
            QVERIFY2(g_charactersAsked <= bound + 3000, qPrintable(QString::number(g_charactersAsked)));
        }
    }

    // A scrolled GTK text view holds the document deep into which the caret goes; a paste of
    // astral text moves the window with the caret.
    void aPasteMovesTheOffsetsAsTheWholeTextCounts_data()
    {
        QTest::addColumn<QList<Placed>>("placed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("exactOffsets");
        const int caret = 30000;
        QTest::newRow("astral near the caret and in the paste")
            << QList<Placed>{{caret - 500, kFace}, {caret - 2, kClef}, {caret + 10, kFace}}
            << QStringLiteral("a\U0001F600 b\U0001D11E") << true;
        // The faces at the window's first characters leave it: they count one unit from then on,
        // and the paste still reads as a change of count and caret.
        QTest::newRow("astral leaving the window")
            << QList<Placed>{{caret - 1001, kFace}, {caret - 1000, kFace}, {caret - 3, kClef}}
            << QStringLiteral("abc") << false;
    }

    void aPasteMovesTheOffsetsAsTheWholeTextCounts()
    {
        QFETCH(QList<Placed>, placed);
        QFETCH(QString, pasted);
        QFETCH(bool, exactOffsets);
        const int caret = 30000;
        const QString text = document(40000, placed);
        const qint64 start = unitsAt(text, caret);
        const QString after = text.left(start) + pasted + text.mid(start);

        QTemporaryFile file;
        QProcess window;
        const auto stop = qScopeGuard([&] {
            window.kill();
            window.waitForFinished(5000);
        });
        AtspiAXClient client(QStringLiteral(".test"));
        const FocusRead read = focusIn(text, caret, caret, file, window, client);
        QVERIFY(read.isFocused() && read.field()->metrics);
        const FocusedField field = *read.field();
        const TextMetrics before = *field.metrics;
        QCOMPARE(before, (TextMetrics{text.size(), start, 0}));

        window.write("insert " + pasted.toUtf8() + "\n");
        std::optional<TextMetrics> landed;
        QVERIFY(QTest::qWaitFor([&] { return (landed = client.readMetrics(field.element, 5.0)) && *landed != before; },
                                10000));
        QVERIFY(landed->characterCount > before.characterCount);
        QVERIFY(landed->selectionLocation > before.selectionLocation);
        if (exactOffsets)
            QCOMPARE(*landed, (TextMetrics{after.size(), start + pasted.size(), 0}));
        // The pasted text and its neighbours, read back relative to the new caret.
        const FocusedField now = *client.readFocus(qint32(window.processId()), 5.0).field();
        const qint64 caretNow = now.metrics->selectionLocation;
        const qint64 back = pasted.size() + 40;
        QCOMPARE(client.string(now, TextRange{caretNow - back, back + 40}, 5.0),
                 std::optional(after.mid(start + pasted.size() - back, back + 40)));
    }

private:
    // Starts the fixture with `text` (through `file`), the caret at character `caret` and the
    // selection to `selectTo`, and reads its focus.
    static FocusRead focusIn(const QString &text, int caret, int selectTo, QTemporaryFile &file, QProcess &window,
                             AtspiAXClient &client)
    {
        FocusRead read = FocusRead::unavailable(AXErrorCode::NoValue);
        if (!file.open())
            return read;
        file.write(text.toUtf8());
        file.close();
        window.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(QUILLHAVEN_GTK_FIELDS), QStringLiteral("--text-file"), file.fileName(),
                      QStringLiteral("--caret"), QString::number(caret), QStringLiteral("--select-to"),
                      QString::number(selectTo), QStringLiteral("text view"), QStringLiteral("text")});
        if (!window.waitForStarted(5000))
            return read;
        QByteArray output;
        if (!QTest::qWaitFor([&] { return (output += window.readAllStandardOutput()).contains("ready"); }, 20000))
            return read;
        QTest::qWaitFor(
            [&] { return (read = client.readFocus(qint32(window.processId()), 5.0)).isFocused() && read.field()->metrics; },
            20000);
        return read;
    }
};

QTEST_GUILESS_MAIN(tst_AtspiTextWindows)
#include "tst_AtspiTextWindows.moc"
