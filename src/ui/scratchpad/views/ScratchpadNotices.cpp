#include "ui/scratchpad/views/ScratchpadNotices.h"

#include "scratchpad/notes/ScratchpadLibrary.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace qh {

namespace {

class TextAccessible final : public QAccessibleWidget {
public:
    explicit TextAccessible(QWidget *widget, QAccessible::Role role = QAccessible::StaticText)
        : QAccessibleWidget(widget, role)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QAccessible::Role role() const override
    {
        if (auto *line = qobject_cast<ScratchpadTextLine *>(widget()); line && line->isHeading())
            return QAccessible::Heading;
        return QAccessibleWidget::role();
    }
};

void registerTextAccessible(const char *className)
{
    registerControlAccessible(className, [](QObject *o) -> QAccessibleInterface * { return new TextAccessible(static_cast<QWidget *>(o)); });
}

} // namespace

ScratchpadTextLine::ScratchpadTextLine(const QString &text, const QHTextStyle &style, const QHColorValue &color, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , m_color(&color)
{
    registerTextAccessible("qh::ScratchpadTextLine");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void ScratchpadTextLine::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ScratchpadTextLine::setColor(const QHColorValue &color)
{
    m_color = &color;
    update();
}

void ScratchpadTextLine::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QSize ScratchpadTextLine::sizeHint() const
{
    return {int(std::ceil(scratchpadTextWidth(m_text, m_style))), int(std::ceil(m_style.lineBoxHeight()))};
}

QSize ScratchpadTextLine::minimumSizeHint() const
{
    return {0, int(std::ceil(m_style.lineBoxHeight()))};
}

void ScratchpadTextLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawScratchpadLine(painter, m_text, m_style, QRectF(rect()), m_color->resolve(QHDrawContext::of(this).appearance), m_alignment);
}

// ---- Failure notice ----

ScratchpadNoteFailureNotice::ScratchpadNoteFailureNotice(Operation operation, std::function<void()> retry, QWidget *parent)
    : QWidget(parent)
    , m_operation(operation)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto *text = new ScratchpadTextLine(message(operation), QHTextStyle::captionMedium, QHColor::foreground, this);
    // As wide as its message and Retry, which stands right after it; its owner places it.
    row->addWidget(text, 0, Qt::AlignVCenter);
    QHButtonStyle style;
    style.variant = QHButtonStyle::Variant::secondary;
    style.size = QHButtonStyle::Size::xs;
    m_retry = new QHButton(tr("Retry"), style, this);
    m_retry->setFocusPolicy(Qt::TabFocus); // the notice goes once it worked; the keyboard stays in the note
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    connect(m_retry, &QAbstractButton::clicked, this, [retry = std::move(retry)] {
        if (retry)
            retry();
    });
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // It turns up as a save or delete fails, away from the focus in the note: heard as it comes.
    QHNoticeAnnouncement::attach(this, [operation] { return message(operation); });
}

ScratchpadLibraryLoadStatus::ScratchpadLibraryLoadStatus(ScratchpadLibrary &library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_spinner(new QHSpinner(14, QHSpinner::Period::standard, this))
    , m_failure(new QWidget(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(8);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addWidget(m_failure);
    auto *failure = new QVBoxLayout(m_failure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(8);
    const QString failed = tr("Couldn’t load your notes.");
    auto *text = new ScratchpadTextLine(failed, QHTextStyle::scratchpadRailTitle, QHColor::foreground, m_failure);
    QHNoticeAnnouncement::attach(m_failure, [failed] { return failed; });
    text->setAlignment(Qt::AlignHCenter);
    failure->addWidget(text);
    QHButtonStyle style;
    style.variant = QHButtonStyle::Variant::secondary;
    style.size = QHButtonStyle::Size::xs;
    m_retry = new QHButton(tr("Retry"), style, m_failure);
    failure->addWidget(m_retry, 0, Qt::AlignHCenter);
    QPointer<ScratchpadLibrary> weak(&library);
    connect(m_retry, &QAbstractButton::clicked, this, [weak] { ScratchpadLibrary::startLoading(weak); });
    connect(&library, &ScratchpadLibrary::loadFailedChanged, this, &ScratchpadLibraryLoadStatus::render);
    render();
}

void ScratchpadLibraryLoadStatus::render()
{
    const bool failed = m_library.loadFailed();
    // Retry pressed from the keyboard: the keyboard waits on the spinner (heard as loading) while
    // the load runs and is back on Retry if it fails again, rather than going on along the window
    // as the part it was on hides. Its owner takes it once the notes are in.
    const bool held = holdsFocus(this);
    const Qt::FocusReason reason = handOverReason(windowFocus(this));
    QWidget *shown = failed ? m_failure : m_spinner;
    QWidget *hidden = failed ? m_spinner : m_failure;
    shown->setVisible(true);
    if (held && !holdsFocus(shown))
        (failed ? static_cast<QWidget *>(m_retry) : m_spinner)->setFocus(reason);
    hidden->setVisible(false);
}

QString ScratchpadNoteFailureNotice::message(Operation operation)
{
    return operation == Operation::Save ? tr("Couldn’t save this note.") : tr("Couldn’t delete this note.");
}

void ScratchpadNoteFailureNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 8), QHColor::background.resolve(QHDrawContext::of(this).appearance));
}

// ---- Notice view ----

ScratchpadNoticeView::ScratchpadNoticeView(const ScratchpadWindowModel::Notice &notice, QWidget *parent)
    : QWidget(parent)
    , m_notice(notice)
{
    registerControlAccessible("qh::ScratchpadNoticeView",
                              [](QObject *o) -> QAccessibleInterface * { return new TextAccessible(static_cast<QWidget *>(o), QAccessible::StatusBar); });
    setAccessibleName(notice.text);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // A status strip's name is read only when it has the focus, which it never takes: what it
    // says (a copy done, a transform refused) is announced as it turns up.
    QHNoticeAnnouncement::attach(this, [this] { return m_notice.text; });
}

namespace {

// Room the pill leaves its text: 10 each side, the 12-point icon and 4 after it.
constexpr int kNoticeChrome = 10 + 12 + 4 + 10;
// 4 above and below the 16-point line.
constexpr int kNoticeHeight = 4 + 16 + 4;

} // namespace

QSize ScratchpadNoticeView::sizeHint() const
{
    return {int(std::ceil(kNoticeChrome + scratchpadTextWidth(m_notice.text, QHTextStyle::scratchpadNotice))), kNoticeHeight};
}

QSize ScratchpadNoticeView::minimumSizeHint() const
{
    return {kNoticeChrome, kNoticeHeight};
}

void ScratchpadNoticeView::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const QHColorValue &fill = m_notice.isError ? QHColor::warningFill : QHColor::backgroundTertiary;
    painter.fillPath(QHShapeTokens::roundedRect(box, 6), fill.resolve(context.appearance));
    const QColor ink = (m_notice.isError ? QHColor::warning : QHColor::foreground).resolve(context.appearance);
    QHIcon::paint(painter, QRectF(10, 0, 12, box.height()), m_notice.isError ? QHIconName::x : QHIconName::check, ink, {12, 2, false}, 12, 2,
                  context.textShift);
    drawScratchpadLine(painter, m_notice.text, QHTextStyle::scratchpadNotice, QRectF(26, 4, box.width() - kNoticeChrome, box.height() - 8),
                       ink);
}

} // namespace qh

#include "moc_ScratchpadNotices.cpp"
