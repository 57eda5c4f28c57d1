#include "ui/scratchpad/views/ScratchpadContentCard.h"

#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/editor/ScratchpadEditorView.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadFormattingBar.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHFadePresence.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

constexpr double cardPadding = 8;   // trailing and bottom, outside the card
constexpr double controlsPadding = 12;
constexpr double buttonRowHeight = 32;
constexpr double controlsSpacing = 8;

} // namespace

// ---- Drop overlay ----

ScratchpadDropOverlay::ScratchpadDropOverlay(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(tr("Drop images to attach"));
}

void ScratchpadDropOverlay::setBackdrop(const QImage &under)
{
    // Frosted glass: the note shrunk to a tenth and grown back smoothly keeps only soft shapes.
    if (under.isNull()) {
        m_backdrop = QImage();
    } else {
        const QSize small = (under.size() / 10).expandedTo(QSize(1, 1));
        m_backdrop = under.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .scaled(under.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    update();
}

void ScratchpadDropOverlay::hideEvent(QHideEvent *)
{
    // The next drag takes a fresh picture; none is held meanwhile.
    m_backdrop = QImage();
}

void ScratchpadDropOverlay::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A thin frosted material: the blurred note under a light veil of the window's background.
    if (!m_backdrop.isNull())
        painter.drawImage(QRectF(rect()), m_backdrop);
    QColor veil = QHColor::background.resolve(context.appearance);
    veil.setAlphaF(m_backdrop.isNull() ? 0.85 : 0.6);
    painter.fillRect(rect(), veil);
    const QColor ink = QHColor::foreground.resolve(context.appearance);
    const double block = 24 + 8 + QHTextStyle::bodyMedium.lineBoxHeight();
    const double top = (height() - block) / 2;
    QHIcon::paint(painter, QRectF(0, top, width(), 24), QHIconName::imagePlus, ink, {24, 1.5, false}, 24, 1.5, context.textShift);
    drawScratchpadLine(painter, tr("Drop images to attach"), QHTextStyle::bodyMedium, QRectF(0, top + 32, width(), QHTextStyle::bodyMedium.lineBoxHeight()),
                       ink, Qt::AlignHCenter);
}

// ---- Card ----

ScratchpadContentCard::ScratchpadContentCard(ScratchpadSession *session, ScratchpadWindowModel *model, const ScratchpadViewServices &services,
                                             QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_model(model)
    , m_services(services)
    , m_editor(qobject_cast<ScratchpadEditorController *>(session->editor()))
{
    Q_ASSERT(m_editor);
    // A tab shown before keeps its editor view (and with it the text view's layout).
    m_editorView = m_services.takeEditorView ? m_services.takeEditorView(session) : nullptr;
    if (m_editorView) {
        m_editorView->setParent(this);
        m_editorView->show();
    } else {
        m_editorView = new ScratchpadEditorView(m_editor, this);
    }
    if (m_services.dictationKey) {
        m_editorView->setDictationKey(m_services.dictationKey());
        if (m_services.watchDictationKey) {
            m_services.watchDictationKey(this, [this] { m_editorView->setDictationKey(m_services.dictationKey()); });
        }
    }
    if (m_services.makeHistoryButton)
        m_history = m_services.makeHistoryButton(session, this);
    m_delete = new ScratchpadCircleButton(QHIconName::trash, tr("Delete note"), this);
    m_copy = new ScratchpadCopyButton(this);
    m_drop = new ScratchpadDropOverlay(this);
    // Fades in as images are dragged over the note and out as they leave or drop.
    m_dropPresence = new QHFadePresence(m_drop, false, QHMotion::ease200(), QHReducedMotion::Fade,
                                        scratchpadMotionClock(m_services));

    // The round "Delete note" button casts its own shadow; the capsule's is made here.
    new QHShadowBackdrop(m_copy, QHShadow::md, [](const QRectF &r) { return QHShapeTokens::roundedRect(r, r.height() / 2, QHCornerStyle::circular); });

    connect(m_delete, &QAbstractButton::clicked, this, &ScratchpadContentCard::confirmDelete);
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->copyActiveNote();
    });
    connect(m_editor, &ScratchpadEditorController::isEmptyChanged, this, &ScratchpadContentCard::refresh);
    connect(m_editor, &ScratchpadEditorController::isDraggingImagesChanged, this, &ScratchpadContentCard::refresh);
    connect(session, &ScratchpadSession::changed, this, &ScratchpadContentCard::refresh);
    if (m_services.library)
        connect(m_services.library, &ScratchpadLibrary::failedDeletionsChanged, this, &ScratchpadContentCard::refresh);
    refresh();
}

ScratchpadContentCard::~ScratchpadContentCard()
{
    // The text view belongs to the session's editor and outlives this card: the editor view goes
    // back to the window for the tab's next card, or lets the text view go.
    m_editorView->hide();
    if (m_session && m_services.keepEditorView) {
        m_editorView->setParent(nullptr);
        m_services.keepEditorView(m_session, m_editorView);
        return;
    }
    releaseTextView(m_editorView, m_editor);
}

void ScratchpadContentCard::releaseTextView(QWidget *editorView, ScratchpadEditorController *editor)
{
    if (!editor)
        return;
    if (QWidget *text = editor->textView(); text && editorView && editorView->isAncestorOf(text)) {
        text->hide();
        text->setParent(nullptr);
    }
}

double ScratchpadContentCard::transformsLimit(double editorHeight)
{
    return std::max(1.0, editorHeight - 24 - 32 - 8 - 12 - 28);
}

double ScratchpadContentCard::editorInset(double controlsHeight)
{
    return std::max(0.0, controlsHeight + 12 - 50);
}

QWidget *ScratchpadContentCard::bottomBar() const
{
    if (m_formattingSurface)
        return m_formattingSurface;
    return m_transformsSurface;
}

QList<ScratchpadNoteFailureNotice *> ScratchpadContentCard::notices() const
{
    QList<ScratchpadNoteFailureNotice *> shown;
    if (m_deleteNotice)
        shown.append(m_deleteNotice);
    if (m_saveNotice)
        shown.append(m_saveNotice);
    return shown;
}

void ScratchpadContentCard::refresh()
{
    if (!m_session)
        return;
    const QUuid noteID = m_session->noteID();
    const bool deleteFailed = m_services.library && m_services.library->failedDeletions().contains(noteID);
    if (deleteFailed && !m_deleteNotice) {
        m_deleteNotice = new ScratchpadNoteFailureNotice(ScratchpadNoteFailureNotice::Operation::Delete, [this] {
            if (m_session)
                deleteNote(m_session->noteID());
        }, this);
        m_deleteNotice->show();
        scratchpadFadeIn(m_deleteNotice, QHMotion::ease200(), QHReducedMotion::Fade, scratchpadMotionClock(m_services));
    } else if (!deleteFailed && m_deleteNotice) {
        scratchpadFadeOut(m_deleteNotice, QHMotion::ease200(), QHReducedMotion::Fade, scratchpadMotionClock(m_services));
        m_deleteNotice = nullptr;
    }
    const bool saveFailed = m_session->saveFailed();
    if (saveFailed && !m_saveNotice) {
        m_saveNotice = new ScratchpadNoteFailureNotice(ScratchpadNoteFailureNotice::Operation::Save, [this] {
            if (m_session)
                m_session->flush();
        }, this);
        m_saveNotice->show();
        scratchpadFadeIn(m_saveNotice, QHMotion::ease200(), QHReducedMotion::Fade, scratchpadMotionClock(m_services));
    } else if (!saveFailed && m_saveNotice) {
        scratchpadFadeOut(m_saveNotice, QHMotion::ease200(), QHReducedMotion::Fade, scratchpadMotionClock(m_services));
        m_saveNotice = nullptr;
    }
    m_copy->setEnabled(!m_editor->isEmpty());
    const bool dragging = m_editor->isDraggingImages();
    if (dragging && !m_dropPresence->isShown()) {
        // What the shade will stand over, taken as the drag comes in (nothing under it changes
        // while images are dragged), without the shade itself should it still be fading out.
        const bool fading = m_drop->isVisible();
        m_drop->setVisible(false);
        m_drop->setBackdrop(grab(m_drop->geometry()).toImage());
        m_drop->setVisible(fading);
    }
    m_dropPresence->setShown(dragging);
    // The presence makes what it shows take the pointer; the shade never does, or the drag and
    // the drop would land on it instead of the editor under it (and the drag's leaving the
    // editor would hide it again, over and over).
    m_drop->setAttribute(Qt::WA_TransparentForMouseEvents);
    syncBar();
    relayout();
}

void ScratchpadContentCard::syncBar()
{
    const ScratchpadSession::BottomBar bar = m_session->bottomBar();
    if (bar != ScratchpadSession::BottomBar::Formatting && m_formattingSurface) {
        delete m_formattingSurface;
        m_formattingSurface = nullptr;
        m_formatting = nullptr;
    }
    if (bar != ScratchpadSession::BottomBar::Transforms && m_transformsSurface) {
        delete m_transformsSurface;
        m_transformsSurface = nullptr;
        m_transformsScroll = nullptr;
        m_transforms = nullptr;
    }
    if (bar == ScratchpadSession::BottomBar::Formatting && !m_formattingSurface) {
        m_formatting = new ScratchpadFormattingBar(m_editor);
        m_formattingSurface = new ScratchpadBarSurface(m_formatting, this);
        m_formattingSurface->show();
        connect(m_formatting, &ScratchpadFormattingBar::popoverChanged, this, &ScratchpadContentCard::relayout);
    }
    if (bar == ScratchpadSession::BottomBar::Transforms && !m_transformsSurface && m_services.makeTransformsBar) {
        m_transformsScroll = new QScrollArea;
        m_transformsScroll->setFocusPolicy(Qt::NoFocus); // a click on the bar leaves the keyboard where it is
        m_transformsScroll->setFrameShape(QFrame::NoFrame);
        m_transformsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_transformsScroll->setWidgetResizable(true);
        m_transformsScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        m_transformsScroll->viewport()->setAutoFillBackground(false);
        m_transformsCompact = transformsCompact(height());
        m_transforms = m_services.makeTransformsBar(m_session, m_model, m_transformsCompact, nullptr);
        m_transformsScroll->setWidget(m_transforms);
        m_transforms->setAutoFillBackground(false); // the scroll area fills its widget by default
        // A bar taller than its room scrolls under the kit's thin bar, shown while it overflows.
        QHScrollBar::attach(m_transformsScroll, scratchpadMotionClock(m_services));
        m_transforms->installEventFilter(this);
        // The bars' own card under it, as under the formatting bar.
        m_transformsSurface = new ScratchpadBarSurface(m_transformsScroll, this);
        m_transformsSurface->show();
    }
}

bool ScratchpadContentCard::eventFilter(QObject *watched, QEvent *event)
{
    // The transforms bar's natural height follows its content.
    if (watched == m_transforms && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        QMetaObject::invokeMethod(this, &ScratchpadContentCard::relayout, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void ScratchpadContentCard::resizeEvent(QResizeEvent *)
{
    relayout();
}

void ScratchpadContentCard::followAppearance()
{
    // Restyling a long note costs; only a change of look does it.
    const QHAppearance look = QHDrawContext::of(this).appearance;
    if (m_editor && m_editor->textView()->appearance() != look)
        m_editorView->setAppearance(look);
}

void ScratchpadContentCard::showEvent(QShowEvent *)
{
    followAppearance();
}

void ScratchpadContentCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        followAppearance();
    QWidget::changeEvent(event);
}

void ScratchpadContentCard::relayout()
{
    const double cardWidth = std::max(0.0, width() - cardPadding);
    const double cardHeight = std::max(0.0, height() - cardPadding);
    double top = 0;
    // The notices stand centred above the note at their own width.
    for (ScratchpadNoteFailureNotice *notice : notices()) {
        const QSize hint = notice->sizeHint();
        const double w = std::min(double(hint.width()), cardWidth);
        notice->setGeometry(QRectF((cardWidth - w) / 2, top, w, hint.height()).toRect());
        top += hint.height();
    }
    const double editorHeight = std::max(0.0, cardHeight - top);
    const QRect editorArea(0, int(top), int(cardWidth), int(editorHeight));

    // The bar under the buttons.
    double barHeight = 0;
    QWidget *bar = bottomBar();
    if (m_formattingSurface) {
        barHeight = 44;
    } else if (m_transformsSurface && m_transforms) {
        const double limit = transformsLimit(editorHeight);
        const bool compact = limit < 100;
        if (compact != m_transformsCompact) {
            m_transformsCompact = compact;
            if (m_services.setTransformsBarCompact)
                m_services.setTransformsBarCompact(m_transforms, compact);
        }
        const double barWidth = std::max(0.0, cardWidth - 2 * controlsPadding);
        const double natural = m_transforms->hasHeightForWidth() ? m_transforms->heightForWidth(int(barWidth)) : m_transforms->sizeHint().height();
        if (natural > 0)
            m_transformsHeight = natural;
        barHeight = std::min(m_transformsHeight > 0 ? m_transformsHeight : limit, limit);
    }
    m_controlsHeight = controlsPadding + buttonRowHeight + (bar ? controlsSpacing + barHeight : 0) + controlsPadding;
    m_editorView->setGeometry(editorArea);
    m_editorView->setExtraBottomInset(editorInset(m_controlsHeight));

    const double bottom = top + editorHeight - controlsPadding;
    if (bar)
        bar->setGeometry(QRectF(controlsPadding, bottom - barHeight, cardWidth - 2 * controlsPadding, barHeight).toRect());
    const double rowTop = bottom - (bar ? barHeight + controlsSpacing : 0) - buttonRowHeight;
    double right = cardWidth - controlsPadding - 8;
    // The link editor and the table picker stand over the row's end in a narrow window: a button
    // the open popover overlaps is not drawn, so no sliver of it shows beside the popover's card.
    // It keeps its place in the row and comes back as the popover closes.
    const std::optional<QRectF> popover = m_formatting ? m_formatting->popoverFrame() : std::nullopt;
    const QHOverlayHost *host = popover ? QHOverlayHost::of(this) : nullptr;
    const bool hasNote = m_session && m_session->hasNote();
    for (QWidget *button : {static_cast<QWidget *>(m_copy), static_cast<QWidget *>(m_delete), m_history}) {
        if (!button)
            continue;
        if (button != m_copy && !hasNote) {
            button->hide();
            continue;
        }
        const QSize size = button->sizeHint();
        right -= size.width();
        button->setGeometry(int(right), int(rowTop + (buttonRowHeight - size.height()) / 2), size.width(), size.height());
        right -= 8;
        const bool covered = host && popover->intersects(host->overlayRect(button));
        button->setVisible(!covered);
    }
    m_drop->setGeometry(editorArea);
    m_drop->raise();
}

void ScratchpadContentCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0, 0, std::max(0.0, width() - cardPadding), std::max(0.0, height() - cardPadding));
    painter.fillPath(QHShapeTokens::roundedRect(card, 12), QHColor::background.resolve(QHDrawContext::of(this).appearance));
}

void ScratchpadContentCard::confirmDelete()
{
    QHOverlayHost *host = QHOverlayHost::of(this);
    if (!host || !m_session)
        return;
    // The note shown now is the one deleted, even if the tab changes before the answer.
    const QUuid noteID = m_session->noteID();
    QHDialogCenter::Dialog dialog;
    dialog.title = tr("Are you sure you want to delete this note?");
    dialog.message = tr("Once deleted it cannot be recovered.");
    QHDialogCenter::Action cancel;
    cancel.title = tr("Cancel");
    cancel.role = QHDialogCenter::Action::Role::Cancel;
    QHDialogCenter::Action confirm;
    confirm.title = tr("Yes, delete it");
    confirm.role = QHDialogCenter::Action::Role::Destructive;
    confirm.perform = [self = QPointer<ScratchpadContentCard>(this), deleteNote = m_services.deleteNote, model = m_model, noteID] {
        if (self) {
            self->deleteNote(noteID);
            return;
        }
        // The card went with its tab meanwhile: delete all the same.
        if (deleteNote)
            deleteNote(noteID, [model] {
                if (model)
                    model->showNotice(tr("Note deleted"), false);
            });
    };
    dialog.actions = {cancel, confirm};
    host->dialogs()->present(dialog);
}

void ScratchpadContentCard::deleteNote(const QUuid &noteID)
{
    if (!m_services.deleteNote)
        return;
    m_services.deleteNote(noteID, [model = m_model] {
        if (model)
            model->showNotice(tr("Note deleted"), false);
    });
}

} // namespace qh

#include "moc_ScratchpadContentCard.cpp"
