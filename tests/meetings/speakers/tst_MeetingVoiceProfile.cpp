#include "meetings/speakers/MeetingVoiceProfile.h"

#include "../store/StoreFixture.h"

using namespace qh;
using namespace qh::test;
using meetingjson::Json;

namespace {

// A unit vector at `degrees` from the x axis in the x–y plane.
std::vector<float> at(double degrees)
{
    const double r = degrees * M_PI / 180.0;
    return {float(std::cos(r)), float(std::sin(r)), 0.0f};
}

QDateTime day(int n)
{
    return json::fromReferenceSeconds(800000000.0 + n * 86400.0);
}

MeetingVoiceProfile profileOf(std::initializer_list<double> angles)
{
    MeetingVoiceProfile p;
    int n = 0;
    for (double a : angles)
        p.exemplars.push_back({day(n++), at(a)});
    return p;
}

} // namespace

class tst_MeetingVoiceProfile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matching_data()
    {
        QTest::addColumn<QList<double>>("voices"); // cosine similarities with the centroid
        QTest::addColumn<int>("exemplars");
        QTest::addColumn<int>("match"); // index, or -1
        QTest::newRow("two exemplars") << QList<double>{1.0} << 2 << -1;
        QTest::newRow("margin 0.08") << QList<double>{0.80, 0.72} << 3 << -1;
        QTest::newRow("margin 0.11") << QList<double>{0.80, 0.69} << 3 << 0;
        QTest::newRow("single at 0.56") << QList<double>{0.56} << 3 << 0;
        QTest::newRow("single at 0.54") << QList<double>{0.54} << 3 << -1;
    }
    void matching()
    {
        QFETCH(QList<double>, voices);
        QFETCH(int, exemplars);
        QFETCH(int, match);
        MeetingVoiceProfile profile;
        for (int i = 0; i < exemplars; ++i)
            profile.exemplars.push_back({day(i), at(0)});
        QHash<QString, std::vector<float>> candidates;
        for (qsizetype i = 0; i < voices.size(); ++i)
            candidates.insert(QStringLiteral("v%1").arg(i), at(std::acos(voices[i]) * 180.0 / M_PI));
        const auto found = profile.matchingVoice(candidates);
        QCOMPARE(found.value_or(QString()), match < 0 ? QString() : QStringLiteral("v%1").arg(match));
        // Another width or silence scores nothing.
        QVERIFY(!profileOf({0, 0, 0}).matchingVoice({{QStringLiteral("w"), {1.0f, 0.0f}}}));
        QVERIFY(!profileOf({0, 0, 0}).matchingVoice({{QStringLiteral("z"), {0, 0, 0}}}));
    }

    void learning()
    {
        MeetingVoiceProfile p;
        QVERIFY(!p.learn({0, 0, 0}, day(0)));
        QVERIFY(p.learn(at(0), day(0)));
        QVERIFY(p.learn(at(80), day(1)));
        QVERIFY(p.learn(at(170), day(2))); // the first three are always learned
        QVERIFY(!p.learn(at(-100), day(3))); // unlike the centroid of the three
        QCOMPARE(p.exemplars.size(), size_t(3));
        for (int i = 3; i < 8; ++i)
            QVERIFY(p.learn(at(80), day(i)));
        QVERIFY(p.learn(at(80), day(20)));
        QCOMPARE(p.exemplars.size(), size_t(8));
        QCOMPARE(p.exemplars.front().addedAt, day(1)); // the earliest went
        // An example older than all eight kept ones would be trimmed at once: not learned.
        QVERIFY(!p.learn(at(80), day(-5)));
        QCOMPARE(p.exemplars.size(), size_t(8));
        QCOMPARE(p.exemplars.front().addedAt, day(1));
    }

    void fileForm()
    {
        MeetingVoiceProfile p;
        p.exemplars.push_back({json::fromReferenceSeconds(5.5), {0.6f, 0.8f}});
        QCOMPARE(*meetingjson::encode(p.toJson()), QByteArray(R"({"exemplars":[{"addedAt":5.5,"embedding":[0.6,0.8]}],"version":1})"));
        QVERIFY(MeetingVoiceProfile::fromJson(Json::parse(R"({"version":1,"exemplars":[],"extra":true})")).ok());
        QVERIFY(!MeetingVoiceProfile::fromJson(Json::parse(R"({"version":1})")).ok());
        QVERIFY(!MeetingVoiceProfile::fromJson(Json::parse(R"({"version":1,"exemplars":[{"addedAt":1}]})")).ok());
        QVERIFY(!MeetingVoiceProfile::fromJson(Json::parse(R"({"version":1,"exemplars":[{"addedAt":1e15,"embedding":[1]}]})")).ok());
    }

    void storeKeepsWhatItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("learned");
        QTest::addColumn<int>("asideFiles");
        QTest::newRow("no file") << QByteArray() << true << 0;
        QTest::newRow("undecodable") << QByteArray("{\"version\":1,") << true << 1;
        // A date no QDateTime holds reads as a damaged file, not as some other date.
        QTest::newRow("date out of range") << QByteArray(R"({"version":1,"exemplars":[{"addedAt":1e15,"embedding":[1,0,0]}]})")
                                           << true << 1;
        // A newer release's profile is kept whole beside the one this release learns.
        QTest::newRow("newer version") << QByteArray(R"({"version":2,"exemplars":[]})") << true << 0;
    }
    void storeKeepsWhatItCannotRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, learned);
        QFETCH(int, asideFiles);
        QTemporaryDir dir;
        ManualClock clock;
        const QString path = dir.path() + QStringLiteral("/Meetings/VoiceProfile.json");
        if (!file.isEmpty())
            QVERIFY(writeBytes(path, file));
        MeetingVoiceProfileStore store(path, clock);
        QCOMPARE(store.learn(at(0), day(0)), learned);
        QCOMPARE(QDir(dir.path() + QStringLiteral("/Meetings")).entryList({QStringLiteral("VoiceProfile.unreadable-*")}).size(), asideFiles);
        const QString newerCopy = dir.path() + QStringLiteral("/Meetings/VoiceProfile.version-2.json");
        QCOMPARE(QFileInfo::exists(newerCopy), file.contains("\"version\":2"));
        if (QFileInfo::exists(newerCopy))
            QCOMPARE(readBytes(newerCopy), file);
        if (learned) {
            QCOMPARE(store.load()->exemplars.size(), size_t(1));
            QCOMPARE(QFileInfo(path).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        } else {
            QCOMPARE(readBytes(path), file);
            QVERIFY(!store.load());
        }
        store.remove();
        QVERIFY(!QFileInfo::exists(path));
        store.remove();
    }

    void storeRefusalLeavesTheFile()
    {
        QTemporaryDir dir;
        ManualClock clock;
        const QString path = dir.path() + QStringLiteral("/VoiceProfile.json");
        MeetingVoiceProfileStore store(path, clock);
        for (int i = 0; i < 3; ++i)
            QVERIFY(store.learn(at(i * 10), day(i)));
        const QByteArray before = readBytes(path);
        QVERIFY(!store.learn(at(180), day(9)));
        QCOMPARE(readBytes(path), before);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingVoiceProfile)
#include "tst_MeetingVoiceProfile.moc"
