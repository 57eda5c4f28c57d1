#include "ui/scratchpad/views/ScratchpadRail.h"

#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadNotesList.h"
#include "scratchpad/session/ScratchpadWindowMetrics.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/design/overlays/QHTabOrder.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/design/tokens/AppAppearance.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace qh {

namespace {

// The search row: the magnifier and a plain field, 34 points high.
class SearchRow final : public QWidget {
public:
    SearchRow(QLineEdit *field, QWidget *parent)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16 + 16 + 6, 0, 8, 0);
        row->setSpacing(6);
        field->setParent(this);
        row->addWidget(field);
        setFixedHeight(34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHDrawContext context = QHDrawContext::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QHIcon::paint(painter, QRectF(16, 0, 16, height()), QHIconName::search, QHColor::neutral500.resolve(context.appearance), {16, 1.5, false}, 16,
                      1.5, context.textShift);
        QLineEdit *field = findChild<QLineEdit *>();
        if (field) {
            QPalette palette = field->palette();
            palette.setColor(QPalette::Text, QHColor::foreground.resolve(context.appearance));
            palette.setColor(QPalette::PlaceholderText, QHColor::neutral500.resolve(context.appearance));
            setSelectionColors(palette, context.appearance);
            field->setPalette(palette);
        }
    }
};

// The kit's hairline (so assistive technologies are told it is not there), inset 8 points.
class Divider final : public QHDivider {
public:
    explicit Divider(QWidget *parent)
        : QHDivider(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect().adjusted(8, 0, -8, 0), QHColor::border.resolve(QHDrawContext::of(this).appearance));
    }
};

// Escape in the search field empties it. It is the field's key also when the field is empty:
// passed on, it would reach the panel, where Escape stops the note's running transform.
class SearchField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            event->accept();
            if (!text().isEmpty()) {
                setText(QString());
                Q_EMIT textEdited(QString());
            }
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

// Out of line: the pointer's conversion needs the list's whole type.
ScratchpadNotesList *ScratchpadRail::notesList() const
{
    return m_list;
}

ScratchpadRail::ScratchpadRail(ScratchpadWindowModel *model, const ScratchpadViewServices &services, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_services(services)
    , m_clock(clock)
{
    if (model)
        connect(model, &ScratchpadWindowModel::changed, this, &ScratchpadRail::refresh);
}

void ScratchpadRail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rail runs down to the window's bottom-left corner on a see-through panel: it fills only
    // what lies inside the window's rounded shape, or the corner would show square.
    QPainterPath area;
    area.addRect(QRectF(rect()));
    if (const QWidget *window = parentWidget())
        area = area.intersected(QHShapeTokens::roundedRect(QRectF(QPointF(-x(), -y()), QSizeF(window->size())),
                                                           ScratchpadWindowMetrics::windowCornerRadius));
    painter.fillPath(area, QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

double ScratchpadRail::railWidth() const
{
    return ScratchpadWindowMetrics::railWidth(m_windowWidth, m_open);
}

void ScratchpadRail::setWindowWidth(double width)
{
    m_windowWidth = width;
}

void ScratchpadRail::setOverlaysEditor(bool overlays)
{
    m_overlays = overlays;
}

void ScratchpadRail::setOpen(bool open)
{
    if (m_built && open == m_open)
        return;
    m_open = open;
    rebuild();
}

QAbstractButton *ScratchpadRail::control(Control which) const
{
    return m_controls.value(int(which));
}

void ScratchpadRail::resizeEvent(QResizeEvent *)
{
    if (!m_built || compactFor(height(), m_open) != m_compact)
        rebuild();
    if (m_body)
        m_body->setGeometry(rect());
}

void ScratchpadRail::requestOpen(bool open, bool animated)
{
    if (onOpenChange)
        onOpenChange(open, animated);
    else
        setOpen(open);
}

void ScratchpadRail::toggle()
{
    requestOpen(!m_open, !m_compact);
}

void ScratchpadRail::searchNotes()
{
    requestOpen(true, !m_compact);
    if (m_search)
        m_search->setFocus(Qt::OtherFocusReason);
}

void ScratchpadRail::newNote()
{
    if (m_overlays)
        requestOpen(false);
    if (!m_model)
        return;
    m_model->openSession(std::nullopt);
    if (ScratchpadSession *active = m_model->activeSession())
        focusScratchpadEditor(active);
}

void ScratchpadRail::pressTool(ScratchpadSession::BottomBar tool)
{
    ScratchpadSession *active = m_model ? m_model->activeSession() : nullptr;
    if (!active)
        return;
    const Control which = tool == ScratchpadSession::BottomBar::Transforms ? Control::Transforms : Control::Formatting;
    // Pressed from the keyboard the tool keeps it, also when the drawer's collapse makes the
    // button anew; a click leaves the keyboard in the note.
    const bool fromKeyboard = control(which) && control(which)->hasFocus();
    if (m_overlays)
        requestOpen(false);
    if (QAbstractButton *button = control(which); button && fromKeyboard)
        button->setFocus(Qt::OtherFocusReason);
    active->setBottomBar(active->bottomBar() == tool ? ScratchpadSession::BottomBar::None : tool);
}

void ScratchpadRail::rebuild()
{
    const bool compact = compactFor(height(), m_open);
    // The rail is laid anew around the widgets it keeps: opening or closing keeps the controls,
    // so the one the keyboard or a press is on stays; only the tall and compact forms differ in
    // their buttons, and then the keyboard goes to the new form's button of the same control.
    std::optional<Control> focused;
    for (int i = 0; i < m_controls.size(); ++i)
        if (m_controls[i] && m_controls[i]->hasFocus())
            focused = Control(i);
    const bool newForm = !m_built || compact != m_compact;
    m_built = true;
    m_compact = compact;
    if (!m_body) {
        m_body = new QWidget(this);
        m_controls = {nullptr, nullptr, nullptr, nullptr, nullptr};
    }
    delete m_body->layout();
    if (newForm) {
        for (QPointer<QAbstractButton> &button : m_controls)
            delete button.data();
        m_controls = {nullptr, nullptr, nullptr, nullptr, nullptr};
        // The search row and the list stand in another form's column: made again below.
        delete m_searchRow.data();
        delete m_list.data();
        m_search = nullptr;
    }
    const QString toggleTitle = m_open ? tr("Collapse Notes") : tr("Show Notes");
    const auto make = [this](Control which, QHIconName icon, const QString &title) {
        if (QAbstractButton *kept = control(which)) {
            // Kept: only the title and whether it shows follow the open state.
            if (auto *row = qobject_cast<ScratchpadRailButton *>(kept)) {
                row->setTitle(title);
                row->setShowsTitle(m_open);
            } else {
                kept->setAccessibleName(title);
                TooltipModifier::set(kept, {title, std::nullopt});
            }
            return;
        }
        QAbstractButton *button;
        if (m_compact) {
            auto *iconButton = new ScratchpadIconButton(icon, title, 28, 16, m_body);
            iconButton->setStretches(true);
            TooltipModifier::attach(iconButton, {title, std::nullopt});
            button = iconButton;
        } else {
            auto *row = new ScratchpadRailButton(icon, title, m_body);
            row->setShowsTitle(m_open);
            button = row;
        }
        m_controls[int(which)] = button;
        switch (which) {
        case Control::Toggle:
            connect(button, &QAbstractButton::clicked, this, &ScratchpadRail::toggle);
            break;
        case Control::NewNote:
            connect(button, &QAbstractButton::clicked, this, &ScratchpadRail::newNote);
            break;
        case Control::Search:
            connect(button, &QAbstractButton::clicked, this, &ScratchpadRail::searchNotes);
            break;
        case Control::Transforms:
            connect(button, &QAbstractButton::clicked, this, [this] { pressTool(ScratchpadSession::BottomBar::Transforms); });
            break;
        case Control::Formatting:
            connect(button, &QAbstractButton::clicked, this, [this] { pressTool(ScratchpadSession::BottomBar::Formatting); });
            break;
        }
    };
    make(Control::Toggle, QHIconName::panelLeft, toggleTitle);
    make(Control::NewNote, QHIconName::squarePen, tr("New note"));
    // What the new form no longer holds goes at the end, once the keyboard it held has moved on.
    QList<QPointer<QWidget>> leaving;
    if (!m_open)
        make(Control::Search, QHIconName::search, tr("Search notes"));
    else if (QAbstractButton *search = control(Control::Search)) {
        // "Search notes" stands for the field while the notes are hidden.
        leaving << search;
        m_controls[int(Control::Search)] = nullptr;
    }
    make(Control::Transforms, QHIconName::sparkles, tr("Transforms"));
    make(Control::Formatting, QHIconName::aLargeSmall, tr("Formatting"));
    if (!m_open) {
        // The notes go with the open part.
        leaving << m_searchRow.data() << m_list.data();
        m_searchRow = nullptr;
        m_search = nullptr;
        m_list = nullptr;
    }
    for (QWidget *divider : std::as_const(m_dividers))
        delete divider;
    m_dividers.clear();

    auto *column = new QVBoxLayout(m_body);
    const auto openPart = [this, column] {
        if (!m_searchRow) {
            m_search = new SearchField(m_body);
            m_search->setFrame(false);
            m_search->setPlaceholderText(tr("Search notes…"));
            m_search->setAccessibleName(tr("Search notes"));
            m_search->setFont(QHTextStyle::scratchpadListLabel.font());
            m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
            m_search->setText(m_query);
            m_searchRow = new SearchRow(m_search, m_body);
            connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) {
                m_query = text;
                if (m_list)
                    m_list->setQuery(text);
            });
        }
        column->addWidget(m_searchRow);
        m_dividers << new Divider(m_body);
        column->addWidget(m_dividers.last());
        if (!m_compact)
            column->addSpacing(10 - column->spacing());
        if (!m_list) {
            m_list = new ScratchpadNotesList(m_model, m_services, m_clock, m_body);
            m_list->onSelection = [this] {
                if (m_overlays)
                    requestOpen(false);
            };
            m_list->setQuery(m_query);
        }
        column->addWidget(m_list, 1);
    };

    if (!m_compact) {
        column->setContentsMargins(0, 8, 0, 4);
        column->setSpacing(4);
        column->addWidget(control(Control::Toggle));
        column->addWidget(control(Control::NewNote));
        if (m_open) {
            openPart();
        } else {
            column->addWidget(control(Control::Search));
            column->addStretch(1);
        }
        auto *tools = new QVBoxLayout;
        tools->setSpacing(0);
        tools->addWidget(control(Control::Transforms));
        tools->addWidget(control(Control::Formatting));
        column->addLayout(tools);
    } else {
        column->setContentsMargins(0, 2, 0, 2);
        column->setSpacing(0);
        const auto group = [this, column](QAbstractButton *a, QAbstractButton *b) {
            auto *box = new QBoxLayout(m_open ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
            box->setSpacing(0);
            box->addWidget(a);
            box->addWidget(b);
            column->addLayout(box);
        };
        group(control(Control::Toggle), control(Control::NewNote));
        if (m_open) {
            openPart();
        } else {
            column->addWidget(control(Control::Search));
            column->addStretch(1);
        }
        group(control(Control::Transforms), control(Control::Formatting));
    }
    // Tab goes down the rail as it reads, whichever of its widgets were kept.
    QList<QWidget *> order{control(Control::Toggle), control(Control::NewNote)};
    if (m_open)
        order << m_search << m_list;
    else
        order << control(Control::Search);
    order << control(Control::Transforms) << control(Control::Formatting);
    followTabOrder(order);
    // Made now or kept, what the column holds shows at once: the keyboard can go to it.
    order << m_searchRow;
    for (QWidget *divider : std::as_const(m_dividers))
        order << divider;
    for (QWidget *widget : std::as_const(order))
        if (widget)
            widget->show();
    m_body->setGeometry(rect());
    m_body->show();
    if (focused && control(*focused) && newForm)
        control(*focused)->setFocus(Qt::OtherFocusReason);
    const QWidget *focus = QApplication::focusWidget();
    const bool focusLeaves = focus && std::any_of(leaving.cbegin(), leaving.cend(), [focus](const QPointer<QWidget> &w) {
        return w && (w == focus || w->isAncestorOf(focus));
    });
    if (focusLeaves) {
        // "Search notes" hands the keyboard to the field it opens; the closing notes hand it to
        // the note being written, as a click on the rail leaves it there.
        ScratchpadSession *active = m_model ? m_model->activeSession() : nullptr;
        if (m_open && m_search)
            m_search->setFocus(Qt::OtherFocusReason);
        else if (active)
            focusScratchpadEditor(active);
        else if (QAbstractButton *toggle = control(Control::Toggle))
            toggle->setFocus(Qt::OtherFocusReason);
    }
    for (const QPointer<QWidget> &widget : std::as_const(leaving)) {
        if (widget) {
            widget->hide();
            widget->deleteLater();
        }
    }
    refresh();
}

void ScratchpadRail::refresh()
{
    if (!m_built)
        return;
    const int sessions = m_model ? int(m_model->sessions().size()) : 0;
    if (QAbstractButton *newNote = control(Control::NewNote))
        newNote->setEnabled(sessions < ScratchpadWindowMetrics::maximumTabs);
    ScratchpadSession *active = m_model ? m_model->activeSession() : nullptr;
    const auto bar = active ? active->bottomBar() : ScratchpadSession::BottomBar::None;
    const auto setOn = [](QAbstractButton *button, bool on) {
        if (auto *control = qobject_cast<ScratchpadButtonBase *>(button))
            control->setOn(on);
    };
    setOn(control(Control::Transforms), bar == ScratchpadSession::BottomBar::Transforms);
    setOn(control(Control::Formatting), bar == ScratchpadSession::BottomBar::Formatting);
}

} // namespace qh

#include "moc_ScratchpadRail.cpp"
