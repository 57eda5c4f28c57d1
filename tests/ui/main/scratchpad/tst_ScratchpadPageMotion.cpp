// The notes page's animations, each driven through its view: a note card's action bar and fill,
// and the "Back to top" button's lift and scroll.
#include "motion/MotionCheck.h"

#include "ui/design/tokens/QHAnimator.h"

#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/scratchpad/page/ScratchpadNoteCard.h"
#include "ui/scratchpad/page/ScratchpadPage.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::motion_check;

namespace {

const QHAnimation cardMotion = QHAnimation::timingCurve(QHMotion::ease, 0.2);

ScratchpadNote note()
{
    ScratchpadNote n;
    n.id = QUuid::createUuid();
    n.title = QStringLiteral("Groceries");
    n.document = ScratchpadDocument{{ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("pears, apples"))}})}};
    n.modifiedAt = scratchpadTime(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    return n;
}

// A card on its own; `change` hovers it or makes it the cursor.
Scene card(std::function<void(ScratchpadNoteCard *)> change)
{
    auto dialogs = std::make_shared<QHDialogCenter>();
    auto *shown = new ScratchpadNoteCard(note(), dialogs.get());
    shown->setFixedSize(360, 160);
    Scene scene;
    scene.keep = dialogs;
    scene.root = window(shown, {400, 220});
    scene.moves = shown;
    scene.change = [shown, change] { change(shown); };
    return scene;
}

// The page over forty notes, 900 x 600.
struct Notes {
    QTemporaryDir dir;
    ScratchpadNoteStore store{dir.path(), [] { return QDateTime::currentDateTimeUtc(); }};
    ScratchpadLibrary library{store, [] { return scratchpadTime(QDateTime::currentDateTimeUtc()); }};
    QHDialogCenter dialogs;
    ScratchpadPage *page = nullptr;
};

// The list starts 400 points down, the button faded in; the change is `change`. (The button's
// own fade comes with a scroll, which moves the list under it at once: no picture holds it
// apart.)
Scene page(std::function<void(ScratchpadPage *)> change, bool scrolls = false)
{
    auto parts = std::make_shared<Notes>();
    for (int i = 0; i < 40; ++i)
        parts->library.saveDocument(ScratchpadDocument{{ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("Note %1").arg(i))}})}},
                                    QUuid::createUuid(), ScratchpadEditSource::typed());
    QCoro::waitFor(parts->library.waitForWrites());
    ScratchpadPageServices services;
    services.library = &parts->library;
    services.dialogs = &parts->dialogs;
    services.openNote = [](const QUuid &) {};
    services.deleteNote = [](const QUuid &) {};
    services.toggleScratchpad = [] {};
    auto *notes = new ScratchpadPage(services);
    notes->setFixedSize(900, 600);
    parts->page = notes;
    Scene scene;
    scene.keep = parts;
    scene.root = window(notes, {940, 640});
    QScrollBar *bar = notes->scrollArea()->verticalScrollBar();
    if (!scene.root || !QTest::qWaitFor([bar] { return bar->maximum() > 800; }))
        return {};
    bar->setValue(400);
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(notes->scrollToTopButton()->graphicsEffect());
    if (!fade || !QTest::qWaitFor([fade] { return fade->opacity() >= 1; }))
        return {};
    scene.moves = notes;
    scene.change = [notes, change] { change(notes); };
    if (scrolls) {
        // Under reduce motion the scroll jumps and the button, no longer wanted at the top,
        // fades out: the row watches the scroll's animator (the page makes it after the
        // button's fade) and leaves the button and its shadow to their fade.
        const QList<QHAnimator *> own = notes->findChildren<QHAnimator *>(QString(), Qt::FindDirectChildrenOnly);
        scene.runs = {own.value(own.size() - 1)};
        scene.snaps = {notes->scrollToTopButton()->geometry().adjusted(-24, -24, 24, 24)};
    }
    return scene;
}

const QList<Row> &rows()
{
    static const QList<Row> table{
        {"scratchpad note card", "the pointer enters", cardMotion, "the action bar's opacity", QHReducedMotion::Fade,
         [] { return card([](ScratchpadNoteCard *c) { hoverTracker(c)->setHovered(true); }); }},
        {"scratchpad note card", "it becomes the keyboard's cursor", cardMotion, "its fill and the action bar's opacity",
         QHReducedMotion::Fade, [] { return card([](ScratchpadNoteCard *c) { c->setIsCursor(true); }); }},
        {"scratchpad page's Back to top", "the pointer enters it", QHMotion::spring150(), "the circle's lift and its shadow",
         QHReducedMotion::Fade,
         [] { return page([](ScratchpadPage *p) { hoverTracker(p->scrollToTopButton())->setHovered(true); }); }},
        {"scratchpad page", "Back to top is clicked", QHAnimation::spring(0.18445, 1), "the list's scroll", QHReducedMotion::Instant,
         [] { return page([](ScratchpadPage *p) { static_cast<QAbstractButton *>(p->scrollToTopButton())->click(); }, true); }},
    };
    return table;
}

} // namespace

class tst_ScratchpadPageMotion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void motion_data() { addRows(rows()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = check(rows().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_ScratchpadPageMotion)
#include "tst_ScratchpadPageMotion.moc"
