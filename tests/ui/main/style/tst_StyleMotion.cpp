// The Style page's example messages as they light up: the marks' dots and the capitals' accent
// come and go along one spring, which a card's hover starts at once.
#include "ui/main/style/StyleHighlighter.h"
#include "ui/main/style/StylePage.h"

#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHTextStyle.h"

#include "motion/MotionCheck.h"

#include <QTest>

using namespace qh;
using namespace qh::motion_check;

namespace {

const QString example = QStringLiteral("Hey Sarah, okay, so I’ll be there around 7:30. Can you bring the slides?");

// An example message, lit or not at first; the change lights it or puts it out.
Scene message(bool litAtFirst)
{
    auto *text = new StyleHighlightText(example, QHTextStyle::bodyMedium);
    text->setFixedWidth(360);
    text->setActive(litAtFirst);
    Scene scene;
    scene.root = window(text, {400, 120});
    scene.moves = text;
    scene.change = [text, litAtFirst] { text->setActive(!litAtFirst); };
    return scene;
}

// A style card in a window; the pointer comes over it. What moves is its example message.
Scene cardHovered()
{
    auto *card = new StyleToneCard(WritingStyle::Formal, QStringLiteral("S"));
    card->setFixedWidth(320);
    Scene scene;
    scene.root = window(card, {360, 440});
    scene.moves = card->message();
    scene.change = [card] { hoverTracker(card)->setHovered(true); };
    return scene;
}

const QList<Row> &rows()
{
    static const QList<Row> table{
        {"style example", "it lights up", QHMotion::spring250(), "the dots over the marks, the capitals' accent",
         QHReducedMotion::Fade, [] { return message(false); }},
        {"style example", "it goes out", QHMotion::spring250(), "the dots and the accent going", QHReducedMotion::Fade,
         [] { return message(true); }},
        {"style card", "the pointer enters", QHMotion::spring250(), "its example lighting up", QHReducedMotion::Fade,
         cardHovered},
    };
    return table;
}

} // namespace

class tst_StyleMotion : public QObject {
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

QTEST_MAIN(tst_StyleMotion)
#include "tst_StyleMotion.moc"
