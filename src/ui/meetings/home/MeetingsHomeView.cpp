#include "ui/meetings/home/MeetingsHomeView.h"

#include "ui/design/controls/QHLeavingPicture.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/meetings/home/MeetingsHomeSource.h"
#include "ui/meetings/folders/FolderView.h"
#include "ui/meetings/folders/FoldersGrid.h"
#include "ui/meetings/kit/KitAccessibility.h"
#include "ui/meetings/home/MeetingsTitleRow.h"
#include "ui/meetings/setup/MeetingsWelcome.h"
#include "ui/meetings/upcoming/UpcomingRow.h"
#include "ui/meetings/upcoming/UpcomingSection.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

namespace qh {

namespace {

constexpr int maxContentWidth = 1046;
constexpr int sideInset = 40;
// What hangs before the column's edge: the folder page's Back and glyph, the past notes' tabs.
constexpr int hangingRoom = std::max(FolderView::leadingOutset, PastNotesSection::leadingOutset);
constexpr int askBarRoom = 98;
constexpr int bottomInset = 48;

bool isTextInput(const QWidget *widget)
{
    if (!widget)
        return false;
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget);
}

// Holds one block at most `maxContentWidth` wide, centred in the width it is given. `leading`
// more points stand before it for what hangs past its leading edge: its own layout keeps them
// as a margin.
QWidget *centred(QWidget *content, QWidget *parent, int top = 0, int bottom = 0, int leading = 0)
{
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(sideInset - leading, top, sideInset, bottom);
    row->addStretch(0);
    content->setParent(holder);
    content->setMaximumWidth(maxContentWidth + leading);
    row->addWidget(content, 1);
    row->addStretch(0);
    return holder;
}

// The home and its folders are the routes this page shows.
bool isHomeRoute(const MeetingsNavigator::Route &route)
{
    return route.kind == MeetingsNavigator::Route::Kind::Home || route.kind == MeetingsNavigator::Route::Kind::Folder;
}

} // namespace

MeetingsHomeView::MeetingsHomeView(MeetingsNavigator &navigator, MeetingsHomeSource &source, Clock &clock,
                                   MeetingsHomeFactories factories, MeetingsHomeActions actions, QHPopoverCenter *popovers,
                                   QWidget *parent)
    : QWidget(parent), m_navigator(&navigator), m_source(&source), m_clock(clock), m_factories(std::move(factories)),
      m_actions(std::move(actions)), m_popovers(popovers)
{
    setObjectName(QStringLiteral("meetingsHome"));
    setAccessibleName(tr("Meetings"));
    // The page is the one focus container of its lists; no focus ring is drawn for it.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_main = new QWidget(this);
    row->addWidget(m_main, 1);
    auto *main = new QVBoxLayout(m_main);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    m_titleRow = new MeetingsTitleRow(nullptr, m_clock);
    main->addWidget(centred(m_titleRow, m_main, 40, 24));
    m_layer = new QWidget(m_main);
    main->addWidget(m_layer, 1);
    auto *layer = new QVBoxLayout(m_layer);
    layer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_layer);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    layer->addWidget(m_scroll);
    m_layer->installEventFilter(this);
    // The page scrolls only to bring what the arrows select into view: an arrow that a field or
    // button inside it leaves alone goes past the scroll area to the page's own handling.
    m_scroll->installEventFilter(this);

    connect(m_titleRow, &MeetingsTitleRow::settingsRequested, this, [this] {
        if (m_actions.openSettings)
            m_actions.openSettings();
    });
    connect(m_titleRow, &MeetingsTitleRow::searchRequested, this, [this] {
        if (m_navigator)
            m_navigator->setSearchRequest(MeetingSearchSeed{});
    });
    connect(m_titleRow, &MeetingsTitleRow::takeNotesRequested, this, [this] {
        if (m_actions.startNotes)
            m_actions.startNotes();
    });
    connect(m_titleRow, &MeetingsTitleRow::stopNotesRequested, this, [this] {
        if (m_actions.stopNotes)
            m_actions.stopNotes();
    });

    connect(&source, &MeetingsHomeSource::changed, this, &MeetingsHomeView::refresh);
    connect(&source, &MeetingsHomeSource::clockChanged, this, [this] { updateNotes(state()); });
    connect(&navigator, &MeetingsNavigator::homeTabChanged, this, &MeetingsHomeView::refresh);
    connect(&navigator, &MeetingsNavigator::stackChanged, this, [this] {
        refresh();
        // Back from a meeting or into a folder: the keyboard stays on the lists. Into a meeting or
        // the questions, the page shown there has it. A home put out of sight (its Meetings page
        // left for another, not yet deleted) leaves the keyboard on the page the user is on; one
        // in a window that is closed for now keeps the keyboard for when the window comes back.
        if (m_shownOnce && isVisibleTo(window()) && isHomeRoute(m_navigator->currentRoute()))
            focusLists();
    });
    // The keys (and the pointer) move the selection while the keyboard stays on the page.
    connect(&navigator, &MeetingsNavigator::selectionChanged, this, &MeetingsHomeView::syncReaderFocus);
    m_listFocus.focus = [] {};
    refresh();
}

MeetingsHomeView::~MeetingsHomeView()
{
    // Rows may still call the focus object while they go.
    m_listFocus.focus = [] {};
}

void MeetingsHomeView::setFactories(MeetingsHomeFactories factories)
{
    m_factories = std::move(factories);
    // Nothing the old factories made is kept: the column is built anew by the new ones (a past
    // section kept would list its rows through the old row factory), and so is the ask bar.
    m_structure.clear();
    m_columnRoute.reset();
    placeAskBarFor(false);
    delete m_preview;
    refresh();
}

MeetingsHomeState MeetingsHomeView::state() const
{
    MeetingsHomeState state = m_source ? m_source->state() : MeetingsHomeState{};
    if (m_navigator) {
        state.route = m_navigator->currentRoute();
        state.homeTab = m_navigator->homeTab();
        state.stored = m_navigator->selection();
    }
    if (state.route.kind == MeetingsNavigator::Route::Kind::Folder && state.meetingsInFolder)
        state.folderMeetings = state.meetingsInFolder(state.route.id);
    state.filterText = m_filterText;
    state.upcomingExpanded = m_upcomingExpanded;
    return state;
}

bool MeetingsHomeView::isDocked() const
{
    return width() >= MeetingsHome::dockedWidth;
}

void MeetingsHomeView::refresh()
{
    const MeetingsHomeState s = state();
    updateNotes(s);

    // The calendar's access changed while shown: read the upcoming meetings again.
    if (m_calendarConnected && *m_calendarConnected != s.calendarConnected && m_actions.reloadUpcoming)
        m_actions.reloadUpcoming();
    m_calendarConnected = s.calendarConnected;

    using namespace MeetingsHome;
    // A meeting or the questions page covers the home: its column stays as the user left it (the
    // row just opened, with the keyboard or the pointer on it, and the scroll), for the way back.
    if (!isHomeRoute(s.route))
        return;
    const QString structure = QStringList{
        QString::number(showsBanner(s)), QString::number(int(s.route.kind)),
        isFolderRoute(s) ? s.route.id.toString() : QString(), QString::number(showsWelcome(s)),
        showsWelcome(s) ? QStringLiteral("%1%2").arg(s.calendarConnected).arg(s.modelsReady) : QString(),
        QString::number(!isFolderRoute(s) && showsUpcoming(s)), QString::number(showsPastSkeleton(s)),
        QString::number(showsPastSection(s)), QString::number(askAvailable(s))}.join(u',');
    if (structure != m_structure) {
        m_structure = structure;
        rebuildColumn(s);
    }
    if (m_past)
        m_past->setEntries(MeetingsHome::filteredEntries(s.entries, m_filterText));

    if (!m_preview && m_factories.previewColumn) {
        m_preview = m_factories.previewColumn(this);
        if (m_preview)
            static_cast<QHBoxLayout *>(layout())->addWidget(m_preview, 0);
    }
    if (m_preview && m_factories.updatePreviewColumn)
        m_factories.updatePreviewColumn(m_preview, isDocked(), isSettled(s));
}

void MeetingsHomeView::updateNotes(const MeetingsHomeState &s)
{
    // The time follows the source's clockChanged(), in step with the other live indicators.
    m_titleRow->setNotes(s.notes, s.modelsReady, s.recordedSeconds);
}

void MeetingsHomeView::rebuildColumn(const MeetingsHomeState &s)
{
    using namespace MeetingsHome;
    const bool ask = askAvailable(s);
    // The same route: the blocks that stay are kept as they are, with the keyboard, a press or a
    // search typed in them; only the blocks that come or go change.
    if (m_column && m_columnLayout && m_columnRoute && *m_columnRoute == s.route && m_scroll->widget() == m_column) {
        if (QLayout *outer = m_column->layout())
            outer->setContentsMargins(0, 0, 0, ask ? askBarRoom : bottomInset);
        placeBlocks(s);
        placeAskBarFor(ask);
        return;
    }
    const int scrollValue = m_scroll->verticalScrollBar()->value();
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("meetingsHomeColumn"));
    auto *outer = new QVBoxLayout(m_column);
    outer->setContentsMargins(0, 0, 0, ask ? askBarRoom : bottomInset);
    auto *blocks = new QWidget(m_column);
    m_columnLayout = new QVBoxLayout(blocks);
    m_columnLayout->setContentsMargins(hangingRoom, 0, 0, 0);
    m_columnLayout->setSpacing(32);
    outer->addWidget(centred(blocks, m_column, 0, 0, hangingRoom));
    outer->addStretch(1);
    placeBlocks(s);
    // Another route (the home, a folder, another folder) is another page: it cross-fades with the
    // one left, which is pictured before it goes.
    // The routes fade this page in and out as a whole (a meeting, the questions page).
    const bool otherRoute = m_columnRoute && *m_columnRoute != s.route && isHomeRoute(*m_columnRoute) && isHomeRoute(s.route)
        && isVisible() && m_scroll->widget();
    m_columnRoute = s.route;
    const QPixmap leaving = otherRoute ? m_scroll->viewport()->grab() : QPixmap();
    // The previous column goes on a later turn: a row or a cell in it may be the one whose click
    // (opening a meeting or a folder) made the page build its column again.
    if (QWidget *previous = m_scroll->takeWidget()) {
        previous->hide();
        previous->deleteLater();
    }
    m_scroll->setWidget(m_column);
    // The page's own fill shows through (the scroll area paints its content by default).
    m_column->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setValue(scrollValue);
    if (otherRoute)
        crossFadeColumn(leaving);

    placeAskBarFor(ask);
}

void MeetingsHomeView::placeAskBarFor(bool available)
{
    if (available == bool(m_askBar))
        return;
    // The old bar goes on a later turn: the column is built again from inside the page's own
    // show (a block shown reads its service afresh), while its layer is still showing its children.
    if (m_askBar) {
        m_askBar->removeEventFilter(this);
        m_askBar->hide();
        m_askBar->deleteLater();
        m_askBar = nullptr;
        return;
    }
    m_askBar = m_factories.askBar ? m_factories.askBar(m_layer) : nullptr;
    if (m_askBar) {
        m_askBar->setProperty("qhTourTarget", QStringLiteral("meetingsAsk"));
        // The bar grows with its question (and its card): placed again whenever its size hint moves.
        m_askBar->installEventFilter(this);
        m_askBar->show();
        m_askBar->raise();
        placeAskBar();
    }
}

void MeetingsHomeView::placeBlocks(const MeetingsHomeState &s)
{
    using namespace MeetingsHome;
    QWidget *blocks = m_columnLayout->parentWidget();
    // What the column holds, in its order; a block is kept while its name stays.
    QStringList wanted;
    if (showsBanner(s))
        wanted << QStringLiteral("banner");
    if (isFolderRoute(s)) {
        wanted << QStringLiteral("folder");
    } else {
        if (showsWelcome(s))
            wanted << QStringLiteral("welcome");
        if (showsUpcoming(s))
            wanted << QStringLiteral("upcoming");
        if (showsPastSkeleton(s))
            wanted << QStringLiteral("skeleton");
        else if (showsPastSection(s))
            wanted << QStringLiteral("past");
    }
    QHash<QString, QWidget *> held;
    while (QLayoutItem *item = m_columnLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            held.insert(widget->property("qhHomeBlock").toString(), widget);
        delete item;
    }
    m_banner = nullptr;
    m_folderView = nullptr;
    m_welcome = nullptr;
    m_upcoming = nullptr;
    m_skeleton = nullptr;
    m_past = nullptr;
    for (const QString &name : std::as_const(wanted)) {
        QWidget *widget = held.take(name);
        if (auto *welcome = qobject_cast<MeetingsWelcome *>(widget)) {
            // Kept with the button the keyboard or the pointer is on; only its offers follow.
            welcome->setShowsConnectCalendar(!s.calendarConnected);
            welcome->setCanTakeNotes(s.modelsReady);
        }
        if (!widget)
            widget = makeBlock(name, s, blocks);
        if (!widget)
            continue;
        widget->setProperty("qhHomeBlock", name);
        if (name == QLatin1String("folder") || name == QLatin1String("past")) {
            const int outset = name == QLatin1String("past") ? PastNotesSection::leadingOutset : FolderView::leadingOutset;
            m_columnLayout->addItem(leadingOutsetItem(widget, outset));
            // A layout shows a widget added to a shown parent, not one given as an item: a block
            // made while the page shows (the library loaded) would stay hidden.
            widget->show();
        } else {
            m_columnLayout->addWidget(widget);
        }
        if (name == QLatin1String("banner"))
            m_banner = widget;
        else if (name == QLatin1String("folder"))
            m_folderView = widget;
        else if (name == QLatin1String("welcome"))
            m_welcome = widget;
        else if (name == QLatin1String("upcoming"))
            m_upcoming = widget;
        else if (name == QLatin1String("skeleton"))
            m_skeleton = widget;
        else if (name == QLatin1String("past"))
            m_past = qobject_cast<PastNotesSection *>(widget);
    }
    // A block that went goes on a later turn: its row or button may be the one whose click made
    // the page change.
    for (QWidget *gone : std::as_const(held)) {
        gone->hide();
        gone->deleteLater();
    }
}

QWidget *MeetingsHomeView::makeBlock(const QString &name, const MeetingsHomeState &s, QWidget *blocks)
{
    const auto marked = [](QWidget *widget, const char *tourTarget) {
        if (widget)
            widget->setProperty("qhTourTarget", QString::fromLatin1(tourTarget));
        return widget;
    };
    if (name == QLatin1String("banner"))
        return m_factories.setupBanner ? m_factories.setupBanner(blocks) : nullptr;
    if (name == QLatin1String("folder"))
        return m_factories.folderView ? m_factories.folderView(s.route.id, blocks) : nullptr;
    if (name == QLatin1String("welcome")) {
        if (!m_factories.welcome)
            return nullptr;
        MeetingsWelcomeInputs inputs;
        inputs.showsConnectCalendar = !s.calendarConnected;
        inputs.canTakeNotes = s.modelsReady;
        inputs.onTakeNotes = [this] {
            if (m_actions.startNotes)
                m_actions.startNotes();
        };
        inputs.onConnectCalendar = [this] {
            if (m_actions.connectCalendar)
                m_actions.connectCalendar();
        };
        inputs.onTour = [this] {
            if (m_actions.onStartTour)
                m_actions.onStartTour();
        };
        return marked(m_factories.welcome(inputs, blocks), "meetingsWelcome");
    }
    if (name == QLatin1String("upcoming")) {
        if (!m_factories.upcomingSection)
            return nullptr;
        MeetingsUpcomingInputs inputs;
        inputs.maxListHeight = std::max(0, height()) * 0.5;
        if (height() <= 0)
            inputs.maxListHeight = 400; // the first measurement is 800
        inputs.showsAll = [this] { return m_upcomingExpanded; };
        inputs.setShowsAll = [this](bool all) { m_upcomingExpanded = all; };
        inputs.listFocus = &m_listFocus;
        return marked(m_factories.upcomingSection(inputs, blocks), "meetingsUpcoming");
    }
    if (name == QLatin1String("skeleton"))
        return m_factories.pastSkeleton ? m_factories.pastSkeleton(blocks) : nullptr;
    if (name == QLatin1String("past")) {
        auto *past = new PastNotesSection(*m_navigator, m_clock, m_factories.past, blocks);
        past->searchField()->setText(m_filterText);
        if (m_isFiltering) {
            // Made again (back from a folder): the search that filters the list shows open with its
            // words, and the keyboard stays where it is.
            const QPointer<QWidget> had = QApplication::focusWidget();
            past->searchField()->setSearching(true);
            if (had)
                had->setFocus(Qt::OtherFocusReason);
        }
        connect(past, &PastNotesSection::filterTextChanged, this, [this](const QString &text) {
            m_filterText = text;
            refresh();
        });
        connect(past, &PastNotesSection::searchingChanged, this, [this](bool searching) { m_isFiltering = searching; });
        connect(past, &PastNotesSection::moveDown, this, &MeetingsHomeView::focusPastList);
        return past;
    }
    return nullptr;
}

void MeetingsHomeView::crossFadeColumn(const QPixmap &leaving)
{
    if (!m_routeFade) {
        m_routeFade = new QHAnimator(this, 1, m_clock);
        connect(m_routeFade, &QHAnimator::valueChanged, this, [this](double value) {
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_column ? m_column->graphicsEffect() : nullptr))
                effect->setOpacity(value);
            if (m_leaving)
                m_leaving->setOpacity(1 - value);
        });
        connect(m_routeFade, &QHAnimator::finished, this, &MeetingsHomeView::finishCrossFade);
    }
    // One picture at a time: a route left mid-fade leaves as it was drawn then.
    if (m_leaving)
        m_leaving->setPicture(leaving);
    else
        m_leaving = new QHLeavingPicture(leaving, m_scroll->viewport());
    m_leaving->setGeometry(m_scroll->viewport()->rect());
    m_leaving->setOpacity(1);
    m_leaving->show();
    m_leaving->raise();
    auto *effect = new QGraphicsOpacityEffect(m_column);
    effect->setOpacity(0);
    m_column->setGraphicsEffect(effect);
    m_routeFade->setValue(0);
    m_routeFade->animate(1, QHAnimation::timingCurve(QHMotion::easeOut, 0.2), QHReducedMotion::Fade);
    if (!m_routeFade->isRunning())
        finishCrossFade();
}

void MeetingsHomeView::finishCrossFade()
{
    // Drawn without the effect once in place; the picture of the route left goes.
    if (m_column)
        m_column->setGraphicsEffect(nullptr);
    delete m_leaving;
}

void MeetingsHomeView::placeAskBar()
{
    if (!m_askBar)
        return;
    const int width = std::min(maxContentWidth, m_layer->width() - 32);
    const int height = m_askBar->sizeHint().height();
    m_askBar->setGeometry((m_layer->width() - width) / 2, m_layer->height() - height, width, height);
}

bool MeetingsHomeView::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_layer && event->type() == QEvent::Resize) || (watched == m_askBar && event->type() == QEvent::LayoutRequest))
        placeAskBar();
    if (watched == m_scroll && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MeetingsHomeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The expanded upcoming list may take half the page's height, as the page is now.
    if (auto *upcoming = qobject_cast<UpcomingSection *>(m_upcoming.data()))
        upcoming->setMaxListHeight(height() * 0.5);
    if (m_preview && m_factories.updatePreviewColumn)
        m_factories.updatePreviewColumn(m_preview, isDocked(), MeetingsHome::isSettled(state()));
}

void MeetingsHomeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_listFocus.focus = [this] { focusLists(); };
    focusLists();
}

void MeetingsHomeView::focusLists()
{
    setFocus(Qt::OtherFocusReason);
}

bool MeetingsHomeView::keysBlocked() const
{
    if (m_popovers && m_popovers->current() && !m_popovers->current()->allowsOutsideInteraction)
        return true;
    return isTextInput(QApplication::focusWidget());
}

bool MeetingsHomeView::moveSelection(int step)
{
    if (keysBlocked() || !m_navigator)
        return false;
    const std::optional<MeetingsNavigator::Selection> target = MeetingsHome::moveTarget(state(), step);
    if (!target)
        return false;
    m_navigator->select(target);
    if (QWidget *shown = viewFor(*target))
        bringIntoView(shown);
    return true;
}

void MeetingsHomeView::bringIntoView(QWidget *shown)
{
    // A list with a scroll of its own (the expanded upcoming card) shows the row first, the
    // innermost list first; the page then scrolls to where the row now is.
    for (QWidget *up = shown->parentWidget(); up && up != m_scroll; up = up->parentWidget())
        if (auto *list = qobject_cast<QScrollArea *>(up))
            list->ensureWidgetVisible(shown, 0, 0);
    m_scroll->ensureWidgetVisible(shown, 0, 0);
}

QWidget *MeetingsHomeView::viewFor(const MeetingsNavigator::Selection &selection) const
{
    using Kind = MeetingsNavigator::Selection::Kind;
    if (!m_column)
        return nullptr;
    switch (selection.kind) {
    case Kind::Meeting:
        if (m_past)
            return m_past->rowFor(selection.id);
        // A folder's page lists its meetings in a day list of its own (one it replaced is hidden
        // until it goes).
        if (m_folderView)
            for (MeetingDayList *days : m_folderView->findChildren<MeetingDayList *>())
                if (!days->isHidden())
                    return days->makeRow(selection.id);
        return nullptr;
    case Kind::UpcomingEvent:
        for (UpcomingRow *row : m_column->findChildren<UpcomingRow *>())
            if (row->key() == selection.eventID)
                return row;
        return nullptr;
    case Kind::Folder:
        for (FolderCell *cell : m_column->findChildren<FolderCell *>())
            if (cell->folder().id == selection.id)
                return cell;
        return nullptr;
    }
    return nullptr;
}

bool MeetingsHomeView::openSelection()
{
    if (keysBlocked() || !m_navigator)
        return false;
    const auto request = MeetingsHome::openTarget(state(), m_actions.recordingMeeting);
    if (!request)
        return false;
    m_navigator->open(request->route, request->chrono);
    return true;
}

void MeetingsHomeView::focusPastList()
{
    focusLists();
    if (!m_navigator)
        return;
    if (const auto target = MeetingsHome::focusPastTarget(state()))
        m_navigator->select(target);
}

void MeetingsHomeView::syncReaderFocus()
{
    QWidget *on = nullptr;
    if (hasFocus() && m_navigator)
        if (const std::optional<MeetingsNavigator::Selection> current = MeetingsHome::currentSelection(state()))
            on = viewFor(*current);
    if (on == m_readerFocus)
        return;
    // The item left goes first, so the one the keys are on now is heard last.
    setListReaderFocus(m_readerFocus, false);
    m_readerFocus = on;
    setListReaderFocus(on, true);
}

void MeetingsHomeView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The page's own focus event follows this handler; the item's comes after it, so that the
    // item is what a screen reader is left on.
    QMetaObject::invokeMethod(this, &MeetingsHomeView::syncReaderFocus, Qt::QueuedConnection);
}

void MeetingsHomeView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    QMetaObject::invokeMethod(this, &MeetingsHomeView::syncReaderFocus, Qt::QueuedConnection);
}

void MeetingsHomeView::keyPressEvent(QKeyEvent *event)
{
    const bool handled = [&] {
        if (event->modifiers() & ~Qt::KeypadModifier)
            return false;
        switch (event->key()) {
        // A key that cannot act (a blocking popover, a text input, nothing to walk) goes on up.
        case Qt::Key_Up: return moveSelection(-1);
        case Qt::Key_Down: return moveSelection(1);
        case Qt::Key_Return:
        case Qt::Key_Enter: return openSelection();
        default: return false;
        }
    }();
    if (handled)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

} // namespace qh

#include "moc_MeetingsHomeView.cpp"
