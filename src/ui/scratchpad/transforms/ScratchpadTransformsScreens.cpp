/*
 * Fills the screen catalogue with sample states of the transforms bar, built from fixed data. Bar
 * screens go through barScreen, which puts a real bar on a stand-alone session and a fixed AI; the
 * other states go through detailsScreen, which renders a given State directly. Both put their
 * widgets on a Card and hand that card to the catalogue. The card's lifetime governs the rest: the
 * session is its child, and the AI objects are deleted when it is destroyed.
 */
#include "ui/scratchpad/transforms/ScratchpadTransformsScreens.h"

#include "doubles/FixedScratchpadAI.h"

#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "scratchpad/notes/ScratchpadAI.h"
#include "ui/scratchpad/transforms/ScratchpadTransformDetails.h"
#include "ui/scratchpad/transforms/ScratchpadTransformProgress.h"
#include "ui/scratchpad/transforms/ScratchpadTransformsBar.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qh {

namespace {

// The same four entries reach the bar through FixedScratchpadAI and the details view through
// Chips::loaded, so a change here shows on both kinds of screen.
QList<ScratchpadSuggestion> suggestions()
{
    return {{QStringLiteral("1"), QStringLiteral("Summarize"), QStringLiteral("Summarize the note")},
            {QStringLiteral("2"), QStringLiteral("More concise"), QStringLiteral("Make it shorter")},
            {QStringLiteral("3"), QStringLiteral("Turn into a checklist"), QStringLiteral("Checklist")},
            {QStringLiteral("4"), QStringLiteral("Fix grammar"), QStringLiteral("Fix the grammar")}};
}

const ScratchpadTransformsModel::Answer answer{
    QStringLiteral("Milk, eggs and bread are on the list; the bakery closes at six, so go there first."), QStringLiteral("What first?")};

// One open note for the bar: a real editor over a short grocery list.
class ScreenSession final : public ScratchpadSessionPort {
public:
    // The editor and the transforms model are children of the session, so the raw pointers below
    // need no delete.
    explicit ScreenSession(QObject *parent)
        : ScratchpadSessionPort(parent),
          m_editor(new ScratchpadEditorController({ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("Milk, eggs, bread"))}})}, this)),
          m_transforms(new ScratchpadTransformsModel(this))
    {
        // Done in the body, once m_editor is set, because the model gets a session whose editor()
        // must already answer.
        m_transforms->setSession(this);
    }
    QUuid id() const override { return m_id; }
    QUuid noteID() const override { return m_note; }
    ScratchpadEditorPort *editor() const override { return m_editor; }
    bool isReadOnly() const override { return false; }
    bool isDirty() const override { return false; }
    bool contentSaveFailed() const override { return false; }
    bool isDiscarded() const override { return false; }
    ScratchpadTransformsModel *transforms() const override { return m_transforms; }
    void flush() override {}
    void discard() override {}
    // Always refuses, so no rewrite changes the sample note.
    bool applyRewrite(const QString &, const ScratchpadTransformTarget &, bool, const QString &) override { return false; }

private:
    // Random for each session but fixed for its lifetime, so repeated calls to id() and noteID()
    // agree.
    QUuid m_id = QUuid::createUuid();
    QUuid m_note = QUuid::createUuid();
    ScratchpadEditorController *m_editor;
    ScratchpadTransformsModel *m_transforms;
};

// The window's card around the bar: what the note's content card looks like under it.
class Card final : public QWidget {
public:
    Card()
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        // The stretch comes before any added widget and takes the spare height, which keeps the
        // content at the card's bottom edge.
        layout->addStretch(1);
    }
    // The cast holds because the constructor installs a QVBoxLayout; replacing that layout means
    // changing this line too.
    void add(QWidget *w) { static_cast<QVBoxLayout *>(layout())->addWidget(w); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        p.fillRect(rect(), QHColor::background.resolve(look));
        // The bar surface: corner radius 12, shadeWhite.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Each visible direct child gets its own rounded surface, and child windows get none.
            // Qt paints children after their parent, so the surface ends up beneath the content.
            if (child->isVisible() && !child->isWindow())
                p.fillPath(QHShapeTokens::roundedRect(QRectF(child->geometry()), 12), QHColor::shadeWhite.resolve(look));
        }
    }
};

// Carries the bar beside its card for the popover screen, which still has to act on the bar after
// building it. It owns neither.
struct BarHost {
    Card *card;
    ScratchpadTransformsBar *bar;
};

BarHost barScreen(bool available, bool compact)
{
    auto *card = new Card;
    auto *serving = new FixedScratchpadAI(suggestions());
    // The service gets a null AI for the unavailable screen; serving is created either way, so the
    // cleanup below is the same for both cases.
    auto *service = new ScratchpadAIService(available ? serving : nullptr, {});
    auto *session = new ScreenSession(card);
    auto *bar = new ScratchpadTransformsBar(session, service, compact, [](const QString &) { return true; });
    // Neither object is given a parent here, so the card's end is what frees them. The service
    // goes first because it was built with a pointer to serving.
    QObject::connect(card, &QObject::destroyed, [serving, service] {
        delete service;
        delete serving;
    });
    card->add(bar);
    return {card, bar};
}

QWidget *detailsScreen(const ScratchpadTransformDetails::State &state, bool compact, bool withProgress)
{
    auto *card = new Card;
    auto *details = new ScratchpadTransformDetails(nullptr, nullptr, nullptr, compact);
    details->render(state);
    // Card paints one surface per direct child, so the details and the progress row share a holder
    // to appear on a single surface. Added to the card separately, they would get two.
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(details);
    if (withProgress) {
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 8, 12, 8);
        rowLayout->addWidget(new ScratchpadTransformProgress);
        rowLayout->addStretch(1);
        column->addWidget(row);
    }
    card->add(holder);
    return card;
}

} // namespace

// Each lambda builds its widgets only when called and captures nothing, so screens share no
// widgets or sessions.
void registerScratchpadTransformsScreens(ScreenCatalogue &catalogue)
{
    using Chips = ScratchpadTransformsModel::Chips;
    using State = ScratchpadTransformDetails::State;
    catalogue.add(QStringLiteral("scratchpad-transforms-bar-full"), QSize(500, 200), [](ScreenContext &) { return barScreen(true, false).card; });
    catalogue.add(QStringLiteral("scratchpad-transforms-bar-compact"), QSize(500, 90), [](ScreenContext &) { return barScreen(true, true).card; });
    catalogue.add(QStringLiteral("scratchpad-transforms-bar-compact-popover"), QSize(500, 260), [](ScreenContext &context) {
        const BarHost host = barScreen(true, true);
        ScratchpadTransformsBar *bar = host.bar;
        // Opening waits for afterShown because the card is not in a shown window while this lambda
        // runs. The captured pointer is good only while the card, the bar's parent, lives.
        context.afterShown([bar] { bar->setShowsDetails(true); });
        return host.card;
    });
    catalogue.add(QStringLiteral("scratchpad-transforms-bar-unavailable"), QSize(500, 70),
                  [](ScreenContext &) { return barScreen(false, false).card; });
    catalogue.add(QStringLiteral("scratchpad-transforms-skeletons"), QSize(500, 90),
                  [](ScreenContext &) { return detailsScreen(State{Chips::loading(), std::nullopt}, false, false); });
    // The working flag in the State and the progress row are set separately; this screen needs
    // both to be true.
    catalogue.add(QStringLiteral("scratchpad-transforms-working"), QSize(500, 150),
                  [](ScreenContext &) { return detailsScreen(State{Chips::loaded(suggestions()), std::nullopt, true}, false, true); });
    catalogue.add(QStringLiteral("scratchpad-transforms-answer"), QSize(500, 220),
                  [](ScreenContext &) { return detailsScreen(State{Chips::loaded(suggestions()), answer}, false, false); });
    // Same state as the full answer, in compact form. The 260 width less the card's two margins of
    // 12 leaves 236, which equals popoverMaxWidth.
    catalogue.add(QStringLiteral("scratchpad-transforms-answer-compact"), QSize(260, 170),
                  [](ScreenContext &) { return detailsScreen(State{Chips::loaded(suggestions()), answer}, true, false); });
}

} // namespace qh
