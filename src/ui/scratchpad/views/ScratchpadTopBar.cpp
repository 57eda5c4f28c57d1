#include "ui/scratchpad/views/ScratchpadTopBar.h"

#include "ui/design/controls/QHFocusReasons.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadText.h"
#include "ui/design/controls/QHStateChange.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "scratchpad/session/ScratchpadWindowMetrics.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHColorFade.h"
#include "ui/design/controls/QHFadePresence.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHSidewaysScrollArea.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHApplicationMark.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/AppAppearance.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qh {

namespace {

constexpr double closeSide = 14;
// The longest name the rename field holds, in characters.
constexpr qsizetype kTitleCharacters = 100;

QPainterPath tabShape(const QRectF &rect)
{
    return QHShapeTokens::roundedRect(rect, QHCornerRadii{6, 6, 0, 0});
}

// The tab's × : 14 by 14, shown while the tab is hovered or active.
class TabCloseButton final : public QAbstractButton {
public:
    TabCloseButton(QWidget *parent, const Clock &clock)
        : QAbstractButton(parent)
        , m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150, clock))
    {
        setAccessibleName(QObject::tr("Close tab"));
        // The tab is one element to a reader, with "Close tab" among its actions: the × is not
        // met a second time inside it.
        qhLeaveOutOfAccessibleTree(this);
        setFixedSize(int(closeSide), int(closeSide));
        setFocusPolicy(Qt::NoFocus);
        QHPointerModifier::attach(this);
        // The x eases to the foreground with the hover motion.
        connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHDrawContext context = QHDrawContext::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = mixColors(QHColor::neutral500.resolve(context.appearance), QHColor::foreground.resolve(context.appearance),
                                     std::clamp(m_hover->progress(), 0.0, 1.0));
        QHIcon::paint(painter, QRectF(rect()), QHIconName::x, ink, {10, 2, false}, 10, 2, context.textShift);
    }

private:
    QHHoverTracker *m_hover;
};

class TabAccessible final : public QAccessibleWidget {
public:
    explicit TabAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::PageTab)
    {
    }
    ScratchpadTab *tab() const { return static_cast<ScratchpadTab *>(object()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return tab()->title();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = tab()->isActive();
        return s;
    }
    QStringList actionNames() const override
    {
        return {pressAction(), QObject::tr("Close tab"), QObject::tr("Rename")};
    }
    void doAction(const QString &name) override
    {
        ScratchpadTab *t = tab();
        const auto run = [](const std::function<void()> &f) {
            if (f)
                f();
        };
        if (name == pressAction())
            run(t->onSelect);
        else if (name == QObject::tr("Close tab"))
            run(t->onClose);
        else if (name == QObject::tr("Rename"))
            run(t->onRename);
    }
};

// The faded tab of a window dragged over this one.
class MergePlaceholder final : public QWidget {
public:
    MergePlaceholder(const QString &title, QWidget *parent)
        : QWidget(parent)
        , m_title(title)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A picture of where the dragged window would join, gone with the drag: no element of
        // a reader's tree.
        qhLeaveOutOfAccessibleTree(this);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override
    {
        return {int(std::min(160.0, std::ceil(scratchpadTextWidth(m_title, QHTextStyle::scratchpadTab) + 20))), 24};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.6);
        painter.fillPath(tabShape(QRectF(rect())), QHColor::backgroundTertiary.resolve(look));
        drawScratchpadLine(painter, m_title, QHTextStyle::scratchpadTab, QRectF(rect()).adjusted(10, 4, -10, -4), QHColor::neutral500.resolve(look));
    }

private:
    QString m_title;
};

void focusTabEditor(ScratchpadSession *session)
{
    focusScratchpadEditor(session);
}

} // namespace

// ---- Drag area ----

void ScratchpadWindowDragArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = event->globalPosition();
        m_holding.reset();
    }
    QWidget::mousePressEvent(event);
}

void ScratchpadWindowDragArea::mouseMoveEvent(QMouseEvent *event)
{
    QWidget *top = window();
    if (m_holding && (event->buttons() & Qt::LeftButton)) {
        top->move((event->globalPosition() - *m_holding).toPoint());
        return;
    }
    if (m_pressed && (event->buttons() & Qt::LeftButton) && (event->globalPosition() - *m_pressed).manhattanLength() > 2) {
        const QPointF pressed = *std::exchange(m_pressed, std::nullopt);
        if (QWindow *handle = top->windowHandle(); handle && handle->startSystemMove())
            return;
        // No window manager, or one that offers no move to its clients: the window follows the
        // pointer from here, held where the press was.
        m_holding = pressed - QPointF(top->pos());
        top->move((event->globalPosition() - *m_holding).toPoint());
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ScratchpadWindowDragArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed.reset();
        m_holding.reset();
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- Tab ----

ScratchpadTab::ScratchpadTab(ScratchpadSession *session, QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_session(session)
    , m_close(new TabCloseButton(this, clock))
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Spring150, clock))
    , m_fill(new QHColorFade(this, nullptr, QHMotion::spring150(), QHReducedMotion::Fade, clock))
    , m_ink(new QHColorFade(this, &QHColor::neutral500, QHMotion::spring150(), QHReducedMotion::Fade, clock))
    , m_closePresence(new QHFadePresence(m_close, false, QHMotion::spring150(), QHReducedMotion::Fade, clock))
{
    registerControlAccessible("qh::ScratchpadTab", [](QObject *o) -> QAccessibleInterface * { return new TabAccessible(static_cast<QWidget *>(o)); });
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QHPointerModifier::attach(this);
    // Hover eases the tab's fill, its title and its close button in and out; activation
    // changes them at once.
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this](bool hovered) {
        m_hovered = hovered;
        restyle(true);
        place();
        update();
    });
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    // The title is read once per change: the session looks it up in the library each time.
    m_title = session->title();
    connect(session, &ScratchpadSession::changed, this, [this] {
        const QString title = m_session ? m_session->title() : tr("Untitled");
        if (title == m_title)
            return;
        m_title = title;
        // The tab's name is the title: a reader keeps the name it read until it is told.
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        updateGeometry();
        update();
    });
    place();
}

bool ScratchpadTab::isHovered() const
{
    return m_hovered;
}

QString ScratchpadTab::title() const
{
    return m_title;
}

void ScratchpadTab::setState(double maxWidth, bool isActive, bool showsUnderline, bool isRenaming)
{
    const bool changed = maxWidth != m_maxWidth || isActive != m_active || showsUnderline != m_underline;
    const bool selectionChanged = isActive != m_active;
    m_maxWidth = maxWidth;
    m_active = isActive;
    m_underline = showsUnderline;
    if (isRenaming && !m_renaming) {
        m_renaming = true;
        m_field = new QLineEdit(this);
        m_field->setFrame(false);
        m_field->setFont(QHTextStyle::scratchpadTabSmall.font());
        m_field->setAccessibleName(tr("Rename"));
        m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
        // At most 100 characters as the library counts them, not the field's UTF-16 units: a
        // name of emoji or accented letters keeps all the characters the note may have.
        connect(m_field, &QLineEdit::textChanged, this, [this](const QString &draft) {
            if (!m_field || scratchpadCharacterCount(draft) <= kTitleCharacters)
                return;
            const QString kept = scratchpadCharacterPrefix(draft, kTitleCharacters);
            const int cursor = m_field->cursorPosition();
            m_field->setText(kept);
            m_field->setCursorPosition(std::min<int>(cursor, int(kept.size())));
        });
        m_field->setText(storedTitle ? storedTitle() : QString());
        m_field->installEventFilter(this);
        connect(m_field, &QLineEdit::returnPressed, this, [this] { finishRename(m_field->text()); });
        m_field->show();
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
    } else if (!isRenaming && m_renaming) {
        m_renaming = false;
        m_field->removeEventFilter(this);
        m_field->deleteLater();
        m_field = nullptr;
    }
    if (changed)
        updateGeometry();
    if (selectionChanged)
        qhTellSelectionChanged(this);
    place();
    update();
}

void ScratchpadTab::finishRename(std::optional<QString> name)
{
    // Reported once: Return, Escape or the focus leaving, whichever comes first.
    if (!m_renaming || !m_field || m_field->property("reported").toBool())
        return;
    m_field->setProperty("reported", true);
    if (onRenamed)
        onRenamed(std::move(name));
}

bool ScratchpadTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        // Escape is the rename's while it runs: a cancel key of the window (a running
        // transform's Stop) would otherwise take it before the field and leave the rename open.
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            finishRename(std::nullopt);
            return true;
        }
        // The keyboard gone elsewhere in the window ends the rename; the field's own menu or
        // another application taking it for a while does not, the field has it back after.
        if (event->type() == QEvent::FocusOut && m_field) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (!qhFocusLeavesForAWhile(reason))
                finishRename(m_field->text());
        }
    }
    return QWidget::eventFilter(watched, event);
}

double ScratchpadTab::titleWidth() const
{
    const double limit = std::min(m_maxWidth - 20 - closeSide - 5, 120.0);
    const QHTextStyle &style = m_active ? QHTextStyle::scratchpadTabStrong : QHTextStyle::scratchpadTab;
    const double natural = m_renaming ? 120 : std::ceil(scratchpadTextWidth(title(), style));
    return std::max(0.0, std::min(natural, limit));
}

QSize ScratchpadTab::sizeHint() const
{
    const double natural = 10 + titleWidth() + 5 + closeSide + 10;
    return {int(std::ceil(std::clamp(natural, 40.0, std::max(40.0, m_maxWidth)))), 24};
}

QSize ScratchpadTab::minimumSizeHint() const
{
    return sizeHint();
}

void ScratchpadTab::resizeEvent(QResizeEvent *)
{
    place();
}

void ScratchpadTab::restyle(bool eased)
{
    const QHColorValue *fill = m_hovered || m_active ? &QHColor::backgroundTertiary : nullptr;
    const QHColorValue *ink = m_hovered || m_active ? &QHColor::foreground : &QHColor::neutral500;
    if (eased) {
        m_fill->retarget(fill);
        m_ink->retarget(ink);
    } else {
        if (fill != m_fill->target())
            m_fill->jump(fill);
        if (ink != m_ink->target())
            m_ink->jump(ink);
    }
    m_closePresence->setShown(showsCloseButton(), eased);
}

void ScratchpadTab::place()
{
    const int x = width() - 10 - int(closeSide);
    m_close->move(x, (height() - int(closeSide)) / 2);
    restyle(false);
    if (m_field)
        m_field->setGeometry(10, 4, std::max(0, x - 5 - 10), height() - 8);
}

void ScratchpadTab::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (const QColor fill = m_fill->displayed(look); fill.alpha() > 0)
        painter.fillPath(tabShape(box), fill);
    if (!m_renaming) {
        const QColor ink = m_ink->displayed(look);
        drawScratchpadLine(painter, title(), m_active ? QHTextStyle::scratchpadTabStrong : QHTextStyle::scratchpadTab,
                           QRectF(10, 4, titleWidth(), box.height() - 8), ink);
    } else if (m_field) {
        QPalette palette = m_field->palette();
        palette.setColor(QPalette::Text, QHColor::foreground.resolve(look));
        setSelectionColors(palette, look);
        m_field->setPalette(palette);
    }
    if (m_underline)
        painter.fillRect(QRectF(0, box.height() - 2, box.width(), 2), QHColor::neutral800.resolve(look));
}

void ScratchpadTab::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // In the row's coordinates: the strip may move this tab under the pointer while it is dragged.
    m_pressAt = mapTo(parentWidget(), event->position());
    m_dragging = false;
    m_handedOff = false;
}

void ScratchpadTab::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF location = mapTo(parentWidget(), event->position());
    const QPointF translation = location - *m_pressAt;
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < 4)
        return;
    m_dragging = true;
    // Once handed off, the window layer follows the pointer; this drag reports nothing more.
    if (!m_handedOff && onDrag)
        m_handedOff = onDrag(translation, location);
}

void ScratchpadTab::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool clicked = m_pressAt && !m_dragging;
    m_pressAt.reset();
    m_dragging = false;
    m_handedOff = false;
    if (clicked && onSelect)
        onSelect();
}

void ScratchpadTab::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The release that ends the double click is no click of its own: selecting again would take
    // the keyboard to the note and end the rename as it starts.
    m_pressAt.reset();
    if (onRename)
        onRename();
}

// ---- Strip ----

ScratchpadTabStrip::ScratchpadTabStrip(ScratchpadWindowModel *model, const ScratchpadViewServices &services, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_services(services)
    , m_clock(scratchpadMotionClock(services))
    , m_glide(new QHAnimator(this, 1, m_clock))
    // A plain wheel turn scrolls the tabs sideways: the strip shows no scroll bar, and most
    // mice have no sideways wheel.
    , m_scroll(new QHSidewaysScrollArea(this))
    , m_row(new ScratchpadWindowDragArea)
    , m_layout(new QHBoxLayout(m_row))
{
    // Dragging the window by the strip, or a click on a tab, leaves the keyboard in the note.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
    m_scroll->setWidget(m_row);
    m_row->setAutoFillBackground(false); // the scroll area fills its widget by default
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(28);
    connect(m_glide, &QHAnimator::valueChanged, this, &ScratchpadTabStrip::glide);
    connect(model, &ScratchpadWindowModel::changed, this, &ScratchpadTabStrip::sync);
    sync();
}

bool ScratchpadTabStrip::isGliding() const
{
    return m_glide->isRunning();
}

void ScratchpadTabStrip::glide(double progress)
{
    for (const Glide &g : std::as_const(m_glides))
        if (g.tab)
            g.tab->move(int(std::lround(g.from + (g.to - g.from) * progress)), g.tab->y());
    if (progress >= 1 && !m_glide->isRunning())
        m_glides.clear();
}

void ScratchpadTabStrip::setWindowWidth(double width)
{
    m_windowWidth = width;
    sync();
}

QList<ScratchpadTab *> ScratchpadTabStrip::tabs() const
{
    QList<ScratchpadTab *> ordered;
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto *tab = qobject_cast<ScratchpadTab *>(m_layout->itemAt(i)->widget()))
            ordered.append(tab);
    return ordered;
}

double ScratchpadTabStrip::tabsWidth() const
{
    return m_row->sizeHint().width();
}

QSize ScratchpadTabStrip::sizeHint() const
{
    return {int(tabsWidth()), 28};
}

void ScratchpadTabStrip::resizeEvent(QResizeEvent *)
{
    m_scroll->setGeometry(rect());
    m_row->move(m_row->x(), (height() - m_row->height()) / 2);
}

bool ScratchpadTabStrip::drag(const QUuid &sessionID, QPointF translation, QPointF location)
{
    if (!m_model)
        return false;
    const QList<ScratchpadSession *> sessions = m_model->sessions();
    QList<std::optional<qreal>> middles;
    int dragged = -1;
    for (int i = 0; i < sessions.size(); ++i) {
        // The places the layout gives the tabs, not where a gliding tab is drawn on its way.
        const std::optional<QRect> frame = tabFrame(sessions.at(i)->id());
        middles.append(frame ? std::optional<qreal>(QRectF(*frame).center().x()) : std::nullopt);
        if (sessions.at(i)->id() == sessionID)
            dragged = i;
    }
    if (dragged < 0)
        return false;
    const auto decision = ScratchpadWindowMetrics::tabDrag(middles, dragged, translation, location);
    using Kind = ScratchpadWindowMetrics::TabDrag::Kind;
    switch (decision.kind) {
    case Kind::MoveWindow:
        if (m_model->onMoveWindow)
            m_model->onMoveWindow();
        return true;
    case Kind::Detach:
        if (m_model->onDetach)
            m_model->onDetach(sessionID);
        return true;
    case Kind::Reorder:
        m_model->moveSession(sessionID, decision.target);
        return false;
    case Kind::None:
        return false;
    }
    return false;
}

void ScratchpadTabStrip::sync()
{
    if (!m_model)
        return;
    const QList<ScratchpadSession *> sessions = m_model->sessions();
    const double maxWidth = ScratchpadWindowMetrics::tabMaxWidth(m_windowWidth, int(sessions.size()));
    const auto active = m_model->activeID();
    const auto renaming = m_model->renamingID();
    // Where the tabs are drawn now, gliding ones included: each glides on from there.
    QHash<QUuid, int> shownAt;
    for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it)
        shownAt.insert(it.key(), it.value()->x());
    QList<ScratchpadTab *> arriving;
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    QHash<QUuid, ScratchpadTab *> kept;
    for (ScratchpadSession *session : sessions) {
        const QUuid id = session->id();
        ScratchpadTab *tab = m_tabs.take(id);
        if (!tab) {
            tab = new ScratchpadTab(session, m_row, m_clock);
            QPointer<ScratchpadWindowModel> model = m_model;
            QPointer<ScratchpadSession> weak = session;
            tab->storedTitle = [library = m_services.library, weak]() -> QString {
                if (!library || !weak)
                    return QString();
                const auto note = library->note(weak->noteID());
                return note ? note->title : QString();
            };
            tab->onSelect = [model, id] {
                if (!model)
                    return;
                model->activate(id);
                focusTabEditor(model->session(id));
            };
            tab->onClose = [model, id] {
                if (model)
                    model->closeSession(id);
            };
            tab->onRename = [model, id] {
                if (model)
                    model->setRenamingID(id);
            };
            tab->onRenamed = [model, id](std::optional<QString> name) {
                if (!model)
                    return;
                model->setRenamingID(std::nullopt);
                if (name)
                    if (ScratchpadSession *s = model->session(id))
                        s->rename(*name);
            };
            tab->onDrag = [this, id](QPointF translation, QPointF location) { return drag(id, translation, location); };
            if (m_synced)
                arriving.append(tab);
        }
        tab->setState(maxWidth, active == id, sessions.size() >= 2 && active == id, renaming == id);
        tab->show();
        m_layout->addWidget(tab, 0, Qt::AlignVCenter);
        kept.insert(id, tab);
    }
    // Tabs come, go and change places in a tab's click or drag: motion skipped under reduce motion.
    const QHAnimation &motion = QHMotion::scratchpadTopBar();
    for (ScratchpadTab *gone : std::as_const(m_tabs))
        scratchpadFadeOut(gone, motion, QHReducedMotion::Instant, m_clock);
    m_tabs = kept;
    const auto candidate = m_model->mergeCandidate();
    if (candidate && !m_merge) {
        m_merge = new MergePlaceholder(*candidate, m_row);
        m_merge->show();
        scratchpadFadeIn(m_merge, motion, QHReducedMotion::Fade, m_clock);
    } else if (!candidate && m_merge) {
        scratchpadFadeOut(m_merge, motion, QHReducedMotion::Fade, m_clock);
        m_merge = nullptr;
    }
    if (m_merge)
        m_layout->addWidget(m_merge, 0, Qt::AlignVCenter);
    m_layout->activate();
    m_row->adjustSize();
    m_row->move(m_row->x(), (height() - m_row->height()) / 2);
    m_frames.clear();
    QList<QUuid> order;
    for (ScratchpadSession *session : sessions)
        order.append(session->id());
    // Only tabs that come, go or move make the others glide; a new width (a resize) does not.
    const bool reordered = order != m_order;
    m_order = order;
    if (reordered)
        m_glides.clear();
    for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it) {
        ScratchpadTab *tab = it.value();
        m_frames.insert(it.key(), tab->geometry());
        const auto from = shownAt.constFind(it.key());
        if (reordered && from != shownAt.cend() && *from != tab->x())
            m_glides.append({tab, *from, tab->x()});
    }
    if (reordered && !m_glides.isEmpty()) {
        m_glide->setValue(0);
        glide(0);
        m_glide->animate(1, motion, QHReducedMotion::Instant);
    }
    for (ScratchpadTab *tab : std::as_const(arriving))
        scratchpadFadeIn(tab, motion, QHReducedMotion::Instant, m_clock);
    m_synced = true;
    // The strip is as wide as its tabs while they fit; the bar gives it less and it scrolls.
    setMaximumWidth(int(std::ceil(tabsWidth())));
    updateGeometry();
    if (active != m_shownActive) {
        const bool first = !m_shownActive.has_value() && m_tabs.size() <= 1;
        m_shownActive = active;
        if (!first && active)
            if (ScratchpadTab *tab = m_tabs.value(*active))
                m_scroll->ensureWidgetVisible(tab, 0, 0);
    }
}

// ---- Top bar ----

namespace {

// The application's mark, fitted into 16 points and drawn in `neutral600`, in a 48-point slot
// that clicks fall through (to the bar, which moves the window). A picture with no action: no
// element of a reader's tree.
class SidebarSlot final : public QWidget {
public:
    explicit SidebarSlot(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        qhLeaveOutOfAccessibleTree(this);
        setFixedSize(48, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHDrawContext context = QHDrawContext::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF mark(QRectF(rect()).center() - QPointF(8, 8), QSizeF(16, 16));
        QHApplicationMark::paintFitted(painter, mark, QHColor::neutral600.resolve(context.appearance));
    }
};

} // namespace

ScratchpadTopBar::ScratchpadTopBar(ScratchpadWindowModel *model, const ScratchpadViewServices &services, std::function<void()> onToggleSize,
                                   std::function<void()> onClose, QWidget *parent)
    : ScratchpadWindowDragArea(parent)
    , m_model(model)
    , m_clock(scratchpadMotionClock(services))
    , m_layout(new QHBoxLayout(this))
    , m_strip(new ScratchpadTabStrip(model, services, this))
    , m_newTab(new ScratchpadIconButton(QHIconName::plus, tr("New tab (Ctrl+T)"), 28, 16, this))
    , m_size(new ScratchpadIconButton(QHIconName::maximize2, tr("Expand window"), 28, 16, this))
    , m_close(new ScratchpadIconButton(QHIconName::x, tr("Close"), 28, 16, this))
{
    m_layout->setContentsMargins(0, 8, 12, 8);
    m_layout->setSpacing(8);
    m_layout->addWidget(new SidebarSlot(this));
    m_layout->addWidget(m_strip);
    m_layout->addWidget(m_newTab);
    // The flexible space is one of the row's items: 8 points stand on both sides of it, also
    // once it has shrunk to nothing. A box layout spaces only its widgets, so the gap before it
    // is an item of its own.
    m_layout->addSpacing(8);
    m_layout->addStretch(1);
    m_layout->addWidget(m_size);
    m_layout->addWidget(m_close);
    setFixedHeight(44);
    connect(m_newTab, &QAbstractButton::clicked, this, &ScratchpadTopBar::newTab);
    connect(m_size, &QAbstractButton::clicked, this, [onToggleSize = std::move(onToggleSize)] {
        if (onToggleSize)
            onToggleSize();
    });
    connect(m_close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    connect(model, &ScratchpadWindowModel::changed, this, &ScratchpadTopBar::refresh);
    refresh();
}

void ScratchpadTopBar::setWindowWidth(double width)
{
    m_windowWidth = width;
    m_strip->setWindowWidth(width);
    refresh();
}

void ScratchpadTopBar::newTab()
{
    if (!m_model)
        return;
    m_model->openSession(std::nullopt);
    if (ScratchpadSession *active = m_model->activeSession())
        focusScratchpadEditor(active);
}

void ScratchpadTopBar::refresh()
{
    if (!m_model)
        return;
    m_newTab->setEnabled(m_model->sessions().size() < ScratchpadWindowMetrics::maximumTabs);
    const bool compact = m_windowWidth <= ScratchpadWindowMetrics::compactWidthLimit;
    m_size->setIconName(compact ? QHIconName::maximize2 : QHIconName::minimize2);
    // Refreshed at every change of the window's model: told to a reader only when it changes.
    if (const QString sizeName = compact ? tr("Expand window") : tr("Compact window"); m_size->accessibleName() != sizeName)
        m_size->setAccessibleName(sizeName);
    const auto notice = m_model->notice();
    // A notice fades in and out; one replaced by another fades out where it stood while the
    // other fades in.
    const QHAnimation &motion = QHMotion::scratchpadTopBar();
    if (m_notice && (!notice || notice->id != m_notice->notice().id)) {
        m_layout->removeWidget(m_notice);
        scratchpadFadeOut(m_notice, motion, QHReducedMotion::Fade, m_clock);
        m_notice = nullptr;
    }
    if (notice && !m_notice) {
        m_notice = new ScratchpadNoticeView(*notice, this);
        m_layout->insertWidget(3, m_notice, 0, Qt::AlignVCenter);
        m_notice->show();
        scratchpadFadeIn(m_notice, motion, QHReducedMotion::Fade, m_clock);
    }
    placeNotice();
}

void ScratchpadTopBar::resizeEvent(QResizeEvent *event)
{
    ScratchpadWindowDragArea::resizeEvent(event);
    placeNotice();
}

void ScratchpadTopBar::placeNotice()
{
    if (!m_notice)
        return;
    // The notice takes its room from the flexible space and then from the tabs, which scroll in
    // what is left: it is cut to one line only when it is longer than all of that room.
    const QMargins margins = m_layout->contentsMargins();
    int used = margins.left() + margins.right();
    int parts = 0;
    for (int i = 0; i < m_layout->count(); ++i) {
        QLayoutItem *item = m_layout->itemAt(i);
        QWidget *part = item->widget();
        if (!part) {
            used += item->sizeHint().width(); // the gap before the flexible space; the space itself is 0
            continue;
        }
        if (part->isHidden())
            continue;
        ++parts;
        if (part != m_strip && part != m_notice)
            used += item->sizeHint().width();
    }
    used += m_layout->spacing() * std::max(0, parts - 1);
    const int room = std::max(m_notice->minimumSizeHint().width(), width() - used);
    m_notice->setFixedSize(std::min(m_notice->sizeHint().width(), room), m_notice->sizeHint().height());
}

void ScratchpadTopBar::paintEvent(QPaintEvent *)
{
}

} // namespace qh

#include "moc_ScratchpadTopBar.cpp"
