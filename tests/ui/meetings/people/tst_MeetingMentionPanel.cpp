/*
 * Drives the panel a meeting mention opens, from the unlink offer and the stored choice to what
 * its card, picker and form draw and tell a screen reader. The usual path starts at a meeting
 * whose speaker S1 is linked to Ana while S2 is not. A hit or a bare panel is built for one of
 * them, and its interaction object is then moved by hover, by a manual clock or by a pin. Panel
 * and interaction share that state, so a test changes one and reads the other. Tests that measure
 * or compare pixels in a window wait until it is exposed.
 */
#include "PeopleFixture.h"

#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/people/MeetingMentionButton.h"
#include "ui/meetings/people/MeetingMentionHit.h"
#include "ui/meetings/people/MeetingPersonForm.h"
#include "ui/meetings/people/MeetingPersonPanel.h"
#include "ui/meetings/people/MeetingPersonPicker.h"
#include "ui/meetings/people/PeopleScreens.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>

using namespace qh;
using namespace qh::test;
using Panel = MeetingMentionInteraction::Panel;

namespace {

// Members are destroyed in reverse order, so the document goes before the meeting it was opened
// from.
struct Linked {
    PeopleMeeting m;
    MeetingPerson ana;
    std::unique_ptr<MeetingDocument> doc;
    ManualClock clock;
    Linked()
    {
        ana = m.addContact(QStringLiteral("Ana"), QStringLiteral("ana@example.com"));
        MeetingEdits edits;
        edits.speakerContacts.insert(QStringLiteral("S1"), ana.id);
        // The link is written before the document is opened, so the document starts out with S1
        // already belonging to Ana. S2 gets no entry, which makes it the unlinked speaker in the
        // tests below.
        m.writeEdits(edits);
        doc = m.open();
    }
    // The context holds plain pointers to this object's document and clock, so a Linked has to
    // outlive each panel or hit built from it. Without a counter, refreshLibrary stays empty,
    // which is how a test asks for a context that has no library.
    MeetingMentionContext context(int *refreshes = nullptr)
    {
        MeetingMentionContext c{doc.get(), {}, &clock};
        if (refreshes)
            c.refreshLibrary = [refreshes](QUuid) -> QCoro::Task<void> {
                // Captures of a coroutine lambda live in the closure, not in the coroutine's
                // frame. The count is raised before any suspension; a body that waited first would
                // need the closure to be still alive when it resumed.
                ++*refreshes;
                co_return;
            };
        return c;
    }
};

// Answers each choice with the given result, whoever the person is, and counts the calls. The
// counter is held by pointer and must outlive the panels that use the callback.
MeetingMentionPanel::Choose choosing(bool result, int *calls)
{
    return [result, calls](MeetingPerson) -> QCoro::Task<bool> {
        ++*calls;
        co_return result;
    };
}

} // namespace

// The slots share no fixture: each one builds what it needs as locals, so a test can run alone or
// in another order.
class tst_MeetingMentionPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The offer needs two things at once: the caller allows it, and the target is a speaker with a
    // person. The first row has both and each later row takes one away, so a row that fails names
    // the condition that broke.
    void unlinkOffered_data()
    {
        QTest::addColumn<QString>("target"); // "S1" linked speaker, "S2" unlinked speaker, "contact"
        QTest::addColumn<bool>("allowsUnlink");
        QTest::addColumn<bool>("offered");
        QTest::newRow("derived mention of a linked speaker") << "S1" << true << true;
        QTest::newRow("typed mention") << "S1" << false << false;
        QTest::newRow("speaker without a person") << "S2" << true << false;
        QTest::newRow("contact mention") << "contact" << true << false;
    }
    void unlinkOffered()
    {
        QFETCH(QString, target);
        QFETCH(bool, allowsUnlink);
        QFETCH(bool, offered);
        Linked l;
        MeetingMentionInteraction interaction(l.clock);
        // A contact's id exists only once the meeting has been built, so the table passes the word
        // "contact" and the real target is made here.
        const auto t = target == QLatin1String("contact") ? MeetingMentionTarget::forContact(l.ana.id) : MeetingMentionTarget::forSpeaker(target);
        int calls = 0;
        MeetingMentionPanel panel(l.context(), t, allowsUnlink, choosing(true, &calls), interaction);
        QCOMPARE(panel.offersUnlink(), offered);
        // The panel was built on this interaction, so the pin makes it build its picker. The offer
        // is then checked a second time, on the button the user would see.
        interaction.pin(Panel::picker);
        QVERIFY(panel.picker());
        QCOMPARE(panel.picker()->unlinkButton() != nullptr, offered);
    }

    // One pair of counters runs through three panels. The refreshes go 0, 1, 1 for a stored and
    // then a refused choice, so the library is read again only when the callback returned true.
    void choiceRefreshesTheLibraryOnlyWhenStored()
    {
        Linked l;
        MeetingMentionInteraction interaction(l.clock);
        int calls = 0;
        int refreshes = 0;
        MeetingMentionPanel stored(l.context(&refreshes), MeetingMentionTarget::forSpeaker("S2"), false, choosing(true, &calls), interaction);
        QVERIFY(await(stored.select(l.ana)));
        QCOMPARE(refreshes, 1);
        MeetingMentionPanel refused(l.context(&refreshes), MeetingMentionTarget::forSpeaker("S2"), false, choosing(false, &calls), interaction);
        QVERIFY(!await(refused.select(l.ana)));
        QCOMPARE(refreshes, 1);
        // Without a library a stored choice is still reported.
        MeetingMentionPanel bare(l.context(), MeetingMentionTarget::forSpeaker("S2"), false, choosing(true, &calls), interaction);
        QVERIFY(await(bare.select(l.ana)));
        // Three selects made three calls, the refused one included, so the unchanged refresh count
        // came from the false result and not from a select that stopped early.
        QCOMPARE(calls, 3);
    }

    // Hover shows the picker as a preview, and using it turns the preview into a pin. The test
    // holds on to the picker's address and its search text, because a rebuild at that moment would
    // lose what the user had typed.
    void usingAPreviewedPickerPinsTheSamePicker()
    {
        Linked l;
        MeetingMentionHit hit(l.context(), MeetingMentionTarget::forSpeaker("S2"), QStringLiteral("Person 2"), false,
                              [](MeetingPerson) -> QCoro::Task<bool> { co_return true; });
        // S2 has no person, so the hint speaks of assigning and the hover preview is the picker.
        // For the linked S1 the hint is "Change contact" and the preview is the card.
        QCOMPARE(hit.hint(), QStringLiteral("Assign contact"));
        QCOMPARE(hit.button()->hint(), QStringLiteral("Assign contact"));
        auto &interaction = hit.interaction();
        interaction.setOverLabel(true, false);
        // The delay runs on the manual clock, so nothing waits in real time. The hover has to be
        // set first, since the advance is what lets its delay run out.
        l.clock.advance(MeetingMentionInteraction::openDelay);
        QCOMPARE(interaction.preview(), std::optional(Panel::picker));
        // The panel is made without a parent, so the test owns it. Declared after the hit, it is
        // destroyed first, while the interaction it works with still exists.
        std::unique_ptr<MeetingMentionPanel> panel(hit.makePanel(nullptr));
        MeetingPersonPicker *picker = panel->picker();
        QVERIFY(picker);
        picker->searchField()->setText(QStringLiteral("an"));
        picker->choose(MeetingPersonChoice::addRow());
        QCOMPARE(interaction.pinned(), std::optional(Panel::picker));
        QCOMPARE(panel->picker(), picker);
        QCOMPARE(picker->model().query(), QStringLiteral("an"));
    }

    // A contact's identity and its pencil stand in a row 8 apart with a flexible space between
    // them, so the space keeps that spacing on both of its sides: 16 points at the least, in the
    // mention's card and in the picker's current-contact row alike.
    void theIdentityKeepsItsDistanceFromThePencil_data()
    {
        QTest::addColumn<bool>("inCard");
        QTest::newRow("mention card") << true;
        QTest::newRow("picker's current contact") << false;
    }
    void theIdentityKeepsItsDistanceFromThePencil()
    {
        QFETCH(bool, inCard);
        Linked l;
        l.ana.name = QStringLiteral("Anastasia Konstantinopoulou-Vandenberghe of the Quarterly Planning Group");
        std::unique_ptr<MeetingMentionHit> hit;
        // Declared after hit, so the panel is destroyed before the hit whose interaction it uses.
        std::unique_ptr<QWidget> shown;
        if (inCard) {
            hit = std::make_unique<MeetingMentionHit>(l.context(), MeetingMentionTarget::forSpeaker("S1"), QStringLiteral("Ana"),
                                                      true, [](MeetingPerson) -> QCoro::Task<bool> { co_return true; });
            hit->interaction().setOverLabel(true, true);
            l.clock.advance(MeetingMentionInteraction::openDelay);
            shown.reset(hit->makePanel(nullptr));
        } else {
            MeetingPersonPicker::Options o;
            o.onSelect = [](MeetingPerson) -> QCoro::Task<bool> { co_return true; };
            // The picker takes its current contact from the options, so the long name reaches that
            // row without being stored in the document.
            o.currentPerson = l.ana;
            shown = std::make_unique<MeetingPersonPicker>(*l.doc, o);
        }
        shown->resize(280, 400);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        auto *identity = shown->findChild<MeetingPersonIdentity *>();
        QVERIFY(identity);
        // The search starts at the identity's own parent, so an icon button elsewhere in the
        // picker is not taken for this row's pencil.
        const auto *pencil = identity->parentWidget()->findChild<QHIconButton *>();
        QVERIFY(pencil);
        // Both edges are mapped to the shown widget before they are subtracted, so the result does
        // not depend on how deeply either is nested. An identity that ends at 220 needs a pencil
        // that starts at 236.
        const int identityRight = identity->mapTo(shown.get(), QPoint(identity->width(), 0)).x();
        QCOMPARE(pencil->mapTo(shown.get(), QPoint()).x() - identityRight, 16);
    }

    void cardEditPinsTheForm()
    {
        Linked l;
        MeetingMentionHit hit(l.context(), MeetingMentionTarget::forSpeaker("S1"), QStringLiteral("Ana"), true,
                              [](MeetingPerson) -> QCoro::Task<bool> { co_return true; });
        QCOMPARE(hit.hint(), QStringLiteral("Change contact"));
        auto &interaction = hit.interaction();
        interaction.setOverLabel(true, true);
        l.clock.advance(MeetingMentionInteraction::openDelay);
        std::unique_ptr<MeetingMentionPanel> panel(hit.makePanel(nullptr));
        QCOMPARE(panel->builtPanel(), std::optional(Panel::card));
        // This takes whichever button is found first, so the name check below is what proves it is
        // the edit button.
        auto *edit = panel->content()->findChild<QAbstractButton *>();
        QVERIFY(edit);
        QCOMPARE(edit->accessibleName(), QStringLiteral("Edit contact"));
        // The click has to change the pin and the built panel at once, as no event loop turn
        // follows before the comparisons. The button belongs to the card that the form replaces,
        // so it must not be used after this.
        edit->click();
        QCOMPARE(interaction.pinned(), std::optional(Panel::form));
        QCOMPARE(panel->builtPanel(), std::optional(Panel::form));
    }

    // In a popover the card, the picker and the form stand on the lg shadow whole: the popover's
    // frame casts it with room around them, and none casts one that the panel's bounds would cut.
    void theShadowKeepsItsRoomInThePopover()
    {
        Linked l;
        MeetingMentionHit hit(l.context(), MeetingMentionTarget::forSpeaker("S1"), QStringLiteral("Ana"), true,
                              [](MeetingPerson) -> QCoro::Task<bool> { co_return true; });
        auto &interaction = hit.interaction();
        interaction.setOverLabel(true, true);
        l.clock.advance(MeetingMentionInteraction::openDelay);
        // Declared after the hit, so the host and its child frame are destroyed while the
        // interaction still exists.
        QWidget host;
        host.resize(900, 700);
        auto *frame = new QHPopoverPanelFrame(&host);
        MeetingMentionPanel *panel = hit.makePanel(nullptr);
        frame->setContent(panel);
        frame->setFrame(QRectF(100, 100, 320, 200));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(panel->builtPanel(), std::optional(Panel::card));
        // The card goes first because it is already up as the hover preview and needs no pin. The
        // form and the picker are then pinned one after the other, each taking the place of the
        // panel before it.
        for (const Panel shown : {Panel::card, Panel::form, Panel::picker}) {
            if (shown != Panel::card)
                interaction.pin(shown);
            QCOMPARE(panel->builtPanel(), std::optional(shown));
            // Swapping the panel can leave layout and resize events waiting; they are handled here
            // so that the sizes below are the settled ones.
            QCoreApplication::processEvents();
            const QMarginsF room = frame->shadowMargins();
            QVERIFY(room.left() > 0 && room.bottom() > 0);
            // The frame is the panel plus the shadow's room on both sides: with margins of 10 left
            // and right, a panel 320 wide needs a frame 340 wide. Opposite margins are summed
            // before they are cut to whole pixels.
            QCOMPARE(frame->geometry().size(), panel->size() + QSize(int(room.left() + room.right()), int(room.top() + room.bottom())));
            QVERIFY2(panel->findChildren<QHShadowBackdrop *>().isEmpty(), "a shadow inside the panel ends at its bounds");
        }
    }

    // A picker that is the popover's content itself (a speaker's label, a summary field) leaves
    // its shadow to the frame too.
    void aPickerInAPopoverLeavesTheShadowToItsFrame()
    {
        Linked l;
        QWidget host;
        host.resize(900, 700);
        auto *frame = new QHPopoverPanelFrame(&host);
        auto *picker = new MeetingPersonPicker(*l.doc, MeetingPersonPicker::Options{});
        frame->setContent(picker);
        frame->setFrame(QRectF(100, 100, 320, 300));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(frame->shadowMargins().left() > 0);
        // Both checks are needed: with the margins alone the picker could still cast a second
        // shadow inside the frame's, and with this one alone there might be no shadow at all.
        QVERIFY(!picker->hasOwnShadow());
    }

    // The card's corners are the design system's continuous curve, not quarter circles: at the
    // pixel where the two differ most, the card's coverage is the continuous shape's.
    void theCardHasContinuousCorners()
    {
        QWidget window;
        auto *card = new MeetingPersonPanel(&window);
        // A shadow would add coverage around the corner and spoil the comparison with the bare
        // shapes.
        card->setCastsShadow(false);
        card->setGeometry(0, 0, 120, 80);
        const QRectF outer(0, 0, 120, 80);
        // Draws the reference shape in black on a transparent image, so the alpha of a pixel is
        // its coverage and the card's real colours do not matter.
        const auto coverage = [&](QHCornerStyle style) {
            QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // As the card draws itself: the fill, then its border inside the edge.
            p.fillPath(QHShapeTokens::roundedRect(outer, MeetingPersonPanel::cornerRadius, style), Qt::black);
            p.setPen(QPen(Qt::black, 1));
            // A pen 1 wide reaches 0.5 to each side of its path. Moving the path in by 0.5 makes
            // the border cover 0 to 1 from the edge, and the radius shrinks by the same 0.5 to
            // keep the curves parallel.
            p.drawPath(QHShapeTokens::roundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), MeetingPersonPanel::cornerRadius - 0.5, style));
            return image;
        };
        const QImage continuous = coverage(QHCornerStyle::continuous);
        const QImage circular = coverage(QHCornerStyle::circular);
        QImage drawn(card->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // Leaving out the window background flag keeps the corners transparent; filled by the
        // background, they would have full coverage whatever their shape.
        card->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        // How far an image's coverage of the top-left corner (where the continuous curve eases
        // out over about 1.53 radii) is from another's.
        const auto apart = [](const QImage &a, const QImage &b) {
            // Adds up the alpha differences over the 20 by 20 corner. One pixel that is solid in
            // one image and empty in the other counts 255.
            int sum = 0;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    sum += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
            return sum;
        };
        // Guards the next check: if the two references were nearly alike, being closer to one of
        // them would prove nothing.
        QVERIFY(apart(continuous, circular) > 255); // the two differ by more than a pixel's worth
        QVERIFY2(apart(drawn, continuous) < apart(drawn, circular),
                 qPrintable(QStringLiteral("%1 from continuous, %2 from quarter circles").arg(apart(drawn, continuous)).arg(apart(drawn, circular))));
    }

    // The catalogue's mention card is the hovered mention's popover, with its frame's shadow.
    void theCatalogueCardStandsInItsPopover()
    {
        ScreenCatalogue catalogue;
        registerMeetingPeopleScreens(catalogue);
        const Screen *screen = catalogue.find(QStringLiteral("meeting-mention-card"));
        QVERIFY(screen);
        // A fixed time keeps what the screen shows the same from run to run.
        ManualClock clock(ScreenContext::fixedNow());
        ScreenContext context(AppAppearance::light, false, clock);
        const std::unique_ptr<QWidget> top(screen->build(context));
        top->resize(screen->size);
        top->show();
        QVERIFY(QTest::qWaitForWindowExposed(top.get()));
        // These steps come from the context that build() was given and run once the window is
        // exposed. The failures are read after them, so a step that failed is reported too.
        for (const auto &step : context.takeShownSteps())
            step();
        QVERIFY2(context.failures().isEmpty(), qPrintable(context.failures().join(QLatin1Char('\n'))));
        QHPopoverPanelFrame *frame = nullptr;
        // The popover may need further event loop turns to appear, so the search is repeated until
        // it holds the mention's panel. The assignment comes first, so content() is not asked of a
        // null frame.
        QTRY_VERIFY((frame = top->findChild<QHPopoverPanelFrame *>()) && qobject_cast<MeetingMentionPanel *>(frame->content()));
        QCOMPARE(qobject_cast<MeetingMentionPanel *>(frame->content())->builtPanel(), std::optional(Panel::card));
        QVERIFY(frame->shadowMargins().left() > 0);
        // The frame's geometry includes the shadow's margins, so the shadow has to fit on the
        // screen as well as the card.
        QVERIFY(QRect(QPoint(), screen->size).contains(frame->geometry()));
    }

    // The card follows its contact while it shows: renamed elsewhere, it shows the new name; gone
    // from the speaker, it shows nothing. The form keeps what is being typed over a rename and
    // goes once its contact is gone.
    void theShownPanelFollowsItsContact_data()
    {
        QTest::addColumn<bool>("form");
        QTest::addColumn<bool>("unlink");
        QTest::newRow("card, renamed") << false << false;
        QTest::newRow("card, unlinked") << false << true;
        QTest::newRow("form, renamed") << true << false;
        QTest::newRow("form, unlinked") << true << true;
    }
    void theShownPanelFollowsItsContact()
    {
        QFETCH(bool, form);
        QFETCH(bool, unlink);
        Linked l;
        MeetingMentionHit hit(l.context(), MeetingMentionTarget::forSpeaker("S1"), QStringLiteral("Ana"), true,
                              [](MeetingPerson) -> QCoro::Task<bool> { co_return true; });
        auto &interaction = hit.interaction();
        interaction.setOverLabel(true, true);
        l.clock.advance(MeetingMentionInteraction::openDelay);
        std::unique_ptr<MeetingMentionPanel> panel(hit.makePanel(nullptr));
        if (form)
            panel->pin(Panel::form);
        // A QPointer turns null if the widget is deleted, so a form that was rebuilt cannot pass
        // the comparison below through a stale address.
        QPointer<QWidget> built = panel->content();
        QVERIFY(built);

        if (unlink) {
            // The unlink is a coroutine and is waited for, so the link is gone before the content
            // is read. Card and form end alike here, with no content.
            QVERIFY(QCoro::waitFor(l.doc->unlinkSpeaker(QStringLiteral("S1"))));
            QVERIFY(!panel->content());
            return;
        }
        // The copy keeps Ana's id, so the upsert changes the contact that S1 is linked to and does
        // not add another.
        MeetingPerson renamed = l.ana;
        renamed.name = QStringLiteral("Ana Lima");
        l.doc->upsertPerson(renamed);
        if (form) {
            QCOMPARE(panel->content(), built.data()); // the same form, with what was typed in it
            return;
        }
        // The card may have been built anew for the rename, so the identity is looked up from the
        // current content and not kept from before.
        auto *identity = panel->content() ? panel->content()->findChild<MeetingPersonIdentity *>() : nullptr;
        QVERIFY(identity);
        QCOMPARE(identity->person().name, QStringLiteral("Ana Lima"));
    }

    // A reader walking the card meets the contact once, name and address together, and no
    // separate texts of them after it.
    void theCardReadsItsContactOnce()
    {
        Linked l;
        MeetingMentionHit hit(l.context(), MeetingMentionTarget::forSpeaker("S1"), QStringLiteral("Ana"), true,
                              [](MeetingPerson) -> QCoro::Task<bool> { co_return true; });
        hit.interaction().setOverLabel(true, true);
        l.clock.advance(MeetingMentionInteraction::openDelay);
        std::unique_ptr<MeetingMentionPanel> panel(hit.makePanel(nullptr));
        QCOMPARE(panel->builtPanel(), std::optional(Panel::card));
        QStringList heard;
        // Walks the accessibility tree depth first and collects the names that hold "Ana". It is a
        // std::function so that it can call itself. A separate text of her name beneath the
        // identity would add a second entry and fail the comparison.
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *face) {
            for (int i = 0; face && i < face->childCount(); ++i) {
                QAccessibleInterface *child = face->child(i);
                if (!child)
                    continue;
                if (const QString name = child->text(QAccessible::Name); name.contains(QStringLiteral("Ana")))
                    heard << name;
                walk(child);
            }
        };
        walk(QAccessible::queryAccessibleInterface(panel.get()));
        QCOMPARE(heard, QStringList{QStringLiteral("Ana, ana@example.com")});
    }
};

QTEST_MAIN(tst_MeetingMentionPanel)
#include "tst_MeetingMentionPanel.moc"
