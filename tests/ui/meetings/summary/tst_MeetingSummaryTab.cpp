#include "SummaryFixture.h"

#include "ui/design/QHButton.h"
#include "ui/design/QHCollapsible.h"
#include "ui/design/QHIconButton.h"
#include "ui/meetings/kit/CitationPills.h"
#include "ui/meetings/summary/MeetingSummaryTab.h"
#include "ui/meetings/summary/MeetingSummaryText.h"
#include "ui/meetings/summary/SummaryBlocks.h"
#include "ui/meetings/summary/TaskCheckbox.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

const QUuid noteID = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

// Notes with every kind of section; the AI wrote the user note's identifier in lower case.
Json fullNotes()
{
    MeetingNotesDocument d = aiNotesDocument(QStringLiteral("g1"), {QStringLiteral("Send the deck"), QStringLiteral("Book the room")});
    auto &n = d.notes;
    n.gist = QStringLiteral("Launch moves to May.");
    n.meetingType = QStringLiteral("planning");
    n.decisions = {{QStringLiteral("Ship in May"), {QStringLiteral("m0")}, {}}, {QString(), {}, {}}};
    MeetingNotesPayload::Section topic;
    topic.heading = QStringLiteral("Budget");
    topic.bullets = {{QStringLiteral("Costs <b>rose</b>"), {}, {QStringLiteral("Mostly travel")}}};
    topic.firstSource = QStringLiteral("m0");
    topic.lastSource = QStringLiteral("m10000");
    MeetingNotesPayload::Section empty;
    n.sections = {topic, empty};
    n.keyFacts = {{QString(), QStringLiteral("10k"), {}}};
    n.quotes = {{QStringLiteral("S1"), QStringLiteral("We can do it"), QStringLiteral("m10000")}};
    n.participants = {{QStringLiteral("S1"), QString(), {}}};
    n.risks = {{QStringLiteral("Vendor delay"), {}, {}}};
    n.userNotes = {{noteID.toString(QUuid::WithoutBraces).toLower(), QStringLiteral("Confirmed by finance"), {}}};
    return d.toJson();
}

struct Tab {
    SummaryMeeting m;
    std::unique_ptr<MeetingSummaryTab> tab;
    explicit Tab(bool readOnly = false, bool stale = false) : m(fullNotes(), stale)
    {
        MeetingUserNote note;
        note.id = noteID;
        note.at = 12;
        note.text = QStringLiteral("Budget");
        QVERIFY(QCoro::waitFor(m.document->saveUserNotes({note}, std::nullopt, QDateTime::currentDateTimeUtc())));
        MeetingSummaryTab::Services services;
        services.drafts = &m.drafts;
        services.store = m.f.store.get();
        services.clock = &m.f.clock;
        services.now = [] {
            const QTimeZone zone("UTC");
            return ActionItemDueLabel::Now{QDateTime(QDate(2026, 10, 29), QTime(9, 0), zone), zone,
                                           QLocale(QLocale::English, QLocale::UnitedStates)};
        };
        if (readOnly) {
            m.f.call([this](MeetingStore &s) { s.markReadOnly(m.id); });
            QCoro::waitFor(m.document->load());
        }
        tab = std::make_unique<MeetingSummaryTab>(*m.document, std::move(services));
        tab->resize(960, 1600);
    }
    QStringList sections() const
    {
        QStringList ids;
        for (QObject *child : tab->children())
            if (auto *w = qobject_cast<QWidget *>(child); w && !w->objectName().isEmpty() && !w->isHidden())
                ids << w->objectName();
        return ids;
    }
};

} // namespace

class tst_MeetingSummaryTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sectionsComeInTheirFixedOrder()
    {
        Tab t;
        // Empty topics, participants without a summary and lists of empty texts take no space.
        QCOMPARE(t.sections(), (QStringList{QStringLiteral("summary-header"), QStringLiteral("lead"), QStringLiteral("next-steps"),
                                            QStringLiteral("decisions"), QStringLiteral("section-0"), QStringLiteral("key-facts"),
                                            QStringLiteral("quotes"), QStringLiteral("risks"), QStringLiteral("your-notes")}));
        QVERIFY(t.tab->find(QStringLiteral("decision-0")));
        QVERIFY(!t.tab->find(QStringLiteral("decision-1")));
        QVERIFY(t.tab->find(QStringLiteral("section-0-0-detail-0")));
        QVERIFY(t.tab->find(QStringLiteral("fact-0"))); // a value without a label still gets a row
        QVERIFY(!t.tab->find(QStringLiteral("participant-0")));
    }

    // The AI's addition names the note in lower case; the addition row still follows its note.
    void anAdditionInLowerCaseFindsItsNote()
    {
        Tab t;
        const QString id = QStringLiteral("your-note-") + noteID.toString(QUuid::WithoutBraces).toUpper();
        QVERIFY(t.tab->find(id));
        QVERIFY(t.tab->find(id + QStringLiteral("-addition")));
        QVERIFY(t.tab->find(id + QStringLiteral("-addition"))->findChild<AIAdditionStyle *>());
    }

    void theTopicPillCitesItsFirstLine()
    {
        Tab t;
        QSignalSpy cited(t.tab.get(), &MeetingSummaryTab::cited);
        SummaryHeading *heading = t.tab->heading(QStringLiteral("section-0"));
        QVERIFY(heading);
        auto *pill = heading->findChild<CitationPillButton *>();
        QVERIFY(pill);
        QCOMPARE(pill->text(), QStringLiteral("00:00–00:10"));
        pill->click();
        QCOMPARE(cited.count(), 1);
        QCOMPARE(cited[0][0].toString(), QStringLiteral("m0"));
        QCOMPARE(cited[0][1].toString(), QStringLiteral("section-0"));
    }

    void foldingOneSectionLeavesTheOthers()
    {
        Tab t;
        t.tab->toggleSection(QStringLiteral("decisions"));
        QVERIFY(t.tab->heading(QStringLiteral("decisions"))->isFolded());
        QVERIFY(!t.tab->heading(QStringLiteral("risks"))->isFolded());
        QVERIFY(!t.tab->find(QStringLiteral("decisions"))->findChild<QHCollapsible *>()->isExpanded());
        t.tab->toggleSection(QStringLiteral("decisions"));
        QVERIFY(!t.tab->heading(QStringLiteral("decisions"))->isFolded());
        QVERIFY(t.tab->find(QStringLiteral("decision-0")));
    }

    void toggleAskingForTheOppositeState()
    {
        Tab t;
        QSignalSpy toggled(t.tab.get(), &MeetingSummaryTab::actionToggleRequested);
        auto *box = t.tab->find(QStringLiteral("action-1"))->findChild<TaskCheckbox *>();
        QVERIFY(box);
        QCOMPARE(box->label(), QStringLiteral("Book the room"));
        Q_EMIT box->toggleRequested();
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled[0][0].value<qsizetype>(), qsizetype(1));
        QCOMPARE(toggled[0][1].toBool(), true);
    }

    // Markup in the notes reaches the clipboard as the characters it is made of.
    void copiesHoldNoHtmlFromTheNotes()
    {
        Tab t;
        QApplication::clipboard()->clear();
        t.tab->copySection(QStringLiteral("section-0"));
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        QVERIFY2(data->text().contains(QStringLiteral("Costs <b>rose</b>")), qPrintable(data->text()));
        QVERIFY(!data->html().contains(QStringLiteral("<b>rose")));
        QSignalSpy copied(t.tab.get(), &MeetingSummaryTab::copied);
        t.tab->findChild<QHIconButton *>(QStringLiteral("copy-notes"))->click();
        QCOMPARE(copied.count(), 1);
        QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("Ship in May")));
    }

    // A saved correction shows "Edited" beside the piece; the save's reload waits for the open
    // editor instead of closing it under the user.
    void aSavedEditIsMarkedOnceTheEditorCloses()
    {
        Tab t;
        const QString key = MeetingSummaryWiring::fieldKey(MeetingSummaryField::indexed(MeetingSummaryField::Kind::Decision, 0));
        auto *text = t.tab->findChild<MeetingSummaryText *>(key);
        QVERIFY(text);
        text->beginEditing();
        QVERIFY(text->isEditing());
        text->draft()->update(QStringLiteral("Ship in June"));
        QCoro::waitFor(text->draft()->flush());
        QCoro::waitFor(t.m.document->load());
        QCoreApplication::processEvents();
        QVERIFY(t.tab->rebuildPending());
        QVERIFY(text->isEditing()); // still the same editor
        text->endEditing(text->draft().get());
        QTRY_VERIFY(!t.tab->rebuildPending());
        QTRY_VERIFY(t.tab->findChild<MeetingSummaryText *>(key) && t.tab->findChild<MeetingSummaryText *>(key) != text);
        QStringList labels;
        for (auto *label : t.tab->find(QStringLiteral("decision-0"))->findChildren<SummaryLabel *>())
            labels << label->text();
        QCOMPARE(labels, QStringList{QStringLiteral("Edited")});
        QCOMPARE(t.m.stored().decisions[0].text, QStringLiteral("Ship in June"));
    }

    void aReadOnlyMeetingOnlyShows()
    {
        Tab t(true);
        QVERIFY(t.m.document->isReadOnly());
        // The topic heading is plain text, and no piece opens an editor.
        QVERIFY(!t.tab->heading(QStringLiteral("section-0"))->findChild<MeetingSummaryText *>());
        const auto texts = t.tab->findChildren<MeetingSummaryText *>();
        QVERIFY(!texts.isEmpty());
        for (MeetingSummaryText *text : texts) {
            text->beginEditing();
            QVERIFY(!text->isEditing());
        }
        QVERIFY(t.m.drafts.pending().empty());
    }

    void staleNotesOfferARewrite_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("editable") << false;
        QTest::newRow("read-only") << true;
    }

    void staleNotesOfferARewrite()
    {
        QFETCH(bool, readOnly);
        Tab t(readOnly, true);
        QCOMPARE(t.sections().mid(0, 3), (QStringList{QStringLiteral("summary-header"), QStringLiteral("stale-notice"), QStringLiteral("lead")}));
        QSignalSpy rewrite(t.tab.get(), &MeetingSummaryTab::rewriteRequested);
        auto *update = t.tab->find(QStringLiteral("stale-notice"))->findChild<QHButton *>();
        QVERIFY(update);
        QCOMPARE(update->text(), QStringLiteral("Update Summary"));
        update->click();
        QCOMPARE(rewrite.count(), 1);
    }

    void theHeaderTellsReadingTimeAndType()
    {
        Tab t;
        QCOMPARE(t.tab->readingMinutes(), 1);
        QStringList texts;
        for (auto *label : t.tab->find(QStringLiteral("summary-header"))->findChildren<SummaryLabel *>())
            texts << label->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("1 min read"), QStringLiteral("•"), QStringLiteral("Planning")}));
    }
};

QTEST_MAIN(tst_MeetingSummaryTab)
#include "tst_MeetingSummaryTab.moc"
