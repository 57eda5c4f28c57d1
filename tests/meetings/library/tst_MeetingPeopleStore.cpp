/*
 * Exercises a contact store kept in a JSON file: which names and addresses it accepts, which
 * failure it reports, and what bytes end up on disk. Tests that touch the file build a fresh
 * temporary directory with its own store, so nothing carries over between them, while within a
 * test the order of saves and reads matters. Calls go through sync(), and writeBytes and readBytes
 * bypass the store to plant a file or inspect the result. A refused save is checked twice, by its
 * error and by the file staying as it was.
 */
#include "meetings/library/MeetingPeopleStore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using Failure = MeetingPeopleStore::Failure;

namespace {

// True only if the file opened and write() took the whole array; older content is truncated first.
// The QFile closes on leaving the scope, so the bytes are flushed before the caller goes on.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that can't be opened reads as an empty array, the same as an empty file. The callers
// compare with non-empty bytes, so a lost file still fails their checks.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Members initialise in declaration order: path needs dir, and store needs path. Destruction runs
// in reverse, so the store is gone before QTemporaryDir deletes the directory. Keep this order
// when adding fields.
struct Fixture {
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/people.json");
    MeetingPeopleStore store{path};

    Result<MeetingPerson> save(std::optional<QUuid> id, const QString &name, std::optional<QString> email = {})
    {
        // Capturing the arguments by reference works because sync() hands back the lambda's own
        // result, so the lambda has run before this function returns.
        return store.sync([&](MeetingPeopleStore &s) { return s.save(id, name, email); });
    }
    Result<std::vector<MeetingPerson>> people()
    {
        return store.sync([](MeetingPeopleStore &s) { return s.people(); });
    }
};

} // namespace

class tst_MeetingPeopleStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A null email means that no address is given, while a string of spaces is an address that
    // trims to nothing. Expected failures are stored as the enum's integer value, which leaves -1
    // free for success.
    void validation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("failure"); // -1: saved
        QTest::addColumn<QString>("storedEmail");
        const QString n200 = QString(200, QLatin1Char('n'));
        QTest::newRow("200 characters") << n200 << QString() << -1 << QString();
        QTest::newRow("200 characters with spaces") << QStringLiteral("  ") + n200 + QStringLiteral(" \n") << QString() << -1 << QString();
        // U+00E9 takes two bytes in UTF-8, so this name is 400 bytes long and still passes: the
        // limit of 200 does not count bytes.
        QTest::newRow("200 accented characters") << QString(200, QChar(0x00E9)) << QString() << -1 << QString();
        QTest::newRow("201 characters") << n200 + QLatin1Char('n') << QString() << int(Failure::InvalidName) << QString();
        QTest::newRow("only spaces") << QStringLiteral("   ") << QString() << int(Failure::InvalidName) << QString();
        QTest::newRow("tab inside") << QStringLiteral("Ada\tLovelace") << QString() << int(Failure::InvalidName) << QString();
        // U+200D is a format character, not a control character like the tab above, so a check for
        // control characters alone would let it through.
        QTest::newRow("zero-width joiner") << QStringLiteral("Ada\u200DL") << QString() << int(Failure::InvalidName) << QString();
        QTest::newRow("address of spaces") << QStringLiteral("Ada") << QStringLiteral("   ") << -1 << QString();
        QTest::newRow("address trimmed") << QStringLiteral("Ada") << QStringLiteral(" ada@example.org ") << -1 << QStringLiteral("ada@example.org");
        QTest::newRow("no dot after at") << QStringLiteral("Ada") << QStringLiteral("ada@example") << int(Failure::InvalidEmail) << QString();
        QTest::newRow("space inside") << QStringLiteral("Ada") << QStringLiteral("ada @example.org") << int(Failure::InvalidEmail) << QString();
        QTest::newRow("two at signs") << QStringLiteral("Ada") << QStringLiteral("ada@x@example.org") << int(Failure::InvalidEmail) << QString();
        // "@example.org" has 12 characters, so local has 243 and the whole address 255, one too
        // many. Dropping one letter with mid(1) gives 242 + 12 = 254, the longest address accepted
        // here.
        const QString local = QString(255 - QStringLiteral("@example.org").size(), QLatin1Char('a'));
        QTest::newRow("255 bytes") << QStringLiteral("Ada") << local + QStringLiteral("@example.org") << int(Failure::InvalidEmail) << QString();
        QTest::newRow("254 bytes") << QStringLiteral("Ada") << local.mid(1) + QStringLiteral("@example.org") << -1
                                   << local.mid(1) + QStringLiteral("@example.org");
    }
    void validation()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(int, failure);
        QFETCH(QString, storedEmail);
        Fixture f;
        QSignalSpy changed(&f.store, &MeetingPeopleStore::changed);
        auto saved = f.save(std::nullopt, name, email.isNull() ? std::nullopt : std::optional<QString>(email));
        if (failure >= 0) {
            QVERIFY(!saved);
            QVERIFY(MeetingPeopleStore::is(saved.error(), Failure(failure)));
            QCOMPARE(saved.error().message, MeetingPeopleStore::failure(Failure(failure)).message);
            // A refused first save must not even create the file, nor announce a change.
            QVERIFY(!QFile::exists(f.path));
            QCOMPARE(changed.count(), 0);
            return;
        }
        QVERIFY(saved);
        QCOMPARE(saved->name, name.trimmed());
        // value_or() makes a missing address and an empty one compare equal, so the row with an
        // address of spaces accepts either form.
        QCOMPARE(saved->email.value_or(QString()), storedEmail);
        QCOMPARE(f.people().value(), std::vector<MeetingPerson>{*saved});
        // QTRY_COMPARE runs the event loop while it waits, so the signal may arrive after save()
        // has returned. Its first argument is the path of the file that changed.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toString(), f.path);
        // The mask is hexadecimal because Qt gives each permission group its own hex digit. 0x0777
        // keeps user, group and other and drops the separate owner bits; what remains must be read
        // and write for the user alone.
        QCOMPARE(QFile::permissions(f.path) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    }

    // Pins the wording itself. validation() compares a message with failure() and would not notice
    // a changed text.
    void messages()
    {
        QCOMPARE(MeetingPeopleStore::failure(Failure::InvalidName).message, QStringLiteral("Enter a contact name of up to 200 characters."));
        QCOMPARE(MeetingPeopleStore::failure(Failure::InvalidEmail).message, QStringLiteral("Enter a valid email address."));
        QCOMPARE(MeetingPeopleStore::failure(Failure::DuplicateEmail).message, QStringLiteral("A contact already uses this email address."));
        QCOMPARE(MeetingPeopleStore::failure(Failure::Unavailable).message, QStringLiteral("Couldn\u2019t open the contact directory."));
    }

    void editsAndDuplicates()
    {
        Fixture f;
        auto ada = f.save(std::nullopt, QStringLiteral("Ada"), QStringLiteral("ada@example.org"));
        auto bob = f.save(std::nullopt, QStringLiteral("Bob"));
        QVERIFY(ada && bob);
        // Addresses are compared without regard to letter case, both for a new contact and, below,
        // for an edit of an existing one.
        auto dup = f.save(std::nullopt, QStringLiteral("Other"), QStringLiteral("ADA@example.ORG"));
        QVERIFY(MeetingPeopleStore::is(dup.error(), Failure::DuplicateEmail));
        auto bobDup = f.save(bob->id, QStringLiteral("Bob"), QStringLiteral("Ada@Example.org"));
        QVERIFY(MeetingPeopleStore::is(bobDup.error(), Failure::DuplicateEmail));
        // The contact keeps its own address, in the new letter case, in place.
        auto same = f.save(ada->id, QStringLiteral("Ada L."), QStringLiteral("ADA@example.org"));
        QVERIFY(same);
        const auto list = f.people().value();
        // The two refused saves added nothing, and the edited contact kept its first position.
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[0], (MeetingPerson{ada->id, QStringLiteral("Ada L."), QStringLiteral("ADA@example.org")}));
        QCOMPARE(list[1].name, QStringLiteral("Bob"));

        // Taken after the last successful save, so an edit with an unknown identifier must leave
        // exactly these bytes: it neither adds a contact nor rewrites the file.
        const QByteArray before = readBytes(f.path);
        auto unknown = f.save(QUuid::createUuid(), QStringLiteral("Nobody"));
        QVERIFY(MeetingPeopleStore::is(unknown.error(), Failure::Unavailable));
        QCOMPARE(readBytes(f.path), before);
        // Sorted keys, compact, upper-case identifiers.
        const QByteArray head = QByteArray("{\"people\":[{\"email\":\"ADA@example.org\",\"id\":\"") + ada->id.toString(QUuid::WithoutBraces).toUpper().toLatin1();
        // QUuid::toString() gives lower-case digits, hence the toUpper() in head. Any change to
        // key order, spacing or letter case breaks this byte comparison.
        QVERIFY(before.startsWith(head));
        QVERIFY(before.endsWith("],\"version\":1}"));
    }

    // The rows separate two kinds of refusal: JSON that breaks a rule of the store gives
    // Unavailable, while bytes that don't decode into people give a decoding error.
    void filesOfOtherFormsAreLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("failure"); // -1: a decoding error; -2: reads
        const QByteArray id = "\"00000000-0000-0000-0000-000000000001\"";
        QTest::newRow("version 2") << QByteArray("{\"people\":[],\"version\":2}") << int(Failure::Unavailable);
        QTest::newRow("repeated id") << "{\"people\":[{\"id\":" + id + ",\"name\":\"A\"},{\"id\":" + id + ",\"name\":\"B\"}],\"version\":1}"
                                     << int(Failure::Unavailable);
        QTest::newRow("person without name") << "{\"people\":[{\"id\":" + id + "}],\"version\":1}" << -1;
        QTest::newRow("not JSON") << QByteArray("{") << -1;
        QTest::newRow("without emails, extra keys") << "{\"people\":[{\"id\":" + id + ",\"name\":\"A\",\"email\":null,\"x\":1}],\"version\":1}" << -2;
    }
    void filesOfOtherFormsAreLeftAlone()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, failure);
        Fixture f;
        QVERIFY(writeBytes(f.path, bytes));
        auto read = f.people();
        // The save is tried on the same file after the read. It has to fail in the same way
        // instead of replacing unreadable content with a new directory holding one person.
        auto saved = f.save(std::nullopt, QStringLiteral("New"));
        if (failure == -2) {
            QVERIFY(read);
            QCOMPARE(read->size(), size_t(1));
            // A null email reads as no address, and the unknown key "x" is ignored. The row stops
            // here because its save succeeds and changes the bytes.
            QVERIFY(!read->front().email);
            QVERIFY(saved);
            return;
        }
        QVERIFY(!read && !saved);
        if (failure >= 0) {
            QVERIFY(MeetingPeopleStore::is(read.error(), Failure(failure)));
            QVERIFY(MeetingPeopleStore::is(saved.error(), Failure(failure)));
        } else {
            QVERIFY(meetingjson::isDecodeError(read.error()));
        }
        QCOMPARE(readBytes(f.path), bytes);
    }

    void speakerDirectoryIsCachedPerFileState()
    {
        Fixture f;
        auto directory = [&] { return f.store.sync([](MeetingPeopleStore &s) { return s.speakerDirectory(); }); };
        auto builds = [&] { return f.store.sync([](MeetingPeopleStore &s) { return s.directoryBuilds(); }); };
        // With no file the lookup still succeeds, but the value inside is empty; a file without
        // people gives the same answer.
        QVERIFY(!directory().value());
        QVERIFY(writeBytes(f.path, "{\"people\":[],\"version\":1}"));
        QVERIFY(!directory().value());
        QCOMPARE(builds(), 1);

        auto ada = f.save(std::nullopt, QStringLiteral("Ada  Lovelace"), QStringLiteral("ada@example.org"));
        auto first = directory().value();
        QVERIFY(first);
        // The lookup key is lower case with the double space reduced to one. It maps to a set,
        // which leaves room for several people with one name.
        QCOMPARE(first->names().value(QStringLiteral("ada lovelace")), QSet<QUuid>{ada->id});
        QVERIFY(directory().value());
        // The save and two lookups since the last count cost one build, so the second lookup was
        // served from the cache.
        QCOMPARE(builds(), 2);

        // Another writer replaces the file: a new stamp, a new build.
        const QByteArray other = "{\"people\":[{\"id\":\"00000000-0000-0000-0000-000000000002\",\"name\":\"Bob\"}],\"version\":1}";
        QVERIFY(writeBytes(f.path + QStringLiteral(".new"), other));
        // QFile::rename() does not overwrite an existing file, so the old one must be removed
        // first.
        QVERIFY(QFile::remove(f.path) && QFile::rename(f.path + QStringLiteral(".new"), f.path));
        QVERIFY(directory().value()->names().contains(QStringLiteral("bob")));
        QCOMPARE(builds(), 3);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingPeopleStore)
#include "tst_MeetingPeopleStore.moc"
