#include "ui/scratchpad/views/StackedMessagePreviewWindow.h"

#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "scratchpad/session/ScratchpadPlacement.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// The rounded card the whole content sits on.
constexpr double cardRadius = 12;

const QHTextStyle &titleStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 13, 600, false, {}}, 18};
    return style;
}

const QHTextStyle &bubbleStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 14, 400, false, {}}, 21};
    return style;
}

// Every line of a bubble as high as its text style's line, aligned to the trailing edge. A line
// broken off or pasted in takes the format of the one it comes from, so only text put in whole
// needs this; the undo history, which setting the text started afresh, stays empty.
void formatBubbleLines(QTextEdit *bubble)
{
    QTextDocument *document = bubble->document();
    const QSignalBlocker quiet(bubble);
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(bubbleStyle().lineBoxHeight(), QTextBlockFormat::FixedHeight);
    format.setAlignment(Qt::AlignRight);
    cursor.mergeBlockFormat(format);
    document->setUndoRedoEnabled(true);
}

// The header: the title, then × at the trailing end, on `backgroundTertiary`.
class Header final : public QWidget {
public:
    Header(QAbstractButton *close, QWidget *parent)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 12, 8);
        auto *title = new ScratchpadTextLine(QObject::tr("Message Preview"), titleStyle(), QHColor::foreground, this);
        title->setHeading(true);
        row->addWidget(title, 0, Qt::AlignVCenter);
        row->addStretch(1);
        close->setParent(this);
        row->addWidget(close);
        setFixedHeight(44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The band follows the card's rounded top corners: past them the panel is see-through.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), QHCornerRadii{cardRadius, cardRadius, 0, 0}),
                         QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
    }
};

// The Send button: the accent fill, lighter while hovered.
// Not a kit control: the preview window's accent fill, lighter while hovered.
class SendButton final : public QAbstractButton {
public:
    explicit SendButton(const QString &title, QWidget *parent)
        : QAbstractButton(parent)
        , m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150))
    {
        setText(title);
        setFixedHeight(36);
        setFocusPolicy(Qt::StrongFocus);
        // Tab from the last message lands here: the button shows it has the keyboard.
        QHFocusRing::attach(this);
        QHPointerModifier::attach(this);
        // The fill eases to its hovered shade with the hover's motion.
        connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
    }
    bool isHovered() const { return m_hover->isHovered(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double hover = std::clamp(m_hover->progress(), 0.0, 1.0);
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 8),
                         mixColors(QHColor::messageSend.resolve(look), QHColor::messageSendHover.resolve(look), hover));
        drawScratchpadLine(painter, text(), titleStyle(), QRectF(rect()), QHColor::shadeWhite.resolve(look), Qt::AlignHCenter);
        QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7));
    }

private:
    QHHoverTracker *m_hover;
};

// The bubbles' background.
class BubbleColumn final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        for (QTextEdit *bubble : findChildren<QTextEdit *>(QString(), Qt::FindDirectChildrenOnly))
            painter.fillPath(QHShapeTokens::roundedRect(QRectF(bubble->geometry()).adjusted(-12, -8, 12, 8), 8),
                             QHColor::backgroundTertiary.resolve(look));
    }
};

} // namespace

// ---- Model ----

StackedMessagePreviewModel::StackedMessagePreviewModel(QStringList messages, std::optional<QString> appName, QObject *parent)
    : QObject(parent)
    , m_messages(std::move(messages))
    , m_appName(std::move(appName))
{
}

void StackedMessagePreviewModel::setMessage(int index, const QString &text)
{
    if (index >= 0 && index < m_messages.size())
        m_messages[index] = text;
}

// ---- View ----

QString StackedMessagePreviewView::sendTitle(const std::optional<QString> &appName)
{
    return appName ? tr("Send in %1").arg(*appName) : tr("Send");
}

StackedMessagePreviewView::StackedMessagePreviewView(StackedMessagePreviewModel *model, std::function<void()> onSend, std::function<void()> onClose,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_onSend(std::move(onSend))
    , m_onClose(std::move(onClose))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_close = new ScratchpadIconButton(QHIconName::x, tr("Close"), 28, 16);
    column->addWidget(new Header(m_close, this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *bubbles = new BubbleColumn;
    auto *stack = new QVBoxLayout(bubbles);
    // Room for each bubble's padding (8 above and below, 12 at the sides) inside the 16-point margin.
    stack->setContentsMargins(16 + 12, 16 + 8, 16 + 12, 16 + 8);
    stack->setSpacing(8 + 16);
    for (int i = 0; i < model->messages().size(); ++i) {
        auto *bubble = new QTextEdit(bubbles);
        bubble->setFrameShape(QFrame::NoFrame);
        bubble->setAcceptRichText(false);
        bubble->setFont(bubbleStyle().font());
        bubble->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bubble->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bubble->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
        bubble->viewport()->setAutoFillBackground(false);
        bubble->document()->setDocumentMargin(0);
        bubble->setPlainText(model->messages().at(i));
        formatBubbleLines(bubble);
        bubble->setAccessibleName(tr("Message %1").arg(i + 1));
        bubble->setTabChangesFocus(true);
        bubble->installEventFilter(this);
        connect(bubble, &QTextEdit::textChanged, this, [this, bubble, i] {
            if (m_model)
                m_model->setMessage(i, bubble->toPlainText());
            fitBubble(bubble);
        });
        m_bubbles.append(bubble);
        stack->addWidget(bubble);
    }
    stack->addStretch(1);
    scroll->setWidget(bubbles);
    bubbles->setAutoFillBackground(false);
    // Many messages scroll under the kit's thin bar, as the application's other lists do.
    QHScrollBar::attach(scroll);
    column->addWidget(scroll, 1);

    auto *footer = new QVBoxLayout;
    footer->setContentsMargins(16, 0, 16, 12);
    footer->setSpacing(6);
    m_send = new SendButton(sendTitle(model->appName()), this);
    footer->addWidget(m_send);
    // Room for the shortcut hint, painted by the view: it is no element a screen reader lands on.
    // The 6 above it is in the spacer too: a layout puts no spacing beside a spacer.
    footer->addSpacing(6 + 14);
    column->addLayout(footer);
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (m_onSend)
            m_onSend();
    });
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    for (QTextEdit *bubble : std::as_const(m_bubbles))
        fitBubble(bubble);
}

void StackedMessagePreviewView::fitBubble(QTextEdit *bubble)
{
    // Bubbles grow with their text.
    if (bubble->viewport()->width() > 0)
        bubble->document()->setTextWidth(bubble->viewport()->width());
    const int h = int(std::ceil(std::max(bubble->document()->size().height(), bubbleStyle().lineBoxHeight())));
    bubble->setFixedHeight(h);
}

bool StackedMessagePreviewView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        if (auto *bubble = qobject_cast<QTextEdit *>(watched)) {
            // After the text edit has laid its text out at the new width.
            QPointer<QTextEdit> weak = bubble;
            QMetaObject::invokeMethod(this, [this, weak] {
                if (weak)
                    fitBubble(weak);
            }, Qt::QueuedConnection);
        }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            if (m_onSend)
                m_onSend();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            if (m_onClose)
                m_onClose();
            return true;
        }
        // The stock Return on an empty line takes the line's format away; here it always breaks
        // the line, and the new one keeps the bubble's line height.
        if (auto *bubble = qobject_cast<QTextEdit *>(watched); bubble && key == QKeySequence::InsertParagraphSeparator) {
            QTextCursor cursor = bubble->textCursor();
            cursor.insertBlock();
            bubble->setTextCursor(cursor);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StackedMessagePreviewView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
        if (m_onSend)
            m_onSend();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (m_onClose)
            m_onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StackedMessagePreviewView::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), cardRadius), QHColor::background.resolve(look));
    for (QTextEdit *bubble : std::as_const(m_bubbles)) {
        QPalette palette = bubble->palette();
        palette.setColor(QPalette::Text, QHColor::foreground.resolve(look));
        setSelectionColors(palette, look);
        bubble->setPalette(palette);
    }
    // 11/400 on a 14-point line, plain figures: the list captions' style.
    drawScratchpadLine(painter, QStringLiteral("Ctrl+Enter"), QHTextStyle::scratchpadListCaption, QRectF(0, height() - 12 - 14, width(), 14),
                       QHColor::neutral500.resolve(look), Qt::AlignHCenter);
}

// ---- Window ----

StackedMessagePreviewWindow::StackedMessagePreviewWindow(ScratchpadDesktopEvents &desktop, AppDefaults *defaults, Send send, Cancel cancel,
                                                         QObject *parent)
    : QObject(parent)
    , pointer([] { return QCursor::pos(); })
    , m_desktop(desktop)
    , m_defaults(defaults)
    , m_send(std::move(send))
    , m_cancel(std::move(cancel))
{
}

StackedMessagePreviewWindow::~StackedMessagePreviewWindow()
{
    close();
}

StackedMessagePreviewView *StackedMessagePreviewWindow::view() const
{
    return m_panel ? m_panel->findChild<StackedMessagePreviewView *>() : nullptr;
}

QStringList StackedMessagePreviewWindow::trimmed(const QStringList &messages)
{
    QStringList kept;
    for (const QString &message : messages) {
        const QString t = message.trimmed();
        if (!t.isEmpty())
            kept.append(t);
    }
    return kept;
}

bool StackedMessagePreviewWindow::show(const dictation::StackedMessagePreview &preview)
{
    close();
    m_current = preview;
    auto *panel = new ScratchpadPanel(ScratchpadPanel::Role::MessagePreview, contentSize, m_desktop);
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->setWindowTitle(tr("Message Preview"));
    panel->setAccessibleName(tr("Message Preview"));
    panel->setMinimumFrameSize(minimumSize);
    QPointer<StackedMessagePreviewWindow> self(this);
    panel->onHideRequest = [self] {
        if (self)
            self->cancel();
    };
    m_model = new StackedMessagePreviewModel(preview.messages, preview.appName, panel);
    auto *content = new StackedMessagePreviewView(
        m_model,
        [self] {
            if (self && self->m_model)
                self->send(self->m_model->messages());
        },
        [self] {
            if (self)
                self->cancel();
        },
        panel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    if (m_defaults) {
        new QHPointerPreference(*m_defaults, panel, panel);
        // The choice as it stands when the preview is made: a short-lived panel, it keeps that
        // look (under "system" it still follows the desktop's).
        auto *anchor = new AppAppearanceAnchor(panel);
        anchor->setChoice(AppAppearances::load(*m_defaults));
    }

    // The panel's top-left corner at the pointer, moved (and shrunk) into the screen's visible frame.
    const QPoint p = pointer ? pointer() : QPoint();
    QScreen *screen = QGuiApplication::screenAt(p);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect frame(p, contentSize);
    if (screen) {
        const qreal mainBottom = QGuiApplication::primaryScreen()->geometry().bottom() + 1;
        const QRectF visible = ScratchpadPlacement::flip(QRectF(screen->availableGeometry()), mainBottom);
        const QRectF placed = ScratchpadPlacement::origin(ScratchpadPlacement::Origin::pointer(ScratchpadPlacement::flip(QPointF(p), mainBottom)),
                                                          QSizeF(contentSize), visible);
        frame = ScratchpadPlacement::flip(placed, mainBottom).toRect();
    }
    panel->setFrame(frame);
    // The keyboard starts at the end of the first message, where a correction is typed; left to
    // the focus chain it would land on × and a Space would copy the messages and close.
    if (const QList<QTextEdit *> bubbles = content->bubbles(); !bubbles.isEmpty()) {
        QTextCursor end(bubbles.first()->document());
        end.movePosition(QTextCursor::End);
        bubbles.first()->setTextCursor(end);
        bubbles.first()->setFocus(Qt::OtherFocusReason);
    }
    m_panel = panel;
    if (configure)
        configure(panel);
    if (present) {
        present(panel);
    } else {
        panel->show();
        panel->raise();
        panel->activateWindow();
    }
    return true;
}

void StackedMessagePreviewWindow::close()
{
    if (m_panel) {
        ScratchpadPanel *panel = m_panel;
        m_panel = nullptr;
        panel->onHideRequest = {};
        panel->hide();
        panel->deleteLater();
    }
    m_model = nullptr;
    m_current.reset();
}

void StackedMessagePreviewWindow::cancel()
{
    if (!m_current) {
        close();
        return;
    }
    // Closing backs out of the preview, its edits with it: the clipboard gets the messages as
    // the dictation split them.
    const dictation::StackedMessagePreview preview = *m_current;
    close();
    if (m_cancel)
        m_cancel(preview.messages);
}

void StackedMessagePreviewWindow::send(const QStringList &messages)
{
    if (!m_current)
        return;
    const dictation::StackedMessagePreview preview = *m_current;
    const QStringList kept = trimmed(messages);
    // The panel gives up the keyboard before the controller types into the target.
    close();
    if (m_send)
        QMetaObject::invokeMethod(this, [send = m_send, kept, preview] { send(kept, preview); }, Qt::QueuedConnection);
}

// ---- Route ----

StackedMessagesRoute::StackedMessagesRoute(StackedMessagePreviewWindow &preview, Parts parts)
    : m_preview(preview)
    , m_parts(std::move(parts))
{
}

std::optional<QStringList> StackedMessagesRoute::plan(const QString &text, const dictation::StackedMessageFacts &facts) const
{
    return m_parts.plan ? m_parts.plan(text, facts) : std::nullopt;
}

std::optional<QString> StackedMessagesRoute::appName(const std::optional<QString> &appId) const
{
    return m_parts.appName ? m_parts.appName(appId) : std::nullopt;
}

QCoro::Task<dictation::StackedMessages::SendResult> StackedMessagesRoute::send(QStringList messages, DictationTarget target,
                                                                                 std::optional<QUuid> operationId)
{
    if (!m_parts.send)
        co_return SendResult{0, int(messages.size()), QStringLiteral("unavailable")};
    auto sending = m_parts.send(std::move(messages), std::move(target), operationId);
    co_return co_await std::move(sending);
}

} // namespace qh

#include "moc_StackedMessagePreviewWindow.cpp"
