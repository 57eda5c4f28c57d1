/*
 * Checks the import of word lists from CSV and JSON files, from raw bytes to the plan of what
 * would be added. Tests of readListImport write a file and go through the whole path of type,
 * size, encoding, parsing and planning. Others enter halfway, at the splitting of one row, the
 * parsing of a text, or the planning from parsed entries, so that a failure points to its stage.
 * The plan sorts entries into words and replacements, counts what was skipped, repeated or already
 * present, and is compared with the keys of existing entries. The last tests cover the messages
 * shown for each kind of error.
 */
#include "vocabulary/dictionary/ListImport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace qh;

using Kind = ListImportError::Kind;

namespace {

// A language that marks every text of the list import it translates.
class MarkingTranslator final : public QTranslator {
public:
    // Text of the import comes back in square brackets. For other contexts the null string tells
    // Qt that there is no translation, so it falls back to the source text.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        return qstrcmp(context, "ListImport") == 0 ? QStringLiteral("[%1]").arg(QString::fromUtf8(source)) : QString();
    }
    // Qt treats a translator that says it is empty as not installed and returns false from
    // installTranslator, and the base class would say so here because no translation file is
    // loaded.
    bool isEmpty() const override { return false; }
};

} // namespace
// Qt Test stores table columns as QVariant, so these types must be known to the meta-type system
// before they can be used in addColumn and QFETCH.
Q_DECLARE_METATYPE(ListImportKind)
Q_DECLARE_METATYPE(ListImportError::Kind)
Q_DECLARE_METATYPE(std::optional<QStringList>)

class tst_ListImport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Truncating matters because rows reuse names such as a.csv: the rest of a longer earlier file
    // would otherwise remain. The file closes on return, so the bytes are written out before the
    // caller reads the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

private Q_SLOTS:
    void errors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ListImportKind>("kind");
        QTest::addColumn<Kind>("error");
        // The accepted types depend on the list: JSON is a wrong type for the dictionary, though
        // the same ending is read for replacements.
        QTest::newRow("txt") << "a.txt" << QByteArray("word") << ListImportKind::Dictionary << Kind::WrongType;
        QTest::newRow("json on dictionary") << "a.json" << QByteArray("[]") << ListImportKind::Dictionary << Kind::WrongType;
        QTest::newRow("only spaces") << "a.csv" << QByteArray(" \n \r\n\t") << ListImportKind::Dictionary << Kind::Empty;
        // The byte order mark is not content, so a file with nothing else is empty and not a list
        // with one odd word.
        QTest::newRow("only bom") << "a.csv" << QByteArray("\xEF\xBB\xBF") << ListImportKind::Dictionary << Kind::Empty;
        // A list of replacements needs a second column. Rows were found, so the error is the
        // format and not emptiness.
        QTest::newRow("one column replacements") << "a.csv" << QByteArray("a\nb\n") << ListImportKind::Replacements << Kind::InvalidFormat;
        QTest::newRow("json object") << "a.json" << QByteArray("{}") << ListImportKind::Replacements << Kind::InvalidFormat;
        QTest::newRow("json empty") << "a.json" << QByteArray("[]") << ListImportKind::Replacements << Kind::Empty;
        // Compare with the row above: "[]" has no items and is empty, while here there is an item
        // but its text is a number, so nothing usable remains and the format is at fault.
        QTest::newRow("json all skipped") << "a.json" << QByteArray(R"([{"name":"a","text":1}])") << ListImportKind::Replacements << Kind::InvalidFormat;
        // After the mark for little-endian UTF-16 comes a single byte, half a code unit. The
        // literal is split so that the letter a is not read as another hex digit of the escape.
        QTest::newRow("odd utf16") << "a.csv" << QByteArray("\xFF\xFE" "a", 3) << ListImportKind::Dictionary << Kind::Unreadable;
        QTest::newRow("missing file") << "missing.csv" << QByteArray() << ListImportKind::Dictionary << Kind::Unreadable;
    }
    void errors()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(ListImportKind, kind);
        QFETCH(Kind, error);
        // The row for the missing file must not create it; it only needs a path where nothing
        // exists.
        const QString path = name == QLatin1String("missing.csv") ? m_dir.filePath(name) : write(name, bytes);
        const auto result = readListImport(path, kind, {});
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, error);
    }

    void sizeLimit()
    {
        // A file of exactly the maximum size is still accepted, and one byte more is refused. The
        // blanks after the single letter are trimmed, so the word's length does not get in the
        // way. The upper-case suffix shows that case does not matter in the file type.
        QByteArray bytes(listImportMaximumFileSize, ' ');
        bytes[0] = 'a';
        QVERIFY(readListImport(write("exact.CSV", bytes), ListImportKind::Dictionary, {}).ok());
        bytes.append(' ');
        const auto tooLarge = readListImport(write("big.csv", bytes), ListImportKind::Dictionary, {});
        QCOMPARE(tooLarge.error().kind, Kind::TooLarge);
    }

    void encodingsReadTheSame()
    {
        const QString text = QStringLiteral(u"café,coffee\nZoë\n");
        QByteArray utf16le("\xFF\xFE", 2);
        QByteArray utf16be("\xFE\xFF", 2);
        // Both forms are written by hand, low byte first and high byte first. For ë, U+00EB, that
        // gives EB 00 and 00 EB.
        for (QChar c : text) {
            utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
            utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        }
        const auto expected = readListImport(write("u8.csv", text.toUtf8()), ListImportKind::Dictionary, {});
        QVERIFY(expected.ok());
        // The row with two columns went to the replacements even though the dictionary was asked
        // for; only the row with one column is a word.
        QCOMPARE(expected->words, QStringList{QStringLiteral(u"Zoë")});
        QCOMPARE(readListImport(write("le.csv", utf16le), ListImportKind::Dictionary, {}).value(), expected.value());
        QCOMPARE(readListImport(write("be.csv", utf16be), ListImportKind::Dictionary, {}).value(), expected.value());
        // A lone E9 is not UTF-8: read as Windows-1252.
        const auto cp1252 = readListImport(write("w.csv", QByteArray("caf\xE9,\x93quoted\x94\n")), ListImportKind::Dictionary, {});
        QCOMPARE(cp1252->replacements.front().phrase, QStringLiteral(u"café"));
        // Bytes 93 and 94 are curly quotes in Windows-1252. They stay in the text, since only the
        // straight quote encloses a field.
        QCOMPARE(*cp1252->replacements.front().replacement, QStringLiteral(u"“quoted”"));
    }

    // One line into fields. Once a quoted field has closed, the rest of it up to the delimiter is
    // taken as it is, quotes included, also after an empty or blank quoted field.
    void splitRows_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QChar>("delimiter");
        QTest::addColumn<std::optional<QStringList>>("fields");
        const QChar comma(u',');
        // The empty optional stands for a row that cannot be split, which is different from a row
        // with one empty field.
        const std::optional<QStringList> none;
        QTest::newRow("empty line") << "" << comma << std::optional(QStringList{""});
        QTest::newRow("empty fields") << "," << comma << std::optional(QStringList{"", ""});
        QTest::newRow("quotes in each field") << "\"\",\"\"" << comma << std::optional(QStringList{"", ""});
        QTest::newRow("blank before quote dropped") << "  \"q\",r" << comma << std::optional(QStringList{"q", "r"});
        QTest::newRow("close as last character") << "a,\"b\"" << comma << std::optional(QStringList{"a", "b"});
        QTest::newRow("doubled quote") << "\"a\"\"b\"" << comma << std::optional(QStringList{"a\"b"});
        // The quoted part gives a, and everything after its closing quote up to the comma is added
        // unchanged, so the field is ab"c".
        QTest::newRow("text after the close") << "\"a\"b\"c\",d" << comma << std::optional(QStringList{"ab\"c\"", "d"});
        QTest::newRow("quote inside a bare field") << "x\"y,z" << comma << std::optional(QStringList{"x\"y", "z"});
        QTest::newRow("unterminated") << "\"abc" << comma << none;
        QTest::newRow("semicolon inside quotes") << "\"a;b\";c" << QChar(u';') << std::optional(QStringList{"a;b", "c"});
        // The first pair of quotes encloses nothing and closes the quoted part. The next quote is
        // then plain text and cannot protect the comma, so the row splits inside "a,b".
        QTest::newRow("empty quoted, then a quote") << "\"\"  \"a,b\"" << comma << std::optional(QStringList{"  \"a", "b\""});
        // For the same reason the lone quote here is text, and the row is not unterminated.
        QTest::newRow("empty quoted, then an open quote") << "\"\" \"open" << comma << std::optional(QStringList{" \"open"});
        // One blank comes from inside the quotes and one from behind them, hence two before the x.
        QTest::newRow("blank quoted, then a quote") << "\" \" \"x\"" << comma << std::optional(QStringList{"  \"x\""});
    }
    void splitRows()
    {
        QFETCH(QString, line);
        QFETCH(QChar, delimiter);
        QFETCH(std::optional<QStringList>, fields);
        QCOMPARE(splitListRow(line, delimiter), fields);
    }

    void delimitedRows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("phrases");
        QTest::addColumn<QStringList>("replacements"); // "-" for none
        QTest::addColumn<int>("skipped");
        QTest::addColumn<int>("duplicates");
        QTest::newRow("semicolons") << "a;b\nc;d" << QStringList{"a", "c"} << QStringList{"b", "d"} << 0 << 0;
        // One delimiter serves the whole text. As soon as the comma is chosen, the semicolons are
        // ordinary characters, so "d;e" is one phrase without a replacement.
        QTest::newRow("comma wins") << "a,b;c\nd;e" << QStringList{"a", "d;e"} << QStringList{"b;c", "-"} << 0 << 0;
        // A row with three filled fields is ambiguous and is skipped, while the row after it is
        // still read.
        QTest::newRow("three fields") << "a,b,c\nd" << QStringList{"d"} << QStringList{"-"} << 1 << 0;
        // With an empty field in the middle only two values remain, so the last one is taken as
        // the replacement.
        QTest::newRow("empty middle") << "word,,phrase" << QStringList{"word"} << QStringList{"phrase"} << 0 << 0;
        QTest::newRow("quoted comma") << "\"a, b\",c" << QStringList{"a, b"} << QStringList{"c"} << 0 << 0;
        QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\",x" << QStringList{"say \"hi\""} << QStringList{"x"} << 0 << 0;
        // An open quote spoils only its own line. It does not swallow the following lines as a
        // quoted line break would.
        QTest::newRow("unterminated") << "\"open,x\nok" << QStringList{"ok"} << QStringList{"-"} << 1 << 0;
        // Case is ignored when looking for repeats, and the spelling met first is the one kept.
        QTest::newRow("case duplicate") << "Word\nWORD" << QStringList{"Word"} << QStringList{"-"} << 0 << 1;
        // Accents do count here, unlike in the folding used for ranking, so both spellings are
        // imported.
        QTest::newRow("accent not duplicate") << QStringLiteral(u"Zoë\nZoe") << QStringList{QStringLiteral(u"Zoë"), "Zoe"} << QStringList{"-", "-"} << 0 << 0;
        // Once the invisible character is removed nothing is left of the phrase, so the row counts
        // as skipped.
        QTest::newRow("zero width only") << QStringLiteral(u"\u200B\nok") << QStringList{"ok"} << QStringList{"-"} << 1 << 0;
        QTest::newRow("soft hyphen removed") << QStringLiteral(u"ex\u00ADample") << QStringList{"example"} << QStringList{"-"} << 0 << 0;
        // The joiner is removed from the phrase but must survive in the replacement, where it
        // binds three emoji into one family; without it they would show as three separate people.
        QTest::newRow("joiners kept in replacement")
            << QStringLiteral(u"fam\u200D,\U0001F468\u200D\U0001F469\u200D\U0001F467")
            << QStringList{"fam"} << QStringList{QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467")} << 0 << 0;
        // The non-joiner shapes the Persian word, so removing it would change the text that gets
        // inserted. The soft hyphen also stays, although the row above shows it removed from a
        // phrase.
        QTest::newRow("non-joiner and soft hyphen kept in replacement")
            << QStringLiteral(u"mi,\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 ex\u00ADample")
            << QStringList{"mi"} << QStringList{QStringLiteral(u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 ex\u00ADample")} << 0 << 0;
        QTest::newRow("61 characters") << QString(61, 'a') << QStringList{} << QStringList{} << 1 << 0;
        // The accent is a code point of its own: 61 code units, but 60 characters as a reader
        // counts them. The limit goes by the latter, so this phrase is kept.
        QTest::newRow("60 with accents") << QString(59, 'a') + QStringLiteral(u"e\u0301") << QStringList{QString(59, 'a') + QStringLiteral(u"e\u0301")} << QStringList{"-"} << 0 << 0;
        // A replacement that is too long drops the whole row; it is not shortened, and the phrase
        // is not imported alone.
        QTest::newRow("long replacement") << "a," + QString(4001, 'b') << QStringList{} << QStringList{} << 1 << 0;
        QTest::newRow("crlf") << "a\r\nb\r\n" << QStringList{"a", "b"} << QStringList{"-", "-"} << 0 << 0;
    }
    void delimitedRows()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, phrases);
        QFETCH(QStringList, replacements);
        QFETCH(int, skipped);
        QFETCH(int, duplicates);
        const ParsedList parsed = parseDelimitedList(text);
        QStringList gotPhrases, gotReplacements;
        for (const auto &e : parsed.entries) {
            gotPhrases << e.phrase;
            // The hyphen marks a missing replacement, so that it can be told from an empty one.
            gotReplacements << e.replacement.value_or(QStringLiteral("-"));
        }
        QCOMPARE(gotPhrases, phrases);
        QCOMPARE(gotReplacements, replacements);
        QCOMPARE(parsed.skippedRows, skipped);
        QCOMPARE(parsed.duplicatesInFile, duplicates);
    }

    void snippetList()
    {
        // Four items: the first is kept with its name trimmed and the joiner in its text intact,
        // the numeric text and the bare 3 are skipped, and "BRB" repeats the first name in another
        // case. This gives 1 entry, 2 skipped and 1 duplicate.
        const QByteArray json = QStringLiteral(u"[{\"name\":\" brb \",\"text\":\"be right back\u200D\"},{\"name\":\"x\",\"text\":2},"
                                               "{\"name\":\"BRB\",\"text\":\"dup\"}, 3]").toUtf8();
        const auto plan = readListImport(write("s.json", json), ListImportKind::Replacements, {});
        QVERIFY(plan.ok());
        QCOMPARE(plan->replacements.size(), size_t(1));
        QCOMPARE(plan->replacements.front(), (ListImportEntry{"brb", QStringLiteral(u"be right back\u200D")}));
        QCOMPARE(plan->skippedRows, 2);
        QCOMPARE(plan->duplicatesInFile, 1);
    }

    void planAgainstExisting()
    {
        ListImportExistingKeys existing;
        // Existing entries are compared by key, so they must go through the same function as the
        // imported phrases; a raw spelling could miss its match.
        existing.words = {listImportKey("alpha")};
        existing.replacements = {listImportKey("brb")};
        ParsedList parsed;
        // ALPHA matches an existing word and brb an existing replacement, so each is checked
        // against the keys of its own list. That leaves beta as the new word and omw as the new
        // replacement.
        parsed.entries = {{"ALPHA", std::nullopt}, {"beta", std::nullopt}, {"brb", QStringLiteral("x")}, {"omw", QStringLiteral("y")}};
        auto plan = makeListImportPlan(parsed, ListImportKind::Dictionary, existing);
        QCOMPARE(plan->words, QStringList{"beta"});
        QCOMPARE(plan->replacements.size(), size_t(1));
        QCOMPARE(plan->alreadyThere, 2);

        ParsedList all;
        all.entries = {{"alpha", std::nullopt}};
        plan = makeListImportPlan(all, ListImportKind::Dictionary, existing);
        // A list whose entries are all present already is a success with nothing to add, not an
        // empty file.
        QVERIFY(plan.ok());
        QCOMPARE(plan->alreadyThere, 1);

        ParsedList many;
        // The entries w0 to w1000 are 1001 new words, one above the limit of 1000.
        for (int i = 0; i < 1001; ++i)
            many.entries.push_back({QStringLiteral("w%1").arg(i), std::nullopt});
        plan = makeListImportPlan(many, ListImportKind::Dictionary, {});
        // The error carries the limit, which the message then names.
        QCOMPARE(plan.error(), (ListImportError{Kind::TooMany, 1000}));
        QCOMPARE(plan.error().message(ListImportKind::Dictionary),
                 QStringLiteral("This file has more than 1000 new items. Split it into smaller files."));
        // The list still has 1001 entries, but alpha exists already, so 1000 are new. The limit
        // applies to what would be added and not to the length of the file.
        many.entries.pop_back();
        many.entries.push_back({"alpha", std::nullopt});
        QVERIFY(makeListImportPlan(many, ListImportKind::Dictionary, existing).ok());
    }

    // Every message the user can meet goes through the translation, in each list's wording.
    void messagesAreTranslated_data()
    {
        QTest::addColumn<ListImportError::Kind>("kind");
        QTest::addColumn<ListImportKind>("list");
        const std::pair<const char *, Kind> kinds[] = {
            {"too many", Kind::TooMany},   {"wrong type", Kind::WrongType}, {"too large", Kind::TooLarge},
            {"unreadable", Kind::Unreadable}, {"invalid", Kind::InvalidFormat}, {"empty", Kind::Empty},
            {"cannot save", Kind::CannotSave}, {"failed", Kind::ImportFailed}};
        // Each kind runs once for each list, because the wording may differ between the two.
        for (const auto &[name, kind] : kinds) {
            QTest::addRow("%s, dictionary", name) << kind << ListImportKind::Dictionary;
            QTest::addRow("%s, replacements", name) << kind << ListImportKind::Replacements;
        }
    }
    void messagesAreTranslated()
    {
        QFETCH(ListImportError::Kind, kind);
        QFETCH(ListImportKind, list);
        ListImportError error{kind};
        error.limit = 500;
        // Taken before the marking translator is installed, so this is the source text with the
        // limit filled in.
        const QString plain = error.message(list);
        MarkingTranslator marking;
        QVERIFY(QCoreApplication::installTranslator(&marking));
        // No check stands between installing and removing the translator, because a failing one
        // would return early and the later tests would run with it still in place.
        const QString translated = error.message(list);
        QCoreApplication::removeTranslator(&marking);
        QVERIFY(!plain.isEmpty());
        // The brackets must enclose the whole message exactly once. A part added outside the
        // translation would stand beside them, and a message put together from two translated
        // parts would carry two pairs.
        QCOMPARE(translated, QStringLiteral("[%1]").arg(plain));
    }

    void messages()
    {
        QCOMPARE(ListImportError{Kind::WrongType}.message(ListImportKind::Replacements), QStringLiteral("Choose a .json or .csv file."));
        // The message names the list it was asked about, and uses a curly apostrophe, so a
        // straight one would fail the comparison.
        QCOMPARE(ListImportError{Kind::CannotSave}.message(ListImportKind::Dictionary),
                 QStringLiteral(u"Quillhaven can’t save your Dictionary right now, so nothing was added."));
    }
};

// The application object this macro creates is needed for installing a translator, even though no
// window is shown.
QTEST_GUILESS_MAIN(tst_ListImport)
#include "tst_ListImport.moc"
