#include "ui/meetings/skills/MeetingSkillGallery.h"

#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHModalDialogAccessible.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHOutsetItem.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/overlays/QHPopupCard.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/meetings/skills/MeetingSkillGalleryCatalog.h"
#include "ui/meetings/skills/MeetingSkillGalleryModel.h"
#include "ui/meetings/skills/MeetingSkillGalleryPages.h"
#include "ui/design/controls/QHShortcut.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace qh {

using namespace skillgallery;

namespace {

constexpr int kCardWidth = 560;

// Room around the card for its whole shadow, in either look: the gallery's own bounds would cut
// it off at a hard edge.
QMargins shadowRoom()
{
    const QMarginsF light = QHShadows::extent(QHShadow::xl, false);
    const QMarginsF dark = QHShadows::extent(QHShadow::xl, true);
    const auto side = [](double a, double b) { return int(std::ceil(std::max({a, b, 12.0}))); };
    return {side(light.left(), dark.left()), side(light.top(), dark.top()), side(light.right(), dark.right()),
            side(light.bottom(), dark.bottom())};
}

int galleryWidth()
{
    const QMargins room = shadowRoom();
    return kCardWidth + room.left() + room.right();
}

QString tx(const char *text)
{
    return QCoreApplication::translate("MeetingSkillGallery", text);
}

// The card's surface: the background with a hairline inside, corner radius 16.
class CardSurface final : public QWidget {
public:
    explicit CardSurface(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        painter.fillPath(QHShapeTokens::roundedRect(box, 16), QHColor::background.resolve(look));
        painter.setPen(QPen(QHColor::border.resolve(look), 1));
        painter.drawPath(QHShapeTokens::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 15.5));
    }
};

// The card reads as a modal dialog named "Skills" that holds the header and the page: the
// reader keeps to it while it is up, as to any other dialog card.
QAccessibleInterface *makeGalleryAccessible(QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    return widget ? new QHModalDialogAccessible(widget) : nullptr;
}

} // namespace

MeetingSkillGallery::MeetingSkillGallery(MeetingSkillGalleryModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_card(new CardSurface(this)),
      m_back(new QHIconButton(QHIconName::arrowLeft, tx("Back"), {QHIconButtonStyle::Variant::toolbar, QHIconButtonStyle::Size::sm},
                              m_card)),
      m_title(new InkLabel(QString(), textStyle(20, 600, 28), QHColor::foreground, m_card)), m_close(makePopupCloseButton(m_card)),
      m_body(new QWidget(m_card))
{
    static const bool registered = [] {
        registerControlAccessible("qh::MeetingSkillGallery", &makeGalleryAccessible);
        return true;
    }();
    Q_UNUSED(registered);
    setAccessibleName(tx("Skills"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(shadowRoom());
    outer->addWidget(m_card);
    setFixedWidth(galleryWidth());
    new QHShadowBackdrop(m_card, QHShadow::xl, [](const QRectF &r) { return QHShapeTokens::roundedRect(r, 16); });

    m_card->setFocusPolicy(Qt::StrongFocus);
    m_card->setAccessibleName(tx("Skills"));
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_back->setAccessibleName(tx("Back"));
    // Two lines at most, the second cut with an ellipsis (fitTitle); the row gives it its width.
    m_title->setMaximumHeight(2 * 28);
    static_cast<InkLabel *>(m_title)->setHeading(true);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->installEventFilter(this);
    header->addWidget(m_back, 0, Qt::AlignVCenter);
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    header->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addLayout(header);
    // The body reaches into the card's padding by what the editor hangs before the column; the
    // other pages keep to the column.
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(EditorPage::leadingOutset, 0, 0, 0);
    column->addItem(new QHOutsetItem(m_body, EditorPage::leadingOutset));

    connect(m_back, &QAbstractButton::clicked, this, [this] { m_model.requestLeave(false); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_model.requestLeave(true); });
    // Ctrl+Return saves while the editor shows (the instructions area handles its own).
    auto *save = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), m_card, Qt::WidgetWithChildrenShortcut);
    connect(save, &QShortcut::activated, this, [this] {
        if (m_model.page().kind == MeetingSkillGalleryModel::Page::Kind::editor && !m_model.confirmation())
            m_model.startSave();
    });
    connect(&m_model, &MeetingSkillGalleryModel::pageChanged, this, [this] {
        rebuild();
        placeFocus();
    });
    connect(&m_model, &MeetingSkillGalleryModel::confirmationChanged, this, [this] {
        rebuild();
        placeFocus();
    });
    connect(&m_model, &MeetingSkillGalleryModel::changed, this, &MeetingSkillGallery::refresh);
    rebuild();
}

MeetingSkillGallery::~MeetingSkillGallery() = default;

QString MeetingSkillGallery::title() const
{
    return m_fullTitle;
}

void MeetingSkillGallery::fitTitle()
{
    const QStringList lines = wrapped(m_fullTitle, m_title->font(), std::max(40, m_title->width()), 2);
    const QString shown = lines.join(u'\n');
    if (m_title->text() != shown)
        m_title->setText(shown);
}

bool MeetingSkillGallery::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::Resize)
        fitTitle();
    return QWidget::eventFilter(watched, event);
}

QWidget *MeetingSkillGallery::page() const
{
    return m_page;
}

// The card is 560 wide with its shadow's room around it; the layout alone would offer less.
QSize MeetingSkillGallery::sizeHint() const
{
    const int width = galleryWidth();
    return {width, hasHeightForWidth() ? heightForWidth(width) : QWidget::sizeHint().height()};
}

void MeetingSkillGallery::setQuery(const QString &query)
{
    m_query = query;
    if (auto *list = qobject_cast<ListPage *>(m_page.data()))
        list->search()->setText(query);
}

void MeetingSkillGallery::rebuild()
{
    // The keyboard in the page that goes (or on Back, which the list page has not) moves to the
    // card first, not wherever Qt sends a hidden widget's focus; placeFocus() then settles it.
    if (holdsFocus(m_card) && QApplication::focusWidget() != m_card)
        m_card->setFocus(Qt::OtherFocusReason);
    if (m_page) {
        m_page->hide();
        m_page->setParent(nullptr);
        m_page->deleteLater();
    }
    Page *page = nullptr;
    if (m_model.confirmation())
        page = new ConfirmPanel(m_model, m_body);
    else
        switch (m_model.page().kind) {
        case MeetingSkillGalleryModel::Page::Kind::gallery: page = new ListPage(m_model, &m_query, m_body); break;
        case MeetingSkillGalleryModel::Page::Kind::detail: page = new DetailPage(m_model, m_body); break;
        case MeetingSkillGalleryModel::Page::Kind::editor: page = new EditorPage(m_model, m_body); break;
        }
    m_page = page;
    connect(page, &Page::contentChanged, this, &MeetingSkillGallery::recentre);
    if (qobject_cast<EditorPage *>(page))
        m_body->layout()->addItem(new QHOutsetItem(page, EditorPage::leadingOutset));
    else
        m_body->layout()->addWidget(page);
    page->show();
    refresh();
}

void MeetingSkillGallery::refresh()
{
    m_fullTitle = m_model.title();
    fitTitle();
    m_title->setAccessibleName(m_fullTitle);
    m_back->setVisible(m_model.showsBack());
    const bool busy = m_model.isBusy();
    QWidget *focus = QApplication::focusWidget();
    if (busy && focus && focus != m_card && m_card->isAncestorOf(focus)) {
        // A disabled control drops the keyboard out of the window; the card holds it while a
        // save or delete runs, so Escape stays the card's, and hands it back after.
        m_heldFocus = focus;
        m_card->setFocus(Qt::OtherFocusReason);
    }
    m_body->setEnabled(!busy);
    m_back->setEnabled(!busy);
    m_close->setEnabled(!busy);
    if (!busy && m_heldFocus) {
        QWidget *held = std::exchange(m_heldFocus, nullptr);
        // Only where the keyboard still is the card's: a page that followed has placed it.
        if (m_card->hasFocus() && m_card->isAncestorOf(held) && held->isEnabled() && held->isVisible())
            held->setFocus(Qt::OtherFocusReason);
    }
    if (m_page)
        m_page->refresh();
    recentre();
}

void MeetingSkillGallery::recentre()
{
    // The dialog layer centres the card once; pages of other heights keep it centred.
    if (QWidget *host = parentWidget(); host && isVisible()) {
        // The pages' size changes reach the layouts only as posted events; read them now.
        for (QWidget *inner : findChildren<QWidget *>())
            inner->updateGeometry();
        for (QLayout *inner : findChildren<QLayout *>())
            inner->invalidate();
        const QSize size = sizeHint();
        setGeometry(QRect(QPoint((host->width() - size.width()) / 2, (host->height() - size.height()) / 2), size));
    }
}

void MeetingSkillGallery::placeFocus()
{
    QWidget *target = m_page ? m_page->focusTarget() : nullptr;
    if (auto *field = qobject_cast<QHTextField *>(target))
        field->setFocused(true);
    else
        m_card->setFocus(Qt::OtherFocusReason);
}

void MeetingSkillGallery::keyPressEvent(QKeyEvent *event)
{
    // Escape asks to close from anywhere in the card, and is spent even while a save runs.
    if (event->key() == Qt::Key_Escape) {
        m_model.requestLeave(true);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MeetingSkillGallery::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_reloaded) {
        // The personal skills are read afresh every time the gallery opens.
        m_reloaded = true;
        m_model.startReload();
        placeFocus();
    }
}

void presentSkillGallery(QHDialogCenter &center, MeetingSkillCatalog &catalog, MeetingSkillScope scope, bool newSkill,
                         std::function<void(const MeetingAskSkill &)> onUse, std::function<void()> closed)
{
    QPointer<QHDialogCenter> held(&center);
    QHDialogCenter::Dialog dialog;
    const QUuid id = dialog.id;
    struct Shared {
        QPointer<MeetingSkillGalleryModel> model;
        bool closedRun = false;
        bool seen = false;
        QMetaObject::Connection watch;
        std::function<void()> closed;
    };
    auto shared = std::make_shared<Shared>();
    shared->closed = std::move(closed);
    // Without a gallery (its catalogue went) the dialog still ends on a cancel.
    const auto requestClose = [shared, held, id] {
        if (shared->model)
            shared->model->requestClose();
        else if (held && held->current() && held->current()->id == id)
            held->dismiss();
    };
    dialog.style = QHDialogCenter::FormStyle{
        [held, id, catalog = QPointer<MeetingSkillCatalog>(&catalog), scope, newSkill, onUse, shared](QWidget *parent) -> QWidget * {
            if (!catalog)
                return nullptr;
            auto *source = new MeetingSkillCatalogSource(*catalog);
            const auto close = [held, id] {
                if (held && held->current() && held->current()->id == id)
                    MeetingSkillGalleryModel::dismissGallery(held, nullptr);
            };
            // "Use Skill" closes first; the skill is handed over once the dialog is gone.
            const auto use = [held, onUse](const MeetingAskSkill &skill) {
                if (onUse)
                    QTimer::singleShot(0, held ? static_cast<QObject *>(held.data()) : QCoreApplication::instance(),
                                       [onUse, skill] { onUse(skill); });
            };
            auto *model = new MeetingSkillGalleryModel(*source, scope, use, close, newSkill);
            source->setParent(model);
            shared->model = model;
            auto *gallery = new MeetingSkillGallery(*model, parent);
            model->setParent(gallery);
            return gallery;
        },
        requestClose};
    dialog.dismissal = QHDialogCenter::Dismissal::Cancellable;
    shared->watch = QObject::connect(held, &QHDialogCenter::currentChanged, held, [held, id, shared] {
        const bool current = held->current() && held->current()->id == id;
        if (current) {
            shared->seen = true;
            return;
        }
        if (shared->seen && !shared->closedRun) {
            shared->closedRun = true;
            QObject::disconnect(shared->watch);
            if (shared->closed)
                shared->closed();
        }
    });
    center.present(std::move(dialog));
    if (center.current() && center.current()->id == id)
        shared->seen = true;
}

} // namespace qh

#include "moc_MeetingSkillGallery.cpp"
