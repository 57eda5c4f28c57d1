/*
 * Shows one of two faces, the explore card or the checklist, inside a content widget, and turns
 * the model's phase into geometry, opacity and height. A phase change runs rebuildFace(), which
 * swaps the face if the phase needs the other kind and then calls place() and updateOpacity();
 * both animators feed the same two methods. While the card folds, an optional fold height
 * overrides the natural one, and cardHeight() is the figure the surrounding layout gets. Showing
 * the widget starts the model's machine and hiding it drops the machine, so phases run only in
 * between.
 */
#include "ui/meetings/setup/MeetingsSetupCard.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/feature/MeetingsSetup.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/overlays/QHEffectsCenter.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/meetings/setup/MeetingsExploreCard.h"
#include "ui/meetings/setup/MeetingsSetupChecklistCard.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHideEvent>
#include <QShowEvent>
#include <QTimer>

#include <cmath>

namespace qh {

namespace {

QHAnnouncer *makeAnnouncer(QWidget *parent)
{
    auto *announcer = new QHAnnouncer(parent);
    announcer->setObjectName(QStringLiteral("setupAnnouncer"));
    return announcer;
}

// Pixels the content starts below its resting place when the entrance begins.
constexpr double kRise = 4;

} // namespace

// Members are initialised in declaration order: m_services is filled before the model and the
// animators read it, and m_content exists before its opacity effect takes it as parent.
MeetingsSetupCard::MeetingsSetupCard(Services services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_model(new MeetingsSetupCardModel({m_services.setup, m_services.defaults, m_services.clock, m_services.hasMeetings}, this))
    , m_content(new QWidget(this))
    , m_opacity(new QGraphicsOpacityEffect(m_content))
    , m_announcer(makeAnnouncer(this))
    , m_enter(new QHAnimator(this, 0, m_services.clock))
    , m_fold(new QHAnimator(this, 0, m_services.clock))
{
    setObjectName(QStringLiteral("meetingsSetupCard"));
    // Fixed vertically, so a layout neither stretches nor squeezes the card: it gets the height
    // that cardHeight() gives for its width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_content->setGraphicsEffect(m_opacity);
    // m_content has no layout, so the layout requests of its face are sent to it as events; the
    // filter is how the card hears of them.
    m_content->installEventFilter(this);
    m_announcer->raise();

    // Whether a finished checklist celebrates follows the desktop's wish as it is then.
    env::watch(this, [this](const QByteArray &key) {
        // An empty key names no single value, so it is handled like a change of the reduce-motion
        // setting.
        if (key.isEmpty() || key == qhReduceMotion.name)
            m_model->setReduceMotion(env::value(this, qhReduceMotion));
    });
    connect(m_model, &MeetingsSetupCardModel::phaseChanged, this, &MeetingsSetupCard::rebuildFace);
    connect(m_model, &MeetingsSetupCardModel::checklistChanged, this, [this] {
        // With the explore card up there is no checklist to update; rebuildFace() hands the
        // current one over when it makes the checklist card.
        if (auto *card = checklistCard())
            card->setChecklist(m_model->checklist());
    });
    connect(m_model, &MeetingsSetupCardModel::celebrate, this, &MeetingsSetupCard::burst);
    connect(m_model, &MeetingsSetupCardModel::foldRequested, this, &MeetingsSetupCard::fold);
    connect(m_model, &MeetingsSetupCardModel::announce, this, &MeetingsSetupCard::announce);
    connect(m_enter, &QHAnimator::valueChanged, this, [this] {
        place();
        updateOpacity();
    });
    connect(m_fold, &QHAnimator::valueChanged, this, [this](double height) {
        // A new showing or the Hidden phase clears the fold height. A late animation step must not
        // set it again, or it would override the natural height.
        if (!m_foldHeight)
            return;
        m_foldHeight = std::max(0.0, height);
        place();
        updateOpacity();
    });
    // The entrance still stands at 0, so this makes the content transparent before its first
    // showing.
    updateOpacity();
}

MeetingsSetupCard::~MeetingsSetupCard() = default;

void MeetingsSetupCard::meetingsChanged() { m_model->meetingsChanged(); }

// Both accessors test the type of the one face pointer, so at most one of them gives a card, and
// neither does while there is no face.
MeetingsExploreCard *MeetingsSetupCard::exploreCard() const { return qobject_cast<MeetingsExploreCard *>(m_face.data()); }

MeetingsSetupChecklistCard *MeetingsSetupCard::checklistCard() const
{
    return qobject_cast<MeetingsSetupChecklistCard *>(m_face.data());
}

double MeetingsSetupCard::entrance() const { return m_enter->value(); }

// The height without a fold. The explore card is measured at the full width; the checklist is
// inset by kBleed on each side, so at a width of 200 it is measured at 184 and 16 is added to its
// height.
int MeetingsSetupCard::naturalHeight(int width) const
{
    if (auto *explore = exploreCard())
        return explore->heightForWidth(width);
    if (auto *checklist = checklistCard())
        return checklist->heightForWidth(width - 2 * kBleed) + 2 * kBleed;
    return 0;
}

// Hidden wins over a fold height, and a fold height over the natural one. Rounding up keeps the
// last fraction of a fold visible: 0.2 still asks for 1.
int MeetingsSetupCard::cardHeight(int width) const
{
    if (m_model->phase() == MeetingsSetupCardModel::Phase::Hidden)
        return 0;
    if (m_foldHeight)
        return int(std::ceil(*m_foldHeight));
    return naturalHeight(width);
}

QSize MeetingsSetupCard::sizeHint() const
{
    // Text cannot be wrapped to a width of 0, so 200 is assumed in that case.
    const int width = this->width() > 0 ? this->width() : 200;
    return {width, cardHeight(width)};
}

// Brings the face in line with the phase. A face of the right kind is kept, so Checklist,
// Celebrating and Collapsing share one checklist card. With an unchanged phase nothing is built,
// which lets showEvent() call this again after appear().
void MeetingsSetupCard::rebuildFace()
{
    using Phase = MeetingsSetupCardModel::Phase;
    const Phase phase = m_model->phase();
    const bool wantsExplore = phase == Phase::Explore;
    const bool wantsChecklist = phase == Phase::Checklist || phase == Phase::Celebrating || phase == Phase::Collapsing;
    // The face may be the sender of what brought us here ("Take a Look"): it goes later, and only
    // once the face after it took the keyboard it holds.
    QPointer<QWidget> leaving;
    if (m_face && !((wantsExplore && exploreCard()) || (wantsChecklist && checklistCard()))) {
        // The slot is emptied first, so that the tests below and the two accessors no longer see
        // the old face, although it still lives.
        leaving = m_face;
        m_face.clear();
    }
    if (wantsExplore && !m_face) {
        auto *explore = new MeetingsExploreCard(m_services.defaults, m_services.clock, m_content);
        connect(explore, &MeetingsExploreCard::lookAround, this, [this] {
            // The engagement is stored before the page is asked for, so a handler of
            // openMeetings() finds it set.
            m_model->lookAround();
            Q_EMIT openMeetings();
        });
        m_face = explore;
    } else if (wantsChecklist && !m_face) {
        auto *checklist = new MeetingsSetupChecklistCard(m_services.setup, m_services.dialogs, m_services.clock, m_content);
        connect(checklist, &MeetingsSetupChecklistCard::openMeetings, this, &MeetingsSetupCard::openMeetings);
        connect(checklist, &MeetingsSetupChecklistCard::tour, this, &MeetingsSetupCard::tour);
        connect(checklist, &MeetingsSetupChecklistCard::skip, m_model, &MeetingsSetupCardModel::skip);
        connect(checklist, &MeetingsSetupChecklistCard::unskip, m_model, &MeetingsSetupCardModel::unskip);
        m_face = checklist;
    }
    if (auto *checklist = checklistCard()) {
        // A new checklist card starts with each step pending, so it gets its real states before it
        // is shown.
        checklist->setChecklist(m_model->checklist());
        checklist->setCelebrating(m_model->isCelebrating());
    }
    if (phase == Phase::Hidden)
        m_foldHeight.reset();
    // Shown before the handover below, because a hidden widget cannot hold the keyboard.
    if (m_face)
        m_face->show();
    place();
    if (leaving) {
        // To the next face's first control, or, once the card retires, past the card to what
        // follows it in the window.
        if (!handFocusOver(leaving, m_face) && holdsFocus(leaving))
            focusPastCard();
        // Hidden only after the handover: Qt moves the focus by itself when the widget holding it
        // is hidden.
        leaving->hide();
        leaving->setParent(nullptr);
        leaving->deleteLater();
    }
    updateOpacity();
}

void MeetingsSetupCard::focusPastCard()
{
    // The focus chain is a ring, so meeting this card again means that the whole window was
    // searched.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        // The card's own children do not lead past it, and a control of another window would take
        // the keyboard out of this one.
        if (isAncestorOf(w) || w->window() != window())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // Nothing else takes the keyboard: it stays where the card stood.
    (parentWidget() ? parentWidget() : this)->setFocus(Qt::OtherFocusReason);
}

// The content keeps its natural height during a fold, so a shrinking card cuts it off at the lower
// edge and does not squeeze it.
void MeetingsSetupCard::place()
{
    const int w = width();
    const int natural = naturalHeight(w);
    // At an entrance of 0.25 the offset is 4 * 0.75 = 3. The clamp keeps a spring that passes 1
    // from lifting the content above its place.
    const int offset = int(std::lround(kRise * (1 - std::clamp(m_enter->value(), 0.0, 1.0))));
    m_content->setGeometry(0, offset, w, natural);
    if (m_face) {
        if (exploreCard())
            m_face->setGeometry(0, 0, w, natural);
        else
            m_face->setGeometry(kBleed, kBleed, w - 2 * kBleed, natural - 2 * kBleed);
    }
    const int height = cardHeight(w);
    // m_lastHeight starts at -1, so the first placement reports even a height of 0. Later an
    // unchanged height is not reported, which ends the round of updateGeometry(), resize and
    // place().
    if (height != m_lastHeight) {
        m_lastHeight = height;
        updateGeometry();
        Q_EMIT heightChanged();
    }
}

// Entrance and fold multiply: a finished entrance with 50 of 200 left gives 0.25. A measured
// height of 0 counts as folded and is not divided by.
void MeetingsSetupCard::updateOpacity()
{
    double opacity = std::clamp(m_enter->value(), 0.0, 1.0);
    if (m_foldHeight)
        opacity *= m_measuredHeight > 0 ? std::clamp(*m_foldHeight / m_measuredHeight, 0.0, 1.0) : 0.0;
    m_opacity->setOpacity(opacity);
    // An opaque card draws directly, without the effect's offscreen picture.
    m_opacity->setEnabled(opacity < 1);
}

void MeetingsSetupCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a window is restored; the card kept
    // its phase and must not start over.
    if (event->spontaneous())
        return;
    const bool reduce = env::value(this, qhReduceMotion);
    // Set before appear(), which passes the value on to the machine.
    m_model->setReduceMotion(reduce);
    // A fold cut short by hiding is dropped, or the card would return at a partial height.
    m_foldHeight.reset();
    m_model->appear();
    rebuildFace();
    if (reduce || env::value(this, qhStaticRendering)) {
        m_enter->setValue(1);
    } else {
        m_enter->setValue(0);
        m_enter->animate(1, QHMotion::exploreIllustrationSpring(), QHReducedMotion::Fade);
    }
    place();
    updateOpacity();
}

void MeetingsSetupCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Put away by the sidebar (no room, a meeting being recorded) or closed with its window: a
    // card that is not there does not react, or its confetti would burst from an empty slot.
    // A minimised window keeps it.
    if (!event->spontaneous())
        m_model->disappear();
}

void MeetingsSetupCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool MeetingsSetupCard::eventFilter(QObject *watched, QEvent *event)
{
    // A face whose height changed (a row wrapped, the celebration came) asks its parent to lay out.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::eventFilter(watched, event);
}

void MeetingsSetupCard::burst(quint64 seed)
{
    QHOverlayHost *host = QHOverlayHost::of(this);
    QHEffectsCenter *effects = m_services.effects ? m_services.effects : (host ? host->effects() : nullptr);
    if (!effects)
        return;
    // The burst starts at the middle of m_content. Without an overlay host its rectangle is mapped
    // to window coordinates.
    const QRectF frame = host ? host->overlayRect(m_content) : QRectF(m_content->mapTo(window(), QPoint(0, 0)), m_content->size());
    effects->burst(frame.center(), seed);
}

void MeetingsSetupCard::fold()
{
    // The card keeps its height, fixed from now on, and shrinks to nothing a turn later, once
    // the fixed height is laid out.
    m_measuredHeight = naturalHeight(width());
    // m_measuredHeight stays as it is while this one shrinks; their ratio is the fold's part of
    // the opacity.
    m_foldHeight = m_measuredHeight;
    place();
    QPointer<MeetingsSetupCard> self(this);
    QTimer::singleShot(0, this, [self] {
        // Within that turn the card may have been shown anew or hidden, which clears the fold
        // height; then there is nothing to animate.
        if (!self || !self->m_foldHeight)
            return;
        // The animator may still stand at the end of an earlier fold, so it is first moved to the
        // full height.
        self->m_fold->setValue(*self->m_foldHeight);
        self->m_fold->animate(0, QHMotion::exploreIllustration(), QHReducedMotion::Fade);
    });
}

void MeetingsSetupCard::announce(const QString &text)
{
    m_announcer->announce(text);
}

} // namespace qh

#include "moc_MeetingsSetupCard.cpp"
