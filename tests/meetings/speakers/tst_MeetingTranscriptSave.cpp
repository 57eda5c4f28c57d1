#include "meetings/speakers/MeetingTranscriptSave.h"

#include "../store/StoreFixture.h"

#include "meetings/records/MeetingJson.h"

using namespace qh;
using namespace qh::test;
using meetingjson::Json;

namespace {

using Utterance = MeetingTranscript::Utterance;
using Speaker = MeetingTranscript::Speaker;

constexpr quint64 kOrigin = 1'000'000'000'000ULL;

Utterance line(const char *id, const char *speaker, double start, double end, MeetingTrack track = MeetingTrack::System)
{
    return Utterance{QString::fromLatin1(id), QString::fromLatin1(speaker), track, start, end, QStringLiteral("words"),
                     std::nullopt, std::nullopt, false};
}

MeetingTranscript transcript(std::vector<Utterance> lines, std::vector<QString> speakerOrder, bool withSelf = true)
{
    MeetingTranscript t;
    t.speakersSeparated = true;
    t.utterances = std::move(lines);
    if (withSelf)
        t.speakers.push_back(Speaker{QStringLiteral("S0"), true, {MeetingTrack::Microphone}, 1, 1, Speaker::SelfConfidence::High});
    for (const QString &id : speakerOrder)
        t.speakers.push_back(Speaker{id, false, {MeetingTrack::System}, 1, 1, Speaker::SelfConfidence::None});
    return t;
}

QStringList ids(const MeetingTranscript &t)
{
    QStringList out;
    for (const auto &s : t.speakers)
        out << s.id;
    return out;
}

} // namespace

class tst_MeetingTranscriptSave : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void relabelling()
    {
        // Previous: S1 and S2, highest ordinal 4.
        MeetingTranscript previous = transcript({line("s1", "S1", 0, 10), line("s2", "S2", 10, 30)}, {QStringLiteral("S1"), QStringLiteral("S2")});
        previous.highestSpeakerOrdinal = 4;
        // New voice A covers 95 % of old S2 (19 of 20 s) and 92 % of its own time lies in it.
        MeetingTranscript fresh = transcript({line("s2", "A", 11, 30), line("s9", "A", 40, 41.6), line("s5", "B", 50, 55)},
                                             {QStringLiteral("A"), QStringLiteral("B")});
        auto relabelled = relabelSpeakers(fresh, previous, {});
        QVERIFY(relabelled.ok());
        QCOMPARE(ids(*relabelled), (QStringList{"S0", "S2", "S5"}));
        QCOMPARE(relabelled->utterances[0].speaker, QStringLiteral("S2"));
        QCOMPARE(relabelled->highestSpeakerOrdinal, 5);

        // Two voices with the single candidate S2: the first in the list takes it.
        MeetingTranscript twice = transcript({line("s2", "A", 10, 30), line("s2", "B", 10, 30)}, {QStringLiteral("A"), QStringLiteral("B")});
        QCOMPARE(ids(*relabelSpeakers(twice, previous, {})), (QStringList{"S0", "S2", "S5"}));
        // 84 % of its own time is not enough.
        MeetingTranscript partial = transcript({line("s1", "A", 0, 8.4), line("x", "A", 20, 21.6)}, {QStringLiteral("A")});
        QCOMPARE(ids(*relabelSpeakers(partial, previous, {})), (QStringList{"S0", "S5"}));
        // Each share must reach 85 % on its own: all of old S1's time but 84 % of the voice's own,
        MeetingTranscript wider = transcript({line("s1", "A", 0, 10), line("x", "A", 20, 21.9)}, {QStringLiteral("A")});
        QCOMPARE(ids(*relabelSpeakers(wider, previous, {})), (QStringList{"S0", "S5"}));
        // or all of the voice's own time but 84 % of old S1's.
        MeetingTranscript narrower = transcript({line("s1", "A", 1.6, 10)}, {QStringLiteral("A")});
        QCOMPARE(ids(*relabelSpeakers(narrower, previous, {})), (QStringList{"S0", "S5"}));
        MeetingTranscript whole = transcript({line("s1", "A", 0, 10)}, {QStringLiteral("A")});
        QCOMPARE(ids(*relabelSpeakers(whole, previous, {})), (QStringList{"S0", "S1"}));
        // "S0" is never taken by another voice; odd labels add no ordinal.
        MeetingTranscript plain = transcript({line("m1", "A", 0, 5, MeetingTrack::Microphone)}, {QStringLiteral("A")}, false);
        QCOMPARE(ids(*relabelSpeakers(plain, std::nullopt, {QStringLiteral("S"), QStringLiteral("Sx"), QStringLiteral("S2b"),
                                                          QStringLiteral("speaker"), QStringLiteral("S10"), QStringLiteral("S 40"),
                                                          QStringLiteral("S50 "), QStringLiteral("S60\n"), QStringLiteral("S+"),
                                                          QStringLiteral("S-7")})),
                 QStringList{"S11"});
        QVERIFY(relabelSpeakers(plain, std::nullopt, {}).value() == plain);
    }

    void firstSaveHonoursLabelsTheUserAlreadyUses()
    {
        StoreFixture f;
        const QUuid id = f.create();
        MeetingEdits edits;
        edits.speakerNames.insert(QStringLiteral("S3"), QStringLiteral("Ann"));
        QVERIFY(writeBytes(f.path(id, QStringLiteral("edits.json")), *meetingjson::encode(edits.toJson())));
        Json notes = Json::array();
        Json note = Json::object();
        note["mentions"] = Json::array({MeetingMentionSpan{0, QStringLiteral("x"), MeetingMentionTarget::forSpeaker(QStringLiteral("S5")), true}.toJson()});
        notes.push_back(note);
        QVERIFY(writeBytes(f.path(id, QStringLiteral("user-notes.json")), *meetingjson::encode(notes)));
        const MeetingTranscript built = transcript({line("m0", "S0", 0, 1, MeetingTrack::Microphone), line("s1", "S1", 1, 2), line("s2", "S2", 2, 3)},
                                                   {QStringLiteral("S1"), QStringLiteral("S2")});
        auto saved = f.call([&](MeetingStore &s) { return saveProcessedTranscript(s, built, id, kOrigin, {}, 3.0, f.clock.wallNow()); });
        QVERIFY(saved.ok());
        QCOMPARE(ids(*saved), (QStringList{"S0", "S6", "S7"}));
        QCOMPARE(saved->highestSpeakerOrdinal, 7);
        auto record = f.call([&](MeetingStore &s) { return s.record(id); });
        QCOMPARE(record->phase, MeetingPhase::Ready);
        QCOMPARE(record->transcriptRevision, 1);
        QCOMPARE(record->durationSeconds, 3.0);
        QCOMPARE(f.call([](MeetingStore &s) { return s.loadIndex(); })->value(id).phase, MeetingPhase::Ready);
        auto stored = f.call([&](MeetingStore &s) { return s.readFileAs<MeetingTranscript>(QStringLiteral("transcript.json"), id); });
        QVERIFY(stored && *stored == *saved);
    }

    void reprocessingKeepsLabelsAndPrunesEvidence()
    {
        StoreFixture f;
        const QUuid id = f.create();
        const QUuid bob = QUuid::createUuid();
        // First processing: S1 spoke 0–10, S2 10–20; the call showed Bob speaking 10–20.
        const MeetingTranscript first = transcript({line("s0", "S1", 0, 5), line("s5000", "S1", 5, 10), line("s10000", "S2", 10, 15),
                                                    line("s15000", "S2", 15, 20)},
                                                   {QStringLiteral("S1"), QStringLiteral("S2")}, false);
        const MeetingSpeakerEvidence evidence{1, {{bob, kOrigin + 10'000'000'000ULL, kOrigin + 20'000'000'000ULL}}};
        f.call([&](MeetingStore &s) { writeSpeakerEvidence(s, evidence, id); });
        auto saved = f.call([&](MeetingStore &s) { return saveProcessedTranscript(s, first, id, kOrigin, {bob}, {}, {}); });
        QVERIFY(saved.ok());
        QCOMPARE(ids(*saved), (QStringList{"S1", "S2"}));
        auto edits = f.call([&](MeetingStore &s) { return s.edits(id); });
        QCOMPARE(edits->speakerContacts.value(QStringLiteral("S2")), bob);
        QCOMPARE(edits->automaticSpeakerContacts.value(QStringLiteral("S2")), bob);
        QCOMPARE(edits->version, 2);

        // The user names S2 by hand; processing again splits S2's time between two new voices.
        MeetingEdits named = *edits;
        named.speakerNames.insert(QStringLiteral("S2"), QStringLiteral("Robert"));
        QVERIFY(f.call([&](MeetingStore &s) { return s.writeFile(named.toJson(), QStringLiteral("edits.json"), id); }).ok());
        const MeetingTranscript again = transcript({line("s0", "S1", 0, 5), line("s5000", "S1", 5, 10), line("s10000", "S2", 10, 15),
                                                    line("s15001", "S3", 15, 20)},
                                                   {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")}, false);
        auto second = f.call([&](MeetingStore &s) { return saveProcessedTranscript(s, again, id, kOrigin, {bob}, {}, {}); });
        QVERIFY(second.ok());
        QCOMPARE(ids(*second), (QStringList{"S1", "S3", "S4"}));
        QCOMPARE(second->highestSpeakerOrdinal, 4);
        // The evidence around S2's old time no longer names anyone.
        auto pruned = f.call([&](MeetingStore &s) { return s.readFileAs<MeetingSpeakerEvidence>(kSpeakerEvidenceFile, id); });
        QVERIFY(pruned && pruned->spans.empty());
        QCOMPARE(f.call([&](MeetingStore &s) { return s.record(id); })->transcriptRevision, 2);

        // Processed once more with the same voices, every label stays.
        auto third = f.call([&](MeetingStore &s) { return saveProcessedTranscript(s, again, id, kOrigin, {bob}, {}, {}); });
        QVERIFY(third.ok());
        QCOMPARE(ids(*third), (QStringList{"S1", "S3", "S4"}));
    }

    void refusals()
    {
        StoreFixture f;
        const QUuid id = f.create();
        const QByteArray newer = R"({"version":2,"mode":"remote","languages":[],"speakersSeparated":true,"speakers":[],"utterances":[]})";
        QVERIFY(writeBytes(f.path(id, QStringLiteral("transcript.json")), newer));
        auto refused = f.call([&](MeetingStore &s) { return saveProcessedTranscript(s, MeetingTranscript{}, id, 0, {}, {}, {}); });
        QVERIFY(!refused.ok() && MeetingStore::is(refused.error(), MeetingStore::StoreError::ReadOnly));
        QCOMPARE(readBytes(f.path(id, QStringLiteral("transcript.json"))), newer);
        QVERIFY(writeBytes(f.path(id, QStringLiteral("transcript.json")), "{broken"));
        QVERIFY(!f.call([&](MeetingStore &s) { return saveProcessedTranscript(s, MeetingTranscript{}, id, 0, {}, {}, {}); }).ok());
        QCOMPARE(readBytes(f.path(id, QStringLiteral("transcript.json"))), QByteArray("{broken"));
    }

    void evidenceFileAfterProcessing()
    {
        StoreFixture f;
        const QUuid id = f.create();
        f.call([&](MeetingStore &s) { writeSpeakerEvidence(s, MeetingSpeakerEvidence{}, id); });
        QVERIFY(!QFileInfo::exists(f.path(id, kSpeakerEvidenceFile)));
        f.call([&](MeetingStore &s) { writeSpeakerEvidence(s, MeetingSpeakerEvidence{1, {{QUuid::createUuid(), 1, 2}}}, id); });
        QVERIFY(QFileInfo::exists(f.path(id, kSpeakerEvidenceFile)));
        f.call([&](MeetingStore &s) { discardSpeakerEvidence(s, id); });
        QVERIFY(!QFileInfo::exists(f.path(id, kSpeakerEvidenceFile)));
        QVERIFY(writeBytes(f.path(id, kSpeakerEvidenceFile), R"({"version":2,"spans":[]})"));
        f.call([&](MeetingStore &s) { discardSpeakerEvidence(s, id); });
        QVERIFY(QFileInfo::exists(f.path(id, kSpeakerEvidenceFile)));
    }
};

QTEST_GUILESS_MAIN(tst_MeetingTranscriptSave)
#include "tst_MeetingTranscriptSave.moc"
