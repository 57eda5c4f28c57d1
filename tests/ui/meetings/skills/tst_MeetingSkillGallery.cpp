#include "FakeSkillCatalog.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/controls/QHTextArea.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/meetings/kit/SelectableText.h"
#include "ui/meetings/skills/MeetingSkillGallery.h"
#include "ui/meetings/skills/MeetingSkillGalleryModel.h"
#include "ui/meetings/skills/MeetingSkillGalleryPages.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace qh;
using namespace qh::test;
using namespace qh::skillgallery;
using Model = MeetingSkillGalleryModel;

namespace {

struct Fixture {
    FakeSkillCatalog catalog;
    int closes = 0;
    std::unique_ptr<Model> model;
    std::unique_ptr<MeetingSkillGallery> gallery;

    explicit Fixture(bool startsInEditor = false)
    {
        catalog.skills = {personalSkill(QStringLiteral("mine"))};
        model = std::make_unique<Model>(catalog, MeetingSkillScope::Library, nullptr, [this] { ++closes; }, startsInEditor);
        gallery = std::make_unique<MeetingSkillGallery>(*model);
    }
    ListPage *list() const { return qobject_cast<ListPage *>(gallery->page()); }
    Page *page() const { return qobject_cast<Page *>(gallery->page()); }
};

} // namespace

class TestMeetingSkillGallery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The editor's tabs reach their padding past the fields' column, inside the card: the first
    // tab of each row is whole to the pointer, its title in line with the fields.
    void theEditorsTabsAreWholeInTheCard()
    {
        Fixture f(true);
        f.gallery->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.gallery.get()));
        auto *editor = qobject_cast<EditorPage *>(f.gallery->page());
        QVERIFY(editor);
        const int fields = editor->nameField()->mapTo(f.gallery.get(), QPoint()).x();
        for (QHTabs *tabs : {editor->scopeTabs(), editor->periodTabs()}) {
            QHTabButton *first = tabs->buttons().first();
            QTRY_VERIFY(first->isVisible());
            const QRect seen = first->visibleRegion().boundingRect();
            QCOMPARE(seen.left(), 0);
            QCOMPARE(seen.right(), first->width() - 1);
            QCOMPARE(first->mapTo(f.gallery.get(), first->titleRect().topLeft().toPoint()).x(), fields);
        }
    }

    void theListShowsWhatTheQueryFinds_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<int>("cards");
        QTest::addColumn<QString>("noMatch");
        QTest::newRow("everything") << "" << QStringList{"Built-in skills", "Personal skills"} << 9 << "";
        QTest::newRow("personal only") << "/mine" << QStringList{"Personal skills"} << 1 << "";
        QTest::newRow("nothing, blanks kept") << " zzz " << QStringList{} << 0 << "No skills match “ zzz ”.";
    }
    void theListShowsWhatTheQueryFinds()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, headings);
        QFETCH(int, cards);
        QFETCH(QString, noMatch);
        Fixture f;
        f.gallery->setQuery(query);
        QCOMPARE(f.list()->headings(), headings);
        QCOMPARE(f.list()->cards().size(), cards);
        QCOMPARE(f.list()->noMatch(), noMatch);
        QCOMPARE(f.gallery->title(), QStringLiteral("Skills"));
        QVERIFY(f.gallery->backButton()->isHidden());
    }

    // A catalogue that could not be read still lists the built-ins and what it holds, shows its
    // message under the list and reads again on "Try Again".
    void anUnreadableCatalogueKeepsTheList()
    {
        Fixture f;
        f.catalog.readError = MeetingSkillError::Unreadable;
        Q_EMIT f.catalog.loadErrorChanged();
        ErrorRow *row = f.list()->errorRow();
        QVERIFY(row);
        QCOMPARE(row->message(), QStringLiteral("Your personal skills couldn’t be read."));
        QCOMPARE(f.list()->cards().size(), 9);
        QVERIFY(row->retryButton());
        const int before = f.catalog.reloads;
        row->retryButton()->click();
        QCOMPARE(f.catalog.reloads, before + 1);
        f.catalog.readError.reset();
        Q_EMIT f.catalog.loadErrorChanged();
        QVERIFY(!f.list()->errorRow());
    }

    // A card the keyboard reaches wears the focus ring round its hover shape; one a click
    // focused, or that the keyboard left, wears none. Without it Tab walks the cards unseen.
    void theKeyboardsCardWearsTheFocusRing()
    {
        Fixture f;
        f.gallery->show();
        f.gallery->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.gallery.get()));
        SkillCard *card = f.list()->cards().value(0);
        QVERIFY(card);
        const QPoint edge(card->width() / 2, 1); // on the ring's 2-point line, clear of the text
        const auto drawn = [&] { return card->grab().toImage().pixel(edge); };
        card->setFocus(Qt::MouseFocusReason);
        QVERIFY(card->hasFocus());
        const QRgb plain = drawn();
        card->clearFocus();
        card->setFocus(Qt::TabFocusReason);
        QVERIFY(card->hasFocus());
        QVERIFY(drawn() != plain);
        card->clearFocus();
        QCOMPARE(drawn(), plain);
    }

    // A name drawn in the column the card was measured with: one that needs two lines there
    // starts at the card's top padding. Drawn wider than measured, it went on one line centred
    // in a card sized for two, with an empty band above it.
    void aCardsNameFillsTheLinesItWasSizedFor()
    {
        MeetingPersonalSkill stored = personalSkill(QStringLiteral("long"));
        stored.name = QStringLiteral("Weekly recap of every open question");
        const MeetingAskSkill skill = MeetingAskSkill::fromPersonal(stored);
        SkillCard card(skill);
        // Wide enough for the name on one line only without the gap after the spacer.
        const double name = QFontMetricsF(textStyle(15, 550, 20).font()).horizontalAdvance(skill.name);
        const int width = int(std::ceil(name)) + 2 * 8 + 16 + 2 * 8 + 14 + 4;
        const int height = card.heightForWidth(width);
        QCOMPARE(height, 8 + 2 * 20 + 2 + 20 + 8);
        card.resize(width, height);
        const QImage drawn = card.grab().toImage();
        const QRgb blank = drawn.pixel(width / 2, 2);
        bool inkInFirstLine = false;
        for (int y = 8; y < 18 && !inkInFirstLine; ++y)
            for (int x = 8 + 16 + 8; x < width - 8 - 14 - 16 && !inkInFirstLine; ++x)
                inkInFirstLine = drawn.pixel(x, y) != blank;
        QVERIFY(inkInFirstLine);
    }

    // The catalogue publishing (a skill saved or renamed in another window) leaves the keyboard
    // on the card it was on, that card showing the skill as it reads now, and Tab walks the
    // cards as they stand, the new one after it.
    void aCardKeepsTheKeyboardAsTheCatalogueChanges()
    {
        Fixture f;
        f.gallery->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.gallery.get()));
        const auto cardOf = [&](const QString &name) -> SkillCard * {
            for (SkillCard *card : f.list()->cards())
                if (card->skill().name == name)
                    return card;
            return nullptr;
        };
        SkillCard *mine = cardOf(QStringLiteral("Skill mine"));
        QVERIFY(mine);
        mine->setFocus(Qt::TabFocusReason);
        QVERIFY(mine->hasFocus());

        f.catalog.skills.front().name = QStringLiteral("Skill mine, renamed");
        f.catalog.skills.push_back(personalSkill(QStringLiteral("more")));
        Q_EMIT f.catalog.personalChanged();
        QCoreApplication::processEvents();

        QCOMPARE(f.list()->cards().size(), 10);
        auto *focused = qobject_cast<SkillCard *>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->skill().id(), f.catalog.skills.front().id.toString(QUuid::WithoutBraces).toLower());
        QCOMPARE(focused->accessibleName(), QStringLiteral("Skill mine, renamed"));
        QWidget *next = focused->nextInFocusChain();
        while (next && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next, cardOf(QStringLiteral("Skill more")));
    }

    // A long name takes two lines of the title at most, the second cut with an ellipsis; the
    // title still names the whole skill.
    void aLongTitleTakesTwoLines()
    {
        Fixture f;
        // 80 characters, the longest a name may be, of the widest letters.
        f.catalog.skills.front().name = QStringLiteral("WW MMMMM WWWWWW MMMM WWWWW MMMMMM WWWW MMMMM WWWWWW MMMM WWWWW MMMMMM WWWW MMMMM");
        Q_EMIT f.catalog.personalChanged();
        f.gallery->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.gallery.get()));
        f.model->showDetail(MeetingAskSkill::fromPersonal(f.catalog.skills.front()));
        QCoreApplication::processEvents();
        QLabel *title = f.gallery->titleLabel();
        QCOMPARE(f.gallery->title(), f.catalog.skills.front().name);
        QCOMPARE(title->accessibleName(), f.catalog.skills.front().name);
        const QStringList shown = title->text().split(u'\n');
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.last().endsWith(QChar(0x2026)));
        const QFontMetricsF metrics(title->font());
        for (const QString &line : shown)
            QVERIFY(metrics.horizontalAdvance(line) <= title->width() + 1);
        QVERIFY(title->sizeHint().height() <= title->maximumHeight());
    }

    void aCardOpensItsSkillAndTheQueryStays()
    {
        Fixture f;
        f.gallery->setQuery(QStringLiteral("mine"));
        f.list()->cards().front()->click();
        QCOMPARE(f.model->page().kind, Model::Page::Kind::detail);
        QCOMPARE(f.gallery->title(), QStringLiteral("Skill mine"));
        QVERIFY(!f.gallery->backButton()->isHidden());
        f.gallery->backButton()->click();
        QVERIFY(f.list());
        QCOMPARE(f.list()->search()->text(), QStringLiteral("mine"));
    }

    // The detail page's lines stand in their 20-point line boxes, 12 apart.
    void theDetailLinesTakeTheirLineBoxes()
    {
        Fixture f;
        const MeetingAskSkill recap = MeetingAskSkill::libraryBuiltIns().front();
        f.model->showDetail(recap);
        f.gallery->resize(600, 700);
        f.gallery->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.gallery.get()));
        auto *detail = qobject_cast<DetailPage *>(f.gallery->page());
        QVERIFY(detail);
        QLabel *invocation = nullptr;
        QLabel *period = nullptr;
        for (QLabel *label : detail->findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("/recap-week · Across meetings"))
                invocation = label;
            if (label->text() == QStringLiteral("Last 7 days"))
                period = label;
        }
        QVERIFY(invocation && period);
        QTRY_COMPARE(invocation->height(), 20);
        QCOMPARE(period->y() - invocation->y(), 32);
    }

    // A summary and instructions of several lines keep the 20-point line of their style, the
    // lines the user reads and the lines the scroll area was sized for.
    void theDetailTextsKeepTheirLinesWhenTheyWrap()
    {
        Fixture f;
        f.catalog.skills.front().summary = QStringLiteral("First line\nSecond line\nThird line");
        f.catalog.skills.front().instructions = QStringLiteral("Read the notes.\nList the risks.\nName an owner.\nSay when.");
        f.model->showDetail(MeetingAskSkill::fromPersonal(f.catalog.skills.front()));
        auto *detail = qobject_cast<DetailPage *>(f.gallery->page());
        QVERIFY(detail);
        const QList<std::pair<QString, int>> expected{{f.catalog.skills.front().summary, 3},
                                                      {f.catalog.skills.front().instructions, 4}};
        for (const auto &[text, lines] : expected) {
            QLabel *label = nullptr;
            for (QLabel *candidate : detail->findChildren<QLabel *>()) {
                const auto *wrapping = qobject_cast<SelectableText *>(candidate);
                if ((wrapping ? wrapping->plainText() : candidate->text()) == text)
                    label = candidate;
            }
            QVERIFY2(label, qPrintable(text));
            const int height = label->heightForWidth(400);
            QVERIFY2(height >= lines * 20 && height - lines * 20 <= 1, qPrintable(QString::number(height)));
        }
        QVERIFY(detail->texts().contains(f.catalog.skills.front().instructions));
    }

    // A publish that changes nothing the detail page shows leaves it be: the instructions keep
    // what the user selected in them and the keyboard stays on "Use Skill". One that changes
    // the skill shows it anew with the keyboard on the same button.
    void theDetailPageKeepsWhatTheUserHolds()
    {
        Fixture f;
        f.gallery->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.gallery.get()));
        f.model->showDetail(MeetingAskSkill::fromPersonal(f.catalog.skills.front()));
        auto *detail = qobject_cast<DetailPage *>(f.gallery->page());
        QVERIFY(detail);
        SelectableText *prompt = nullptr;
        for (SelectableText *label : detail->findChildren<SelectableText *>())
            if (label->plainText() == QStringLiteral("Do mine."))
                prompt = label;
        QVERIFY(prompt);
        prompt->setSelection(0, 2);
        detail->button(QStringLiteral("Use Skill"))->setFocus(Qt::TabFocusReason);

        f.catalog.skills.push_back(personalSkill(QStringLiteral("other")));
        Q_EMIT f.catalog.personalChanged();
        QCoreApplication::processEvents();
        QCOMPARE(prompt->selectedText(), QStringLiteral("Do"));
        QCOMPARE(QApplication::focusWidget(), detail->button(QStringLiteral("Use Skill")));

        f.catalog.skills.front().instructions = QStringLiteral("Do mine, better.");
        Q_EMIT f.catalog.personalChanged();
        QCoreApplication::processEvents();
        QVERIFY(detail->texts().contains(QStringLiteral("Do mine, better.")));
        QCOMPARE(QApplication::focusWidget(), detail->button(QStringLiteral("Use Skill")));

        // Deleted elsewhere with the keyboard on "Edit Skill": it goes on to "Create a copy".
        detail->button(QStringLiteral("Edit Skill"))->setFocus(Qt::TabFocusReason);
        f.catalog.skills.erase(f.catalog.skills.begin());
        Q_EMIT f.catalog.personalChanged();
        QCoreApplication::processEvents();
        QVERIFY(detail->texts().contains(QStringLiteral("This skill was deleted.")));
        QVERIFY(!detail->button(QStringLiteral("Edit Skill")));
        QCOMPARE(QApplication::focusWidget(), detail->button(QStringLiteral("Create a copy")));
    }

    void escapeClosesAndIsSpentWhileBusy()
    {
        Fixture f(true);
        f.model->setName(QStringLiteral("Slow"));
        f.model->setInstructions(QStringLiteral("Wait."));
        f.catalog.held = true;
        f.model->startSave();
        QVERIFY(!f.gallery->page()->isEnabled());
        QTest::keyClick(f.gallery.get(), Qt::Key_Escape);
        QVERIFY(!f.model->confirmation());
        QCOMPARE(f.closes, 0);
        f.catalog.release();
        for (int i = 0; i < 1000 && f.model->isBusy(); ++i)
            QCoreApplication::processEvents();
        QVERIFY(!f.model->isBusy());
        QTest::keyClick(f.gallery.get(), Qt::Key_Escape);
        QCOMPARE(f.closes, 1);
    }

    // Inside a window, a save that disables the page keeps the keyboard in the card (so Escape
    // is still the card's, and spent), and a failed save hands it back to the field it was in.
    void aSaveKeepsTheKeyboardInTheCard()
    {
        QWidget window;
        Fixture f(true);
        f.gallery->setParent(&window);
        window.resize(700, 700);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *editor = qobject_cast<EditorPage *>(f.gallery->page());
        QVERIFY(editor);
        QTest::keyClicks(editor->nameField()->editor(), QStringLiteral("Slow"));
        f.model->setInstructions(QStringLiteral("Wait."));
        QTRY_VERIFY(editor->nameField()->editor()->hasFocus());
        f.catalog.held = true;
        f.catalog.saveFailures = {Error{QStringLiteral("io"), QStringLiteral("full"), {}}};
        f.model->startSave();
        QVERIFY(!f.gallery->page()->isEnabled());
        QWidget *holder = QApplication::focusWidget();
        QVERIFY(holder && f.gallery->isAncestorOf(holder));
        QTest::keyClick(holder, Qt::Key_Escape);
        QVERIFY(!f.model->confirmation());
        QCOMPARE(f.closes, 0);
        f.catalog.release();
        QTRY_VERIFY(!f.model->isBusy());
        QVERIFY(f.page()->errorRow());
        QTRY_VERIFY(editor->nameField()->editor()->hasFocus());
    }

    // A page change made from the keyboard hands it on before the page it was in goes: to the
    // card itself, or to the editor's Name field, never out of the gallery.
    void aPageChangeKeepsTheKeyboardInTheCard_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("page");
        QTest::newRow("a skill's card opens its detail") << "card" << int(Model::Page::Kind::detail);
        QTest::newRow("Create Skill opens the editor") << "create" << int(Model::Page::Kind::editor);
        QTest::newRow("Back returns to the list") << "back" << int(Model::Page::Kind::gallery);
    }
    void aPageChangeKeepsTheKeyboardInTheCard()
    {
        QFETCH(QString, from);
        QFETCH(int, page);
        QWidget window;
        Fixture f;
        f.gallery->setParent(&window);
        window.resize(700, 700);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAbstractButton *pressed = nullptr;
        if (from == QLatin1String("back")) {
            f.list()->cards().front()->click();
            pressed = f.gallery->backButton();
        } else if (from == QLatin1String("create")) {
            pressed = f.list()->createButton();
        } else {
            pressed = f.list()->cards().front();
        }
        pressed->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), pressed);
        QTest::keyClick(pressed, Qt::Key_Space);
        QCOMPARE(int(f.model->page().kind), page);
        if (page == int(Model::Page::Kind::editor)) {
            auto *editor = qobject_cast<EditorPage *>(f.gallery->page());
            QVERIFY(editor);
            QTRY_VERIFY(editor->nameField()->editor()->hasFocus());
            return;
        }
        QWidget *holder = QApplication::focusWidget();
        QVERIFY(holder && f.gallery->isAncestorOf(holder) && !f.gallery->page()->isAncestorOf(holder));
        QTest::keyClick(holder, Qt::Key_Escape);
        QCOMPARE(f.closes, 1);
    }

    void aFailedDeleteShowsItsRetryInThePanel()
    {
        Fixture f;
        f.catalog.removeFailures = {Error{QStringLiteral("io"), QStringLiteral("gone"), {}}};
        f.model->showDetail(MeetingAskSkill::fromPersonal(f.catalog.skills.front()));
        auto *detail = qobject_cast<DetailPage *>(f.gallery->page());
        QVERIFY(detail && detail->button(QStringLiteral("Delete")));
        detail->button(QStringLiteral("Delete"))->click();
        auto *panel = qobject_cast<ConfirmPanel *>(f.gallery->page());
        QVERIFY(panel);
        QCOMPARE(panel->message(), QStringLiteral("Delete “Skill mine” from your personal skills?"));
        panel->button(QStringLiteral("Delete"))->click();
        for (int i = 0; i < 100 && !panel->errorRow(); ++i)
            QCoreApplication::processEvents();
        QVERIFY(panel->errorRow());
        QCOMPARE(panel->errorRow()->message(), QStringLiteral("Your changes couldn’t be saved. Try again."));
        panel->errorRow()->retryButton()->click();
        for (int i = 0; i < 100 && f.model->confirmation(); ++i)
            QCoreApplication::processEvents();
        QVERIFY(f.list());
        QVERIFY(f.catalog.skills.empty());
        QCOMPARE(f.catalog.removes, 2);
    }

    // A failure is heard as its row turns up, and again only when a new try fails the same way:
    // not at each keystroke in the search over the list's read failure, nor as a retry starts.
    void aFailureIsHeardOncePerTry_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("the list's read failure, while searching") << "list";
        QTest::newRow("a delete that fails twice") << "delete";
        QTest::newRow("a save that fails twice") << "save";
    }
    void aFailureIsHeardOncePerTry()
    {
        QFETCH(QString, where);
        const Error io{QStringLiteral("io"), QStringLiteral("gone"), {}};
        Fixture f(where == QLatin1String("save"));
        f.catalog.removeFailures = {io, io};
        f.catalog.saveFailures = {io, io};
        f.gallery->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.gallery.get()));
        QSignalSpy said(QHAnnouncer::of(f.gallery.get()), &QHAnnouncer::announced);
        const auto settle = [&] {
            for (int i = 0; i < 100; ++i)
                QCoreApplication::processEvents();
        };

        if (where == QLatin1String("list")) {
            f.catalog.readError = MeetingSkillError::Unreadable;
            Q_EMIT f.catalog.loadErrorChanged();
            settle();
            QCOMPARE(said.count(), 1);
            QCOMPARE(said.at(0).at(0).toString(), QStringLiteral("Your personal skills couldn’t be read."));
            QTest::keyClicks(f.list()->search()->editor(), QStringLiteral("re"));
            settle();
            QCOMPARE(f.list()->search()->text(), QStringLiteral("re"));
            QVERIFY(f.list()->errorRow());
            QCOMPARE(said.count(), 1);
            return;
        }

        if (where == QLatin1String("delete")) {
            f.model->showDetail(MeetingAskSkill::fromPersonal(f.catalog.skills.front()));
            qobject_cast<DetailPage *>(f.gallery->page())->button(QStringLiteral("Delete"))->click();
            qobject_cast<ConfirmPanel *>(f.gallery->page())->button(QStringLiteral("Delete"))->click();
        } else {
            f.model->setName(QStringLiteral("Standup"));
            f.model->setInstructions(QStringLiteral("Write the standup."));
            f.model->startSave();
        }
        settle();
        QVERIFY(f.page()->errorRow());
        QCOMPARE(said.count(), 1);
        QCOMPARE(said.at(0).at(0).toString(), QStringLiteral("Your changes couldn’t be saved. Try again."));

        f.catalog.held = true;
        f.page()->errorRow()->retryButton()->click();
        settle();
        QVERIFY(f.model->isBusy());
        QCOMPARE(said.count(), 1);

        f.catalog.release();
        for (int i = 0; i < 1000 && f.model->isBusy(); ++i)
            QCoreApplication::processEvents();
        settle();
        QVERIFY(f.page()->errorRow());
        QCOMPARE(said.count(), 2);
        QCOMPARE(said.at(1).at(0).toString(), QStringLiteral("Your changes couldn’t be saved. Try again."));
    }

    void escapeInAFieldReachesTheCard_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("unchanged closes") << false;
        QTest::newRow("changed asks first") << true;
    }
    void escapeInAFieldReachesTheCard()
    {
        QFETCH(bool, edited);
        Fixture f(true);
        auto *editor = qobject_cast<EditorPage *>(f.gallery->page());
        QVERIFY(editor);
        if (edited)
            QTest::keyClicks(editor->nameField()->editor(), QStringLiteral("x"));
        QTest::keyClick(editor->nameField()->editor(), Qt::Key_Escape);
        QCOMPARE(f.closes, edited ? 0 : 1);
        QCOMPARE(bool(f.model->confirmation()), edited);
        if (edited)
            QCOMPARE(f.gallery->title(), QStringLiteral("Discard changes?"));
    }

    // Ctrl+Return in the instructions is the area's own submit; elsewhere in the editor the
    // card's Save key takes it. Both save.
    void ctrlReturnInTheInstructionsIsTheAreas()
    {
        Fixture f(true);
        f.gallery->show();
        f.gallery->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.gallery.get()));
        auto *editor = qobject_cast<EditorPage *>(f.gallery->page());
        QVERIFY(editor);
        QSignalSpy submitted(editor->instructionsField(), &QHTextArea::submitted);
        QWidget *area = editor->instructionsField()->editor();
        area->setFocus();
        QTest::keyClick(area, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(submitted.count(), 1);
    }

    void theCardReadsAsADialog()
    {
        Fixture f;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(f.gallery.get());
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Dialog);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Skills"));
        // Modal: a screen reader keeps to the card, not the page behind the scrim.
        QVERIFY(face->state().modal);
        // Its title is the heading a screen reader jumps to.
        QAccessibleInterface *title = QAccessible::queryAccessibleInterface(f.gallery->titleLabel());
        QVERIFY(title);
        QCOMPARE(title->role(), QAccessible::Heading);
        QCOMPARE(title->text(QAccessible::Name), QStringLiteral("Skills"));
        QCOMPARE(f.list()->cards().front()->accessibleName(), QStringLiteral("Recap my week"));
        QCOMPARE(f.list()->cards().front()->accessibleDescription(), QStringLiteral("/recap-week · Across meetings"));
    }

    // The card's shadow lies wholly inside the gallery, in both looks: nothing cuts it off at a
    // hard edge.
    void theShadowHasRoom()
    {
        Fixture f;
        f.gallery->resize(f.gallery->sizeHint());
        f.gallery->show();
        auto *shadow = f.gallery->findChild<QHShadowBackdrop *>();
        QVERIFY(shadow);
        for (const QHAppearance look : {QHAppearance::light, QHAppearance::dark}) {
            shadow->setAppearance(look);
            QVERIFY2(f.gallery->rect().contains(shadow->geometry()),
                     qPrintable(QStringLiteral("%1 in %2").arg(QDebug::toString(shadow->geometry()), QDebug::toString(f.gallery->rect()))));
        }
    }

    // Every built-in names an icon the icon set has; personal skills share sparkles.
    void skillIconsResolve()
    {
        for (const MeetingAskSkill &skill : MeetingSkillGalleryModel::builtInResults({}))
            QVERIFY2(skillIcon(skill) != QHIconName::sparkles, qPrintable(skill.icon));
        QCOMPARE(skillIcon(MeetingAskSkill::fromPersonal(personalSkill(QStringLiteral("p")))), QHIconName::sparkles);
        MeetingAskSkill unknown;
        unknown.icon = QStringLiteral("noSuchIcon");
        QCOMPARE(skillIcon(unknown), QHIconName::sparkles);
    }

    // The composer's gallery: a form dialog that closes itself, hands the chosen skill over once
    // it is gone, and reports its closing once, however it closed.
    void presentedInTheDialogCentre_data()
    {
        QTest::addColumn<bool>("uses");
        QTest::newRow("use a skill") << true;
        QTest::newRow("cancelled") << false;
    }
    void presentedInTheDialogCentre()
    {
        QFETCH(bool, uses);
        QTemporaryDir dir;
        MeetingSkillCatalog catalog(dir.filePath(QStringLiteral("MeetingSkills.json")),
                                    [](MeetingSkillScope scope) { return MeetingAskSkill::builtIns(scope); });
        QHDialogCenter center;
        std::vector<QString> events;
        presentSkillGallery(center, catalog, MeetingSkillScope::Library, false,
                            [&](const MeetingAskSkill &skill) { events.push_back(QStringLiteral("use ") + skill.command); },
                            [&] { events.push_back(QStringLiteral("closed")); });
        QVERIFY(center.current() && center.current()->isForm());
        const auto &form = std::get<QHDialogCenter::FormStyle>(center.current()->style);
        QWidget host;
        auto *gallery = qobject_cast<MeetingSkillGallery *>(form.content(&host));
        QVERIFY(gallery);
        if (uses) {
            gallery->model().showDetail(MeetingSkillGalleryModel::builtInResults(QStringLiteral("recap-week")).front());
            auto *detail = qobject_cast<DetailPage *>(gallery->page());
            detail->button(QStringLiteral("Use Skill"))->click();
        } else {
            // The centre's cancel asks the gallery, which closes while nothing is edited.
            center.cancel();
        }
        QVERIFY(!center.current());
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        std::vector<QString> expected{QStringLiteral("closed")};
        if (uses)
            expected.push_back(QStringLiteral("use recap-week"));
        QCOMPARE(events, expected);
    }
};

QTEST_MAIN(TestMeetingSkillGallery)
#include "tst_MeetingSkillGallery.moc"
