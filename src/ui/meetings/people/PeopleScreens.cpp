/*
 * Builds the people views over fixed data and registers each under a name and a size in the screen
 * catalogue. A fixture writes a small meeting library to a temporary folder and loads a document
 * from it, and the picker, form, mention card and note line screens read that document; the avatar
 * screen needs none. The views refer to the document without owning it, so each backdrop holds a
 * share of the fixture. Registration hands over functions, so a fixture is made only when one of
 * them is called.
 */
#include "ui/meetings/people/PeopleScreens.h"

#include "core/StoredJson.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/records/MeetingTranscript.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/meetings/people/ApplicationIcons.h"
#include "ui/meetings/people/MeetingMentionHit.h"
#include "ui/meetings/people/MeetingNoteMentionInput.h"
#include "ui/meetings/people/MeetingPersonForm.h"
#include "ui/meetings/people/MeetingPersonPicker.h"
#include "ui/design/controls/PersonAvatars.h"
#include "ui/screens/ScreenBackdrop.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

namespace qh {

namespace {

// A meeting of four speakers with three contacts, one bound to a speaker, in a library of its own.
struct PeopleFixture {
    // Members are destroyed in reverse order, so the document goes before the people and the store
    // it was built over, and the folder is removed after all of them. Moving this field down would
    // delete the files while the stores still exist.
    QTemporaryDir dir;
    std::unique_ptr<MeetingStore> store;
    std::unique_ptr<MeetingPeopleStore> people;
    std::unique_ptr<MeetingDocument> document;
    MeetingPerson ana;
    MeetingPerson doz;

    // The order here matters: people.json is written before the people store is built over it, and
    // the meeting's three files are written before the document loads. When the constructor
    // returns, the document has finished loading and a screen can use it at once.
    explicit PeopleFixture(Clock &clock)
    {
        const QString root = dir.path() + QStringLiteral("/Meetings");
        // QFile creates no missing folders, so the root must exist before people.json is opened in
        // it.
        QDir().mkpath(root);
        store = std::make_unique<MeetingStore>(root, clock);
        // The contacts under fixed ids: one without a voice takes the colour its id hashes to,
        // the same at every render.
        const auto contact = [](const QString &name, const std::optional<QString> &email) {
            // A version 5 UUID is a hash of its namespace and name, so "people-screens Ana Lima"
            // gives the same id on each run. Changing a contact's name here therefore changes its
            // id as well.
            return MeetingPerson{QUuid::createUuidV5(QUuid(), QStringLiteral("people-screens ") + name), name, email};
        };
        // Ana and Doz are kept as members because the screens pass them on: Ana as the linked or
        // edited person, Doz by id in a note's mention. The third contact is only written to the
        // file.
        ana = contact(QStringLiteral("Ana Lima"), QStringLiteral("ana@example.com"));
        doz = contact(QStringLiteral("Doz Okafor"), std::nullopt);
        QJsonArray list;
        for (const MeetingPerson &p : {ana, doz, contact(QStringLiteral("Zoë Élan"), QStringLiteral("zoe@example.com"))}) {
            QJsonObject entry{{QStringLiteral("id"), json::uuidText(p.id)}, {QStringLiteral("name"), p.name}};
            // A contact without an email has no such key at all, rather than a null value. Doz is
            // written with just an id and a name.
            if (p.email)
                entry.insert(QStringLiteral("email"), *p.email);
            list.append(entry);
        }
        QFile file(root + QStringLiteral("/people.json"));
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(QJsonObject{{QStringLiteral("people"), list}, {QStringLiteral("version"), 1}}).toJson());
        // Closing flushes what QFile has buffered, so the store made on the next line can read the
        // whole file.
        file.close();
        people = std::make_unique<MeetingPeopleStore>(root + QStringLiteral("/people.json"));

        MeetingRecord record;
        record.id = QUuid::createUuidV5(QUuid(), QStringLiteral("people-screens"));
        // The start is a constant and not the clock's time, so a date taken from it doesn't differ
        // between renders.
        record.startedAt = json::fromReferenceSeconds(800000000);
        record.title = QStringLiteral("Weekly sync");
        record.phase = MeetingPhase::Ready;
        MeetingTranscript transcript;
        for (const char *id : {"S0", "S1", "S2", "S3"}) {
            MeetingTranscript::Speaker speaker;
            speaker.id = QString::fromLatin1(id);
            // S0 alone is the user's own speaker; S1 to S3 are the other people in the meeting.
            speaker.isSelf = speaker.id == QLatin1String("S0");
            transcript.speakers.push_back(speaker);
            MeetingTranscript::Utterance u;
            u.id = speaker.id + QStringLiteral("-1");
            u.speaker = speaker.id;
            // The size is read before this utterance is added, so the starts are 0, 10, 20 and 30.
            // With the 8 added below, the ends are 8, 18, 28 and 38, which leaves a gap of 2
            // between one speaker and the next.
            u.start = transcript.utterances.size() * 10.0;
            u.end = u.start + 8;
            u.text = QStringLiteral("Hello");
            transcript.utterances.push_back(u);
        }
        MeetingEdits edits;
        // S1 is bound to a contact by id, while S2 and S3 get only a typed name. Mentions of S1
        // and S2 thus show the two cases, a speaker with a contact and one without. S0 gets
        // neither.
        edits.speakerContacts.insert(QStringLiteral("S1"), ana.id);
        edits.speakerNames.insert(QStringLiteral("S2"), QStringLiteral("Bo Chen"));
        edits.speakerNames.insert(QStringLiteral("S3"), QStringLiteral("Cy Park"));
        store->sync([&](MeetingStore &s) {
            // The folder has to be there before the files go in. All three are written under the
            // record's id, the same id the document is opened with below.
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
            (void)s.writeFile(transcript.toJson(), QStringLiteral("transcript.json"), record.id);
            (void)s.writeFile(edits.toJson(), QStringLiteral("edits.json"), record.id);
        });
        document = std::make_unique<MeetingDocument>(record.id, *store, *people, QStringLiteral("Mary"));
        // waitFor runs an event loop until the task ends, which lets a plain constructor wait for
        // a coroutine.
        QCoro::waitFor(document->load());
    }
};

// The screen's backdrop, keeping the fixture alive until its views are gone.
QCoro::Task<bool> stored(MeetingPerson)
{
    // Accepts the person and reports success without keeping anything, as the picker's selection
    // callback.
    co_return true;
}

// Three rows compare the same widgets over sizes and counts: single and overlapping faces, then
// piles, then app tiles. Each row ends in a stretch, so its widgets keep to the left instead of
// spreading over the width.
QWidget *avatarsScreen(ScreenContext &)
{
    auto *stage = new ScreenBackdrop(QHColor::backgroundTertiary);
    auto *column = new QVBoxLayout(stage);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *avatars = new QHBoxLayout;
    avatars->setSpacing(12);
    // One name at four sizes, so only the size differs from one avatar to the next.
    for (double size : {20.0, 28.0, 32.0, 48.0})
        avatars->addWidget(new LetterAvatar(QStringLiteral("Mara Lind"), size, stage), 0, Qt::AlignVCenter);
    // Two edge cases for the letter: no name at all, and on the next line a name that starts with
    // a small accented letter.
    avatars->addWidget(new LetterAvatar(std::nullopt, 32, stage), 0, Qt::AlignVCenter);
    avatars->addWidget(new LetterAvatar(QStringLiteral("élodie"), 32, stage), 0, Qt::AlignVCenter);
    avatars->addWidget(new OverlappingFaces({"Ana", "Bo", "Cy", "Di", "Ed"}, 28, QHColor::background, stage),
                       0, Qt::AlignVCenter);
    avatars->addStretch(1);
    column->addLayout(avatars);
    auto *piles = new QHBoxLayout;
    piles->setSpacing(12);
    const QStringList names{"Ana", "Bo", "Cy", "Di", "Ed", "Fa", "Gu"};
    // The counts run from an empty pile to the full list. mid(0, n) takes the first n names, so 3
    // gives Ana, Bo and Cy, and 0 gives an empty list.
    for (int n : {0, 1, 2, 3, 4, 7})
        piles->addWidget(new MeetingFacepile(names.mid(0, n), 40, stage), 0, Qt::AlignVCenter);
    // The four names of an earlier pile again at 24 instead of 40, to compare the two sizes.
    piles->addWidget(new MeetingFacepile(names.mid(0, 4), 24, stage), 0, Qt::AlignVCenter);
    piles->addStretch(1);
    column->addLayout(piles);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    // The first and last tiles have no app, at 40 and at 24. The two between them have one, first
    // without its third value and then with it, and only the latter passes true for the flag.
    tiles->addWidget(new MeetingAppTile(std::nullopt, 40, false, ApplicationIconCache::shared(), stage));
    tiles->addWidget(new MeetingAppTile(MeetingApp{QStringLiteral("us.zoom.Zoom"), QStringLiteral("Zoom"), std::nullopt}, 40, false,
                                        ApplicationIconCache::shared(), stage));
    tiles->addWidget(new MeetingAppTile(MeetingApp{QString(), QStringLiteral("Whereby"), QStringLiteral("whereby")}, 40, true,
                                        ApplicationIconCache::shared(), stage));
    tiles->addWidget(new MeetingAppTile(std::nullopt, 24, false, ApplicationIconCache::shared(), stage));
    tiles->addStretch(1);
    column->addLayout(tiles);
    column->addStretch(1);
    return stage;
}

// Puts one widget of a fixed width at the top centre of a backdrop. A width of 280 on a screen 340
// wide leaves 60, so 30 on each side, which is more than the margin of 24.
QWidget *centred(std::shared_ptr<PeopleFixture> fixture, const std::function<QWidget *(QWidget *)> &make, int width)
{
    // The backdrop takes over this share of the fixture, and the parameter is empty afterwards.
    // The content is made later, so `make` has to bring its own pointer to the document.
    auto *stage = new ScreenBackdrop(QHColor::backgroundTertiary, std::move(fixture));
    auto *column = new QVBoxLayout(stage);
    column->setContentsMargins(24, 24, 24, 24);
    QWidget *content = make(stage);
    content->setFixedWidth(width);
    column->addWidget(content, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
    return stage;
}

// Builds the picker for three catalogue entries: plain, with a person already linked, and with a
// query typed in. The query and the link are independent of each other.
QWidget *pickerScreen(ScreenContext &context, const QString &query, bool linked)
{
    auto fixture = std::make_shared<PeopleFixture>(context.clock());
    // A plain pointer is enough for the lambda, since centred calls it before returning. The
    // picker made there goes on using the document, which the backdrop's share of the fixture
    // keeps alive.
    auto *doc = fixture->document.get();
    const MeetingPerson ana = fixture->ana;
    return centred(fixture, [doc, query, linked, ana](QWidget *parent) -> QWidget * {
        MeetingPersonPicker::Options options;
        options.initialQuery = query;
        // The callbacks finish at once with true, so a choice made in the screen counts as having
        // succeeded.
        options.onSelectSpeaker = [](QString) -> QCoro::Task<bool> { co_return true; };
        options.onSelect = stored;
        // The current person and the unlink callback are set together, so unlinking is offered
        // only where there is a link to remove.
        if (linked) {
            options.currentPerson = ana;
            options.onUnlink = []() -> QCoro::Task<bool> { co_return true; };
        }
        return new MeetingPersonPicker(*doc, options, parent);
    }, 280);
}

// One builder for both forms: editing passes Ana, and a new person is passed as nullopt. The text
// "Doz" and an empty callback are given in both cases.
QWidget *formScreen(ScreenContext &context, bool editing)
{
    auto fixture = std::make_shared<PeopleFixture>(context.clock());
    auto *doc = fixture->document.get();
    const MeetingPerson ana = fixture->ana;
    return centred(fixture, [doc, editing, ana](QWidget *parent) -> QWidget * {
        return new MeetingPersonForm(*doc, editing ? std::optional(ana) : std::nullopt, QStringLiteral("Doz"), {}, parent);
    }, 280);
}

// A note line whose mention of a linked speaker is hovered: its card in the popover below it,
// framed and shadowed as the window's popovers are.
QWidget *mentionCardScreen(ScreenContext &context)
{
    auto fixture = std::make_shared<PeopleFixture>(context.clock());
    auto *stage = new ScreenBackdrop(QHColor::backgroundTertiary, fixture);
    // The card opens in a popover, so this stage is given an overlay host; the other screens here
    // open none and have no host.
    new QHOverlayHost(stage, context.clock());
    auto *column = new QVBoxLayout(stage);
    column->setContentsMargins(24, 16, 24, 16);
    NoteMentionLine line;
    line.document = fixture->document.get();
    line.text = QStringLiteral("Ask Ana Lima about the launch date");
    // The offset counts from zero: "Ask " takes 0 to 3, so the name starts at 4. It must match the
    // text, or the span would cover other letters. S1 is the speaker the fixture binds to Ana's
    // contact.
    line.spans = {{4, QStringLiteral("Ana Lima"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), false}};
    line.style.spec = QHFontSpec{QHFontFamily::figtree, 15, 400, false, {}};
    line.style.lineHeight = 22;
    column->addWidget(new MeetingNoteMentionInput(line, context.clock(), nullptr, stage));
    column->addStretch(1);
    // The hover is played only once the screen is shown. The callback refers to the context, so
    // the context must still exist when it runs.
    context.afterShown([stage, &context] {
        auto *hit = stage->findChild<MeetingMentionHit *>();
        // Without a hit there is nothing to hover, so the screen is reported as failed instead of
        // being rendered without its card.
        if (!hit)
            return context.fail(QStringLiteral("the mention has no hit"));
        // The hover has to come before the clock moves, because the opening delay counts from it.
        // Advancing the clock by exactly that delay opens the card without any real waiting.
        hit->interaction().setOverLabel(true, true);
        context.clock().advance(MeetingMentionInteraction::openDelay);
    });
    return stage;
}

// Four lines show the states of a note: two mentions, a completed line with one mention, a focused
// line without mentions, and an empty line with a placeholder.
QWidget *noteLineScreen(ScreenContext &context)
{
    auto fixture = std::make_shared<PeopleFixture>(context.clock());
    // The fixture is copied into the backdrop and not moved, because the lines below still read
    // the document and Doz's id from it.
    auto *stage = new ScreenBackdrop(QHColor::backgroundTertiary, fixture);
    auto *column = new QVBoxLayout(stage);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    QHTextStyle style;
    style.spec = QHFontSpec{QHFontFamily::figtree, 15, 400, false, {}};
    style.lineHeight = 22;
    // Captures by reference, which is fine since it is called only inside this function. Each call
    // adds one input to the column in order.
    auto line = [&](const QString &text, std::vector<MeetingMentionSpan> spans, bool focused, bool completed,
                    std::optional<QString> placeholder = {}) {
        NoteMentionLine l;
        l.document = fixture->document.get();
        l.text = text;
        l.spans = std::move(spans);
        l.style = style;
        l.completed = completed;
        l.focused = focused;
        l.placeholder = std::move(placeholder);
        column->addWidget(new MeetingNoteMentionInput(l, context.clock(), nullptr, stage));
    };
    const QString first = QStringLiteral("Ask Ana Lima and Bo Chen about the launch date");
    // The second offset follows from the first: "Ana Lima" starts at 4 and is 8 long, and " and "
    // adds 5, so "Bo Chen" starts at 17. Change the sentence and both offsets must be counted
    // again.
    line(first,
         {{4, QStringLiteral("Ana Lima"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), false},
          {17, QStringLiteral("Bo Chen"), MeetingMentionTarget::forSpeaker(QStringLiteral("S2")), true}},
         false, false);
    // This mention points straight at a contact instead of a speaker. "Send the deck to " is 17
    // characters long, hence the offset.
    line(QStringLiteral("Send the deck to Doz Okafor"),
         {{17, QStringLiteral("Doz Okafor"), MeetingMentionTarget::forContact(fixture->doz.id), true}}, false, true);
    // The trailing "@" has no span, so it stays ordinary text.
    line(QStringLiteral("Plain text while editing, @"), {}, true, false);
    line(QString(), {}, false, false, QStringLiteral("Add a note"));
    column->addStretch(1);
    return stage;
}

} // namespace

// The catalogue's functions take only a context, so the lambdas fix the remaining arguments of the
// shared builders. Each name stands for one case of a view.
void registerMeetingPeopleScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("meeting-people-avatars"), QSize(520, 220), avatarsScreen);
    catalogue.add(QStringLiteral("meeting-person-picker"), QSize(340, 480),
                  [](ScreenContext &c) { return pickerScreen(c, QString(), false); });
    catalogue.add(QStringLiteral("meeting-person-picker-linked"), QSize(340, 480),
                  [](ScreenContext &c) { return pickerScreen(c, QString(), true); });
    // "Quentin" occurs in no contact and no speaker name of the fixture, so the search finds
    // nobody.
    catalogue.add(QStringLiteral("meeting-person-picker-no-match"), QSize(340, 260),
                  [](ScreenContext &c) { return pickerScreen(c, QStringLiteral("Quentin"), false); });
    catalogue.add(QStringLiteral("meeting-person-form"), QSize(340, 280), [](ScreenContext &c) { return formScreen(c, false); });
    catalogue.add(QStringLiteral("meeting-person-form-edit"), QSize(340, 280), [](ScreenContext &c) { return formScreen(c, true); });
    catalogue.add(QStringLiteral("meeting-mention-card"), QSize(380, 170), mentionCardScreen);
    catalogue.add(QStringLiteral("meeting-note-line"), QSize(520, 200), noteLineScreen);
}

} // namespace qh
