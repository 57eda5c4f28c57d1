#include "ui/meetings/page/MeetingPageView.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/meetings/page/SummarySparkle.h"

#include "ui/meetings/page/MeetingComposer.h"
#include "ui/design/overlays/QHTabOrder.h"
#include "meetings/questions/MeetingSkillCatalog.h"

#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/transcript/MeetingAudioPlayer.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHLeavingPicture.h"
#include "ui/design/controls/QHLetterKeys.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/main/pagekit/PageText.h"
#include "ui/meetings/kit/MeetingSkeletons.h"
#include "ui/meetings/page/AudioPill.h"
#include "ui/meetings/page/MeetingPageHeader.h"
#include "ui/meetings/page/MeetingPageText.h"
#include "ui/meetings/page/MeetingTitleField.h"
#include "ui/meetings/page/RecordPill.h"
#include "ui/meetings/transcript/MeetingProcessingCard.h"
#include "ui/meetings/transcript/MeetingTranscriptTab.h"
#include "ui/meetings/transcript/TranscriptEditActions.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace qh {

namespace {

// The way-back button and its medium shadow come and go together with an opacity transition
// (the tab switch's curve); one that leaves is deleted once it has faded.
class NavigationFade final : public QObject {
public:
    NavigationFade(QWidget *button, QWidget *shadow, const Clock &clock)
        : QObject(button)
        , m_button(button)
        , m_shadow(shadow)
        , m_motion(new QHAnimator(button, 0, clock))
    {
        m_motion->setParent(this);
        m_motion->setObjectName(QStringLiteral("navigationFade"));
        for (QWidget *widget : {button, shadow}) {
            auto *effect = new QGraphicsOpacityEffect(widget);
            effect->setOpacity(0);
            widget->setGraphicsEffect(effect);
            m_effects.push_back(effect);
        }
        connect(m_motion, &QHAnimator::valueChanged, this, &NavigationFade::apply);
        connect(m_motion, &QHAnimator::finished, this, [this] {
            if (m_leaving)
                gone();
        });
        m_motion->animateTo(1, motion(), QHReducedMotion::Fade);
        apply(m_motion->value());
    }
    QHAnimator *animator() const { return m_motion; }
    double opacity() const { return m_motion->value(); }
    void leave()
    {
        m_leaving = true;
        m_button->setEnabled(false);
        m_motion->animateTo(0, motion(), QHReducedMotion::Fade);
        if (!m_motion->isRunning())
            gone();
    }

private:
    static QHAnimation motion() { return QHAnimation::timingCurve(QHMotion::ease, 0.18); }
    void apply(double opacity)
    {
        for (QGraphicsOpacityEffect *effect : m_effects)
            if (effect)
                effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
    }
    void gone()
    {
        if (m_shadow)
            m_shadow->deleteLater();
        m_button->deleteLater();
    }

    QWidget *m_button;
    QPointer<QWidget> m_shadow;
    QHAnimator *m_motion;
    std::vector<QPointer<QGraphicsOpacityEffect>> m_effects;
    bool m_leaving = false;
};

// The loading rows stand near the tab row; the content leaves room at its foot for the
// composer and the fade over it.
constexpr QMargins kSkeletonMargins(32, 8, 32, 0);
constexpr QMargins kContentMargins(24, 24, 24, 174);

const QHTextStyle &saveFailedStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 12, 550, false, {}}, 20, 0, false};
    return style;
}

const QHTextStyle &plainTabStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 15, 400, false, {}}, 24, 0, false};
    return style;
}

// The fade over the content's foot, under the composer; it takes no clicks.
class ContentFade final : public QWidget {
public:
    explicit ContentFade(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor solid = QHColor::background.resolve(QHDrawContext::of(this).appearance);
        QColor clear = solid;
        clear.setAlphaF(0);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, clear);
        gradient.setColorAt(0.45, solid);
        gradient.setColorAt(1, solid);
        painter.fillRect(rect(), gradient);
    }
};

QVariant tabValue(MeetingPageTab tab)
{
    return QVariant::fromValue(int(tab));
}

QCoro::Task<void> refreshEdited(QPointer<MeetingsLibrary> library, QUuid meeting)
{
    if (library)
        co_await library->refreshEdited(meeting);
}

// The generation of the shown notes: notes written again build a fresh Summary tab.
QString notesGeneration(const MeetingDocument &document)
{
    return document.notes() ? document.notes()->generation : QString();
}

} // namespace

MeetingPageColumn::MeetingPageColumn(QWidget *content, QMargins margins, int maxWidth, QWidget *parent)
    : QWidget(parent), m_content(content), m_margins(margins), m_maxWidth(maxWidth)
{
    if (m_content)
        m_content->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MeetingPageColumn::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    // The old content may be what asked for the change (a click in the tab it shows): it goes
    // once that is done, not under its own handler.
    if (content) {
        content->setParent(this);
        content->show();
    }
    if (m_content) {
        // The keyboard in the tab that goes (the tab switched from a shortcut or the screen
        // reader, not its button) lands in the one that comes, not wherever a hidden focus goes.
        if (content)
            handFocusToPage(this, content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    updateGeometry();
    resizeEvent(nullptr);
}

void MeetingPageColumn::setMargins(QMargins margins)
{
    if (margins == m_margins)
        return;
    m_margins = margins;
    updateGeometry();
    resizeEvent(nullptr);
}

QRect MeetingPageColumn::contentRect() const
{
    const int available = std::max(0, width() - m_margins.left() - m_margins.right());
    const int w = std::min(available, m_maxWidth);
    const int x = m_margins.left() + (available - w) / 2;
    const int h = m_content ? (m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height())
                            : 0;
    return {x, m_margins.top(), w, std::max(0, h)};
}

int MeetingPageColumn::heightForWidth(int width) const
{
    const int available = std::max(0, width - m_margins.left() - m_margins.right());
    const int w = std::min(available, m_maxWidth);
    int h = 0;
    if (m_content)
        h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
    return m_margins.top() + std::max(0, h) + m_margins.bottom();
}

QSize MeetingPageColumn::sizeHint() const
{
    const int w = m_maxWidth + m_margins.left() + m_margins.right();
    return {w, heightForWidth(width() > 0 ? width() : w)};
}

QSize MeetingPageColumn::minimumSizeHint() const
{
    return {m_margins.left() + m_margins.right() + 100, heightForWidth(width() > 0 ? width() : 744)};
}

void MeetingPageColumn::resizeEvent(QResizeEvent *)
{
    if (m_content)
        m_content->setGeometry(contentRect());
}

bool MeetingPageColumn::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        resizeEvent(nullptr);
    }
    return QWidget::event(event);
}

MeetingPageView::MeetingPageView(MeetingDocument &document, std::optional<MeetingPageTab> requestedTab,
                                 MeetingPageServices services, Pasteboard &clipboard, QWidget *parent)
    : QWidget(parent), m_model(new MeetingPageModel(document, requestedTab, std::move(services), clipboard, this)),
      m_commands(new MeetingPageCommands(*m_model, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const MeetingPageServices &s = m_model->services();
    m_libraryRefresh = [library = s.library, id = document.id()] { return refreshEdited(library, id); };
    m_editActions = new TranscriptEditActions(
        document,
        [this](const QString &message, const QString &actionName, std::function<void()> undo) {
            m_commands->showUndoToast(message, actionName, std::move(undo));
        },
        m_libraryRefresh, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new MeetingPageHeader(*m_model, m_commands->headerActions(), this);
    layout->addWidget(m_header);

    // Title block: the field, the save failure, the pills.
    auto *titleInner = new QWidget;
    auto *titleLayout = new QVBoxLayout(titleInner);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(4);
    m_title = new MeetingTitleField(titleInner);
    titleLayout->addWidget(m_title);
    m_saveFailed = new PageText(pageTr("Couldn’t save changes"), saveFailedStyle(), QHColor::destructiveText, Qt::AlignLeft, titleInner);
    m_saveFailed->setContentsMargins(8, 0, 8, 0);
    // The page's edits report a failure only by this line: heard as it shows, or a screen
    // reader's user would take the change as saved.
    QHNoticeAnnouncement::attach(m_saveFailed, [] { return pageTr("Couldn’t save changes"); });
    titleLayout->addWidget(m_saveFailed);
    m_pills = new MeetingPillsRow(document, s.folderChip, titleInner, m_model->clock());
    titleLayout->addWidget(m_pills);
    m_titleBlock = new MeetingPageColumn(titleInner, QMargins(24, 0, 24, 0), 744, this);
    layout->addWidget(m_titleBlock);

    // The tab row's padding reaches past the column on each side: its block is that much wider,
    // so the first title lines up with the title's column and the padding takes the pointer.
    const int outset = QHTabs::outset();
    m_tabColumn = new MeetingPageColumn(nullptr, QMargins(24 - outset, 12, 24 - outset, 0), 744 + 2 * outset, this);
    m_tabBlock = m_tabColumn;
    layout->addWidget(m_tabBlock);
    // The hairline under the tabs runs on across the page, on the row's own hairline and behind
    // it, so that the underline covers it; it belongs to the row and is gone while the meeting
    // is read.
    m_tabHairline = new QHTabsHairline(m_tabColumn);

    // The bottom stack, laid out by hand: content, fade, way-back button, composer.
    m_stack = new QWidget(this);
    layout->addWidget(m_stack, 1);
    // The room below the tabs changes with the title's lines too, not only with the page.
    m_stack->installEventFilter(this);
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    QHScrollBar::attach(m_scroll, m_model->clock());
    m_column = new MeetingPageColumn(nullptr, kContentMargins, 744);
    m_scroll->setWidget(m_column);
    // setWidget() turns the fill on; the page's own ground shows through instead.
    m_column->setAutoFillBackground(false);
    m_fade = new ContentFade(m_stack);
    m_composer = new MeetingComposer(document, clipboard, m_stack, m_model->clock());
    // The skills' lists float over the whole page.
    m_composer->setOverlayHost(this);
    m_composer->setLiveTranscript(s.liveTranscript);
    m_composer->setCatalog(s.skills);
    m_composer->onCite = [this](const MeetingAskRequestBody::LineRef &ref) { m_model->citeFromChat(ref.utteranceID); };
    connect(m_composer, &MeetingComposer::showsChatRequested, m_model, &MeetingPageModel::setShowsChat);
    connect(m_composer, &MeetingComposer::heightChanged, this, &MeetingPageView::layoutStack);

    connect(m_title, &MeetingTitleField::titleEdited, m_model, &MeetingPageModel::setEditedTitle);
    connect(m_title, &MeetingTitleField::commitRequested, m_model, &MeetingPageModel::startCommitTitle);
    connect(m_title, &MeetingTitleField::cancelRequested, this, [this] {
        m_model->cancelTitle();
        // The field still holds the keyboard here, so the refresh left the dropped words in it.
        m_title->setTitle(m_model->titleText());
        // The field would leave the keyboard with nobody; the page's own keys (j, k, Escape
        // back) work at once. The focus loss this causes commits nothing.
        setFocus(Qt::OtherFocusReason);
    });
    connect(m_model, &MeetingPageModel::changed, this, &MeetingPageView::refresh);
    connect(&document, &MeetingDocument::recordChanged, this, [this] { m_model->recordTitleChanged(m_title->hasFocus()); });
    connect(&document, &MeetingDocument::recordChanged, this, &MeetingPageView::nameAfterMeeting);
    nameAfterMeeting();
    connect(m_model, &MeetingPageModel::highlightedChanged, this, [this] {
        if (m_transcript) {
            auto inputs = m_transcript->inputs();
            inputs.highlighted = m_model->highlighted();
            m_transcript->setInputs(std::move(inputs));
        }
        if (const auto &line = m_model->highlighted())
            scrollToLine(*line, QHAnimation::spring(0.18445, 1));
    });
    connect(m_model, &MeetingPageModel::scrollTargetChanged, this, [this] {
        if (const auto target = m_model->scrollTarget()) {
            // A transcript line (a find's match) or any other element comes to the centre, at once.
            if (m_transcript && m_transcript->lineRect(*target))
                scrollToLine(*target, std::nullopt);
            else if (m_tabContent)
                if (QWidget *found = m_tabContent->findChild<QWidget *>(*target))
                    scrollTo(found->mapTo(m_column, found->rect().center()).y() - m_scroll->viewport()->height() / 2,
                             std::nullopt);
            m_model->clearScrollTarget();
        }
    });
    connect(m_model, &MeetingPageModel::liveScrollRequested, this, &MeetingPageView::scrollToLiveEnd);
    m_scrollMotion = new QHAnimator(this, 1, m_model->clock());
    connect(m_scrollMotion, &QHAnimator::valueChanged, this, [this](double progress) {
        m_scroll->verticalScrollBar()->setValue(qRound(m_scrollFrom + (m_scrollTo - m_scrollFrom) * progress));
    });
    m_tabFade = new QHAnimator(this, 1, m_model->clock());
    m_tabFade->setObjectName(QStringLiteral("tabFade"));
    connect(m_tabFade, &QHAnimator::valueChanged, this, &MeetingPageView::applyTabFade);
    connect(m_tabFade, &QHAnimator::finished, this, &MeetingPageView::applyTabFade);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &MeetingPageView::updateNearBottom);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &MeetingPageView::updateNearBottom);
    if (MeetingAudioPlayer *player = m_model->player())
        connect(player, &MeetingAudioPlayer::playingCueChanged, this, [this, player] {
            if (m_transcript) {
                auto inputs = m_transcript->inputs();
                inputs.playing = player->playingCue();
                m_transcript->setInputs(std::move(inputs));
            }
        });
    if (s.coordinator)
        connect(s.coordinator, &MeetingCoordinator::stateChanged, this, &MeetingPageView::rebuildComposer);
    if (s.navigator) {
        connect(s.navigator, &MeetingsNavigator::pendingLineChanged, this, [this] {
            if (m_model->document() && m_model->document()->transcript())
                m_model->takePendingLine();
        });
        connect(s.navigator, &MeetingsNavigator::stackChanged, this, [this] {
            m_model->routeChanged();
            m_header->refresh();
        });
        // A meeting leaving the walk order (deleted meanwhile) can leave nothing to step to.
        connect(s.navigator, &MeetingsNavigator::chronoChanged, m_header, &MeetingPageHeader::refresh);
    }

    m_model->becameCurrent();
    refresh();
}

MeetingPageView::~MeetingPageView()
{
    m_model->pageClosing();
    // QWidget's destructor deletes the children after this page has stopped being one, and the
    // keyboard leaving them on the way makes them emit (the composer's height, on its field
    // losing focus): from here on nothing they say reaches the page.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

bool MeetingPageView::showsSaveFailure() const
{
    return !m_saveFailed->isHidden();
}

bool MeetingPageView::textHasFocus()
{
    QWidget *focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus);
}

void MeetingPageView::keyPressEvent(QKeyEvent *event)
{
    // "j" and "k" are letter commands: under a layout without Latin letters, the keys that carry
    // them in the keyboard's Latin layout.
    QString text = event->text();
    if (isLetterCommand(*event, u'j'))
        text = QStringLiteral("j");
    else if (isLetterCommand(*event, u'k'))
        text = QStringLiteral("k");
    if (m_model->handleKey(text, event->modifiers(), textHasFocus())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MeetingPageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown, not its window restored from minimised (a spontaneous show, often before the window
    // is active again): the control the user was on keeps the keyboard.
    if (!event->spontaneous() && !textHasFocus())
        setFocus(Qt::OtherFocusReason);
    layoutStack();
}

void MeetingPageView::nameAfterMeeting()
{
    const MeetingDocument *document = m_model->document();
    QString title;
    if (document && document->record() && document->record()->title)
        title = document->record()->title->trimmed();
    // Named again at each change of the record: told to a reader only when the title changes.
    if (const QString name = title.isEmpty() ? pageTr("Untitled meeting") : title; accessibleName() != name)
        setAccessibleName(name);
}

void MeetingPageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutStack();
}

bool MeetingPageView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_stack && event->type() == QEvent::Resize)
        layoutStack();
    return QWidget::eventFilter(watched, event);
}

void MeetingPageView::paintEvent(QPaintEvent *)
{
    const QColor background = QHColor::background.resolve(QHDrawContext::of(this).appearance);
    // The scroll area paints its own ground; it must be the page's in either look.
    if (m_scroll->palette().color(QPalette::Window) != background) {
        QPalette p = m_scroll->palette();
        p.setColor(QPalette::Window, background);
        p.setColor(QPalette::Base, background);
        m_scroll->setPalette(p);
    }
    QPainter painter(this);
    painter.fillRect(rect(), background);
}

void MeetingPageView::refresh()
{
    MeetingDocument *document = m_model->document();
    if (!document)
        return;
    const bool loaded = document->hasLoaded();
    m_titleBlock->setVisible(loaded);
    m_tabBlock->setVisible(loaded);
    if (!m_title->hasFocus() || m_model->editedTitle())
        m_title->setTitle(m_model->titleText());
    m_saveFailed->setVisible(document->saveFailed());
    rebuildTabs();
    rebuildContent();
    rebuildComposer();
    updateNavigationButton();
    layoutStack();
    followReadingOrder();
}

void MeetingPageView::followReadingOrder()
{
    // The tabs and their content are made after the composer that floats below them: Tab goes
    // down the page as it reads, the composer last.
    followTabOrder({m_header, m_titleBlock, m_tabBlock, m_scroll, m_navButton, m_composer});
}

void MeetingPageView::rebuildTabs()
{
    const QList<QHTab> items = m_model->tabItems();
    const QVariant selection = tabValue(m_model->currentTab());
    if (m_tabs) {
        // One row for the page's life: a count or a leading view changes in its tab, and the
        // keyboard on the row stays there.
        bool same = m_tabs->buttons().size() == items.size();
        for (int i = 0; same && i < items.size(); ++i) {
            const QHTab &shown = m_tabs->buttons().at(i)->tab();
            same = shown.title == items[i].title && shown.count == items[i].count && shown.leading == items[i].leading;
        }
        if (!same)
            m_tabs->setTabs(items);
        QSignalBlocker block(m_tabs);
        m_tabs->setSelection(selection);
    } else {
        m_tabs = new QHTabs(items, selection);
        connect(m_tabs, &QHChoiceRow::selectionChanged, this, [this](const QVariant &value) {
            const auto tab = MeetingPageTab(value.toInt());
            if (tab != m_model->tab())
                m_model->tabChangedByUser(tab);
        });
        m_tabColumn->setContent(m_tabs);
        m_tabHairline->setTabs(m_tabs);
    }
    // The sparkles turn while the notes are on their way, without a new row.
    for (QHTabButton *button : m_tabs->buttons())
        if (auto *sparkle = qobject_cast<SummarySparkle *>(button->leadingView()))
            sparkle->setSpinning(m_model->isNotesInProgress());
}

void MeetingPageView::rebuildContent()
{
    MeetingDocument *document = m_model->document();
    const bool loaded = document->hasLoaded();
    if (!loaded) {
        if (!m_skeleton) {
            m_skeleton = new MeetingPageSkeleton(nullptr, m_model->clock());
            m_column->setMargins(kSkeletonMargins);
            m_column->setContent(m_skeleton);
            m_tabContent = nullptr;
        }
        m_builtLoaded = false;
        return;
    }
    m_skeleton = nullptr;
    m_column->setMargins(kContentMargins);
    const MeetingPageTab tab = m_model->currentTab();
    const bool switchesTab = m_builtLoaded && m_builtTab != tab && m_tabContent;
    const bool live = m_model->isLive();
    const bool hasTranscript = document->transcript().has_value();
    const bool hasNotes = document->notes().has_value();
    const QString generation = notesGeneration(*document);
    // A tab view is replaced only when what it stands on changes; its own state (a find query,
    // an open editor, folded sections, the archived tasks shown) lives as long as it does. Notes
    // written again are new notes: the Summary tab starts afresh with them. The other tabs
    // follow the notes themselves, so notes arriving leave them as the user has them.
    bool standsOnTheSame = m_builtLoaded && m_builtTab == tab && m_tabContent;
    switch (tab) {
    case MeetingPageTab::Summary:
        // Without notes the tab is the processing card, which follows the transcript in place: a
        // new card would be announced to a reader again and restart its steps.
        standsOnTheSame = standsOnTheSame && m_builtLive == live && (m_builtHasTranscript == hasTranscript || !hasNotes)
                          && m_builtHasNotes == hasNotes && m_builtGeneration == generation;
        break;
    case MeetingPageTab::Transcript:
        standsOnTheSame = standsOnTheSame && m_builtLive == live && m_builtHasTranscript == hasTranscript;
        break;
    case MeetingPageTab::Thoughts: standsOnTheSame = standsOnTheSame && m_builtLive == live; break;
    case MeetingPageTab::Tasks: break;
    }
    if (standsOnTheSame) {
        // The card in place of the notes follows the recap and the transcript's words too; the
        // one over a failed processing's tab is kept by syncFailedCard().
        if (auto *card = m_tabContent->findChild<MeetingProcessingCard *>(QStringLiteral("processingCard")))
            card->setStatus(processingCardStatus(card->property("forSummary").toBool()));
        // What stands above the notes or the transcript follows the record and the notes
        // service without rebuilding the tab under it.
        syncFailedCard();
        syncRewriteStatus();
        syncTranscriptInputs();
        return;
    }
    m_builtLoaded = true;
    m_builtTab = tab;
    m_builtLive = live;
    m_builtHasTranscript = hasTranscript;
    m_builtHasNotes = hasNotes;
    m_builtGeneration = generation;
    m_transcript = nullptr;
    m_failedSlot = nullptr;
    m_rewriteSlot = nullptr;
    // What the old tab showed, for the switch's cross-fade (nobody sees a page that is hidden).
    QPixmap leaving;
    if (switchesTab && m_scroll->isVisible()) {
        // Only what the tab paints: the page's own ground shows through the picture as it shows
        // through the tab (a grab would lay the palette's window colour under it, a pale flash).
        QWidget *viewport = m_scroll->viewport();
        leaving = QPixmap(viewport->size() * viewport->devicePixelRatioF());
        leaving.setDevicePixelRatio(viewport->devicePixelRatioF());
        leaving.fill(Qt::transparent);
        const QWidget::RenderFlags ground = viewport->autoFillBackground() ? QWidget::DrawWindowBackground : QWidget::RenderFlags();
        viewport->render(&leaving, QPoint(), QRegion(viewport->rect()), QWidget::DrawChildren | ground);
    }
    m_tabContent = buildContent(tab);
    m_column->setContent(m_tabContent);
    m_scroll->verticalScrollBar()->setValue(0);
    if (!leaving.isNull())
        crossFadeTab(leaving);
}

void MeetingPageView::crossFadeTab(const QPixmap &leaving)
{
    delete m_leavingTab.data();
    m_tabFade->setValue(0);
    auto *picture = new QHLeavingPicture(leaving, m_stack);
    picture->setGeometry(m_scroll->geometry());
    picture->stackUnder(m_fade);
    picture->show();
    m_leavingTab = picture;
    m_tabEffect = new QGraphicsOpacityEffect(m_tabContent);
    m_tabContent->setGraphicsEffect(m_tabEffect);
    m_tabFade->animateTo(1, QHAnimation::timingCurve(QHMotion::ease, 0.18), QHReducedMotion::Fade);
    applyTabFade();
}

void MeetingPageView::applyTabFade()
{
    const double shown = std::clamp(m_tabFade->value(), 0.0, 1.0);
    if (auto *picture = static_cast<QHLeavingPicture *>(m_leavingTab.data()))
        picture->setOpacity(1 - shown);
    if (m_tabEffect)
        m_tabEffect->setOpacity(shown);
    if (m_tabFade->isRunning())
        return;
    // At rest: the new tab paints without the effect's offscreen pass.
    delete m_leavingTab.data();
    if (m_tabEffect && m_tabContent && m_tabContent->graphicsEffect() == m_tabEffect)
        m_tabContent->setGraphicsEffect(nullptr);
}

QWidget *MeetingPageView::buildContent(MeetingPageTab tab)
{
    const MeetingPageServices &s = m_model->services();
    const bool live = m_model->isLive();
    const auto built = [this](const MeetingPageServices::TabBuilder &builder) -> QWidget * {
        return builder ? builder(*m_model, *m_commands, nullptr) : nullptr;
    };
    switch (tab) {
    case MeetingPageTab::Thoughts:
        if (live) {
            if (QWidget *view = built(s.liveNotesTab))
                return view;
            return plainTab(pageTr("Your notes are in the notepad while the meeting is recorded."), nullptr);
        }
        if (QWidget *view = built(s.myNotesTab))
            return view;
        return plainTab(pageTr("Your own notes of this meeting show here."), nullptr);
    case MeetingPageTab::Transcript:
        if (live) {
            if (QWidget *view = built(s.liveTranscriptTab))
                return view;
            return plainTab(pageTr("The transcript follows the meeting while it is recorded."), nullptr);
        }
        return buildTranscript(nullptr);
    case MeetingPageTab::Summary:
        return buildSummary(nullptr);
    case MeetingPageTab::Tasks:
        if (QWidget *view = built(s.tasksTab))
            return view;
        return plainTab(pageTr("The meeting’s tasks show here."), nullptr);
    }
    return nullptr;
}

QWidget *MeetingPageView::plainTab(const QString &text, QWidget *parent)
{
    return new PageText(text, plainTabStyle(), QHColor::foregroundTertiary, Qt::AlignLeft, parent);
}

MeetingProcessingStatus MeetingPageView::processingCardStatus(bool forSummary) const
{
    MeetingDocument *document = m_model->document();
    const bool canWrite =
        forSummary && document->transcript() && document->transcript()->hasWordsForNotes();
    return m_model->processingStatus(canWrite, forSummary ? m_model->lastTime() : std::nullopt);
}

QWidget *MeetingPageView::processingCard(bool forSummary, QWidget *parent)
{
    auto *card = new MeetingProcessingCard(processingCardStatus(forSummary), parent, m_model->clock(), QLocale(),
                                           QTimeZone::systemTimeZone(), &m_model->clipboard());
    card->setObjectName(QStringLiteral("processingCard"));
    card->setProperty("forSummary", forSummary);
    connect(card, &MeetingProcessingCard::retryRequested, this, [this] { [[maybe_unused]] auto t = m_commands->retryProcessing(); });
    connect(card, &MeetingProcessingCard::writeNotesRequested, this, [this] { [[maybe_unused]] auto t = m_commands->writeNotes(); });
    connect(card, &MeetingProcessingCard::openSettingsRequested, this, &MeetingPageView::openAiSettings);
    return card;
}

namespace {

// A place in a tab's column for a notice that comes and goes; hidden and empty, it takes no room.
QWidget *noticeSlot(QVBoxLayout &layout, QWidget *box)
{
    auto *slot = new QWidget(box);
    auto *column = new QVBoxLayout(slot);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    slot->hide();
    layout.addWidget(slot);
    return slot;
}

} // namespace

void MeetingPageView::addFailedCard(QVBoxLayout &layout, QWidget *box)
{
    m_failedSlot = noticeSlot(layout, box);
    syncFailedCard();
}

void MeetingPageView::syncFailedCard()
{
    // Over a tab that still shows what was kept, a meeting whose processing failed offers to retry.
    if (!m_failedSlot)
        return;
    MeetingDocument *document = m_model->document();
    const bool failed = document->record() && document->record()->phase == MeetingPhase::ProcessingFailed;
    auto *card = m_failedSlot->findChild<MeetingProcessingCard *>();
    if (!failed) {
        delete card;
        m_failedSlot->hide();
        return;
    }
    if (card)
        return;
    card = new MeetingProcessingCard(m_model->processingStatus(false, std::nullopt, false), m_failedSlot,
                                     m_model->clock());
    connect(card, &MeetingProcessingCard::retryRequested, this, [this] { [[maybe_unused]] auto t = m_commands->retryProcessing(); });
    m_failedSlot->layout()->addWidget(card);
    m_failedSlot->show();
}

void MeetingPageView::syncRewriteStatus()
{
    // Notes being written again: what happens to the ones shown, for as long as the notes
    // service reports work on this meeting.
    if (!m_rewriteSlot)
        return;
    const auto activity = m_model->activity();
    auto *status = m_rewriteSlot->findChild<MeetingNotesRewriteStatus *>();
    if (!activity) {
        delete status;
        m_rewriteSlot->hide();
        return;
    }
    if (status) {
        status->setActivity(*activity, m_model->aiUnavailable(), m_model->aiMendedInSettings());
        return;
    }
    status = new MeetingNotesRewriteStatus(*activity, m_rewriteSlot, m_model->clock(), m_model->aiUnavailable(),
                                           m_model->aiMendedInSettings());
    connect(status, &MeetingNotesRewriteStatus::retryRequested, this,
            [this] { [[maybe_unused]] auto t = m_commands->retryNotes(); });
    connect(status, &MeetingNotesRewriteStatus::openSettingsRequested, this, &MeetingPageView::openAiSettings);
    m_rewriteSlot->layout()->addWidget(status);
    m_rewriteSlot->show();
}

void MeetingPageView::syncTranscriptInputs()
{
    // What the page hands the Transcript tab besides the document, which the tab follows itself:
    // the filter (a revealed line clears it, a run header sets it), whether the audio plays (it
    // may come after the tab, compressed once the transcript is there) and the calendar's names
    // for the voices (read after the page opened).
    if (!m_transcript)
        return;
    MeetingAudioPlayer *player = m_model->player();
    const bool canPlay = player && player->hasFile();
    const auto &shown = m_transcript->inputs();
    if (shown.filter == m_model->speakerFilter() && shown.canPlay == canPlay && shown.nameSuggestions == m_model->nameSuggestions())
        return;
    auto inputs = shown;
    inputs.filter = m_model->speakerFilter();
    inputs.canPlay = canPlay;
    inputs.nameSuggestions = m_model->nameSuggestions();
    m_transcript->setInputs(std::move(inputs));
}

void MeetingPageView::openAiSettings()
{
    if (const auto &open = m_model->services().openAiSettings)
        open();
}

QWidget *MeetingPageView::buildTranscript(QWidget *parent)
{
    MeetingDocument *document = m_model->document();
    if (!document->transcript() || !document->speakerNames())
        return processingCard(false, parent);
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    addFailedCard(*layout, box);
    auto inputs = MeetingTranscriptTab::inputsFrom(*document);
    inputs.filter = m_model->speakerFilter();
    inputs.highlighted = m_model->highlighted();
    inputs.nameSuggestions = m_model->nameSuggestions();
    MeetingAudioPlayer *player = m_model->player();
    inputs.canPlay = player && player->hasFile();
    inputs.playing = player ? player->playingCue() : std::nullopt;
    auto *tab = new MeetingTranscriptTab(std::move(inputs), document, m_libraryRefresh, m_model->clipboard(), box, m_model->clock());
    tab->follow(*document, *m_editActions);
    connect(tab, &MeetingTranscriptTab::filterChanged, m_model, &MeetingPageModel::setSpeakerFilter);
    connect(tab, &MeetingTranscriptTab::playRequested, m_model, &MeetingPageModel::playFrom);
    // A find's match is only brought into view: the filter stays, nothing flashes.
    connect(tab, &MeetingTranscriptTab::revealRequested, m_model, [this](const QString &line) { m_model->setScrollTarget(line); });
    layout->addWidget(tab);
    m_transcript = tab;
    return box;
}

QWidget *MeetingPageView::buildSummary(QWidget *parent)
{
    MeetingDocument *document = m_model->document();
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // The corrections that could not be saved come first, whatever the tab shows below them.
    if (const auto &status = m_model->services().summarySaveStatus)
        if (QWidget *notices = status(*m_model, *m_commands, box))
            layout->addWidget(notices);
    if (!document->notes() || !document->speakerNames()) {
        layout->addWidget(processingCard(true, box));
        return box;
    }
    addFailedCard(*layout, box);
    m_rewriteSlot = noticeSlot(*layout, box);
    syncRewriteStatus();
    const auto &builder = m_model->services().summaryTab;
    if (QWidget *view = builder ? builder(*m_model, *m_commands, box) : nullptr)
        layout->addWidget(view);
    else // without the summary view, the notes read back as their Markdown text
        layout->addWidget(plainTab(document->notesText().value_or(QString()), box));
    return box;
}

void MeetingPageView::rebuildComposer()
{
    const MeetingPageServices &s = m_model->services();
    const bool live = m_model->isLive() && s.coordinator;
    MeetingAudioPlayer *player = m_model->player();
    // Any file the player holds has its pill, an empty one too (its track stands for a second).
    const bool audio = !live && player && player->hasFile() && m_model->loadedAudio();
    const bool kept = !live && !audio && m_model->showsKeptAudio();
    // The composer owns the pill it holds: replacing it deletes the one before.
    if (m_fixedPill) {
        m_recordPill = nullptr;
        m_audioPill = nullptr;
        m_keptAudio = nullptr;
    } else if (live) {
        if (!m_recordPill) {
            m_audioPill = nullptr;
            m_keptAudio = nullptr;
            m_recordPill = new RecordPill(*s.coordinator, m_composer, m_model->clock());
            m_composer->setPill(m_recordPill);
        }
    } else if (audio) {
        if (!m_audioPill) {
            m_recordPill = nullptr;
            m_keptAudio = nullptr;
            m_audioPill = new AudioPill(*player, m_composer, m_model->clock());
            m_composer->setPill(m_audioPill);
        }
    } else if (kept) {
        if (!m_keptAudio) {
            m_recordPill = nullptr;
            m_audioPill = nullptr;
            m_keptAudio = new KeptAudioNotice(m_composer);
            m_composer->setPill(m_keptAudio);
        }
    } else if (m_audioPill || m_recordPill || m_keptAudio) {
        m_audioPill = nullptr;
        m_recordPill = nullptr;
        m_keptAudio = nullptr;
        m_composer->setPill(nullptr);
    }
    m_composer->setLive(m_model->isLive());
    m_composer->setAvailability(m_model->notesAvailability(), m_model->aiUnavailable());
    m_composer->setSession(m_model->composerSession());
    m_composer->setShowsChat(m_model->showsChat());
    layoutStack();
}

void MeetingPageView::showFixedPill(QWidget *pill)
{
    m_fixedPill = pill;
    m_audioPill = nullptr;
    m_recordPill = nullptr;
    m_keptAudio = nullptr;
    m_composer->setPill(pill);
    rebuildComposer();
}

void MeetingPageView::updateNavigationButton()
{
    const auto wanted = m_model->navigationButton();
    if (wanted == m_shownNav)
        return;
    m_shownNav = wanted;
    if (m_navFade)
        static_cast<NavigationFade *>(m_navFade.data())->leave();
    m_navButton = nullptr;
    if (wanted == MeetingPageModel::NavigationButton::none)
        return;
    m_navButton = new QHButton(MeetingPageModel::navigationTitle(wanted),
                               {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm, QHButtonStyle::Shape::pill, false, false},
                               m_stack);
    m_navButton->setLeadingIcon(wanted == MeetingPageModel::NavigationButton::jumpToBottom ? QHIconName::arrowDown
                                                                                          : QHIconName::undo2);
    connect(m_navButton, &QAbstractButton::clicked, this, [this, wanted] {
        switch (wanted) {
        case MeetingPageModel::NavigationButton::jumpToBottom:
            m_model->requestLiveScroll();
            break;
        case MeetingPageModel::NavigationButton::backToChat:
            m_model->goBackToChat();
            break;
        case MeetingPageModel::NavigationButton::backToMyNotes:
        case MeetingPageModel::NavigationButton::backToSummary:
            m_model->goBackToOrigin();
            break;
        case MeetingPageModel::NavigationButton::none:
            break;
        }
    });
    auto *shadow =
        new QHShadowBackdrop(m_navButton, QHShadow::md, [](const QRectF &r) { return QHShapeTokens::capsule(r); });
    m_navFade = new NavigationFade(m_navButton, shadow, m_model->clock());
    m_navButton->show();
    layoutStack();
}

void MeetingPageView::layoutStack()
{
    const QRect area = m_stack->rect();
    m_scroll->setGeometry(area);
    m_fade->setGeometry(0, area.height() - 150, area.width(), 150);
    m_fade->raise();
    // The drawer may grow to the content's room less 120 pixels.
    m_composer->setMaxDrawerHeight(area.height() - 120);
    const int room = MeetingComposer::kShadowRoom;
    const int composerWidth = std::min(744, std::max(0, area.width() - 48));
    const int composerHeight = m_composer->heightForWidth(composerWidth + 2 * room);
    const int composerBottom = area.height() - 16 + room;
    m_composer->setGeometry((area.width() - composerWidth) / 2 - room, composerBottom - composerHeight, composerWidth + 2 * room,
                            composerHeight);
    m_composer->raise();
    if (m_navButton) {
        const QSize size = m_navButton->sizeHint();
        const int bottom = std::min(area.height() - 96, composerBottom - composerHeight + room - 8);
        m_navButton->setGeometry((area.width() - size.width()) / 2, bottom - size.height(), size.width(), size.height());
        m_navButton->raise();
    }
}

void MeetingPageView::updateNearBottom()
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    const double visible = m_scroll->viewport()->height();
    m_model->setNearBottom(MeetingPageModel::nearEnd(bar->value(), visible, bar->maximum() + visible));
}

void MeetingPageView::scrollToLine(const QString &lineID, const std::optional<QHAnimation> &animation)
{
    if (!m_transcript) {
        // The live transcript's lines are its bubbles, each named by its line. The tab may have
        // been built a moment ago: its layout reaches the scroll area first.
        QWidget *bubble = m_tabContent ? m_tabContent->findChild<QWidget *>(lineID) : nullptr;
        if (!bubble)
            return;
        QEvent layoutRequest(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_scroll, &layoutRequest);
        const int centre = bubble->mapTo(m_column, bubble->rect().center()).y();
        scrollTo(centre - m_scroll->viewport()->height() / 2, animation);
        return;
    }
    const auto rect = m_transcript->lineRect(lineID);
    if (!rect)
        return;
    const QPoint topInColumn = m_transcript->mapTo(m_column, rect->topLeft());
    const int centre = topInColumn.y() + rect->height() / 2;
    scrollTo(centre - m_scroll->viewport()->height() / 2, animation);
}

void MeetingPageView::scrollToLiveEnd()
{
    // The newest live line comes into view with the quick spring. The request comes as the lines
    // are added, before their layout has reached the scroll area (a posted request): the range is
    // brought up to date first, or the page would stop one line short of the end.
    QEvent layoutRequest(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &layoutRequest);
    scrollTo(m_scroll->verticalScrollBar()->maximum(), QHAnimation::spring(0.07905, 1));
}

void MeetingPageView::scrollTo(int target, const std::optional<QHAnimation> &animation)
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    target = std::clamp(target, bar->minimum(), bar->maximum());
    m_scrollFrom = bar->value();
    m_scrollTo = target;
    m_scrollMotion->setValue(0);
    // Under reduce motion the short ease-out curve; a hidden page, or one drawn still, jumps.
    m_scrollMotion->animateTo(1, animation && isVisible() ? animation : std::nullopt, QHReducedMotion::Fade);
    if (!m_scrollMotion->isRunning())
        bar->setValue(target);
}

} // namespace qh

#include "moc_MeetingPageView.cpp"
