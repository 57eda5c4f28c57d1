#include "ui/scratchpad/page/ScratchpadShortcutDialog.h"

#include "core/AppDefaults.h"
#include "core/ModifierKeys.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHLetterKeys.h"
#include "ui/design/controls/QHShortcut.h"
#include "ui/design/controls/TokenLabel.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/scratchpad/page/ScratchpadPageLogic.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QHoverEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qh {

namespace {

QHTextStyle shortcutDialogStyle(double size, double weight, double lineHeight)
{
    return QHTextStyle{QHFontSpec{QHFontFamily::figtree, size, weight, false, {}}, lineHeight};
}

constexpr quint32 kShortcutF1 = 0xFFBE; // XK_F1; F2 … F35 follow


} // namespace

// ---- the dialog ----------------------------------------------------------------------------------

ScratchpadShortcut ScratchpadShortcutDialog::firstDraft(const std::optional<ScratchpadShortcut> &configured, const QString &lastStored)
{
    if (configured)
        return *configured;
    if (const auto last = ScratchpadShortcut::fromStored(lastStored))
        return *last;
    return ScratchpadPreferences::suggestedShortcut();
}

std::optional<ScratchpadShortcut> ScratchpadShortcutDialog::shortcutFromKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeKeysym,
                                                                           quint32 nativeScanCode)
{
    if (isModifierOnlyKey(qtKey))
        return std::nullopt;
    quint32 keysym = 0;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        keysym = kShortcutF1 + quint32(qtKey - Qt::Key_F1);
    else if (nativeKeysym >= 0x20 && nativeKeysym <= 0xFF && nativeKeysym != 0x7F)
        keysym = nativeKeysym; // the layout's own character
    else if (nativeKeysym >= 0x01000100 && nativeKeysym <= 0x0110FFFF)
        keysym = nativeKeysym;
    else if (nativeKeysym == 0 && qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde)
        keysym = quint32(qtKey);
    else if (const char16_t latin = letterkeys::latinLetterOf(nativeScanCode))
        keysym = latin;
    if (!keysym)
        return std::nullopt;
    // Shift turns a letter's keysym upper-case; the key is the same one.
    if (keysym >= 'A' && keysym <= 'Z')
        keysym += 'a' - 'A';
    quint32 mask = 0;
    if (modifiers & Qt::ControlModifier)
        mask |= ScratchpadShortcut::Ctrl;
    if (modifiers & Qt::AltModifier)
        mask |= ScratchpadShortcut::Alt;
    if (modifiers & Qt::ShiftModifier)
        mask |= ScratchpadShortcut::Shift;
    if (modifiers & Qt::MetaModifier)
        mask |= ScratchpadShortcut::Super;
    return ScratchpadShortcut::of(keysym, mask);
}

ScratchpadShortcutDialog::ScratchpadShortcutDialog(ScratchpadShortcutBinding &binding, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , beep([] { QApplication::beep(); })
    , m_binding(binding)
    , m_bindingAlive(&binding)
    , m_close(std::move(close))
    , m_draft(firstDraft(binding.configured(), binding.defaults().stringValue(ScratchpadShortcutBinding::lastShortcutKey)))
    , m_conflict(binding.unavailable())
{
    setObjectName(QStringLiteral("scratchpadShortcutDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    QHButtonStyle outline;
    outline.variant = QHButtonStyle::Variant::outline;
    m_shortcutButton = new QHButton(QString(), outline, this);
    m_shortcutButton->setAccessibleName(tr("Scratchpad shortcut"));
    // Reached with Tab like Done, so recording needs no pointer; while it records, the key filter
    // takes every key first.
    m_shortcutButton->setFocusPolicy(Qt::StrongFocus);
    connect(m_shortcutButton, &QAbstractButton::clicked, this, &ScratchpadShortcutDialog::toggleRecording);
    column->addWidget(m_shortcutButton, 0, Qt::AlignLeft);

    // The kit's label: it stands on its style's line of 20, where a plain label takes the font's height.
    auto *message = new TokenLabel(tr("This shortcut is unavailable. Choose another combination."), QHColor::foreground, this);
    message->setTextStyle(shortcutDialogStyle(12, 400, 20));
    message->setWordWrap(true);
    m_message = message;
    m_message->setAccessibleName(m_message->text());
    // It turns up after Done while the keyboard stays on Done: heard as it comes, and again for
    // a second refusal.
    QHNoticeAnnouncement::attach(m_message, [message = m_message->text()] { return message; });
    column->addWidget(m_message);

    auto *row = new QHBoxLayout;
    if (binding.configured()) {
        QHButtonStyle secondary;
        secondary.variant = QHButtonStyle::Variant::secondary;
        m_disable = new QHButton(tr("Disable shortcut"), secondary, this);
        connect(m_disable, &QAbstractButton::clicked, this, &ScratchpadShortcutDialog::disableShortcut);
        row->addWidget(m_disable);
    }
    row->addStretch(1);
    m_done = new QHButton(tr("Done"), QHButtonStyle{}, this);
    connect(m_done, &QAbstractButton::clicked, this, &ScratchpadShortcutDialog::done);
    row->addWidget(m_done);
    // Done is the dialog's default action: Return presses it wherever the keyboard is in the
    // card that holds this content (the card itself takes the focus when it opens), and only
    // there: the key is the card's own, off for what lies under it and while something covers
    // the card. While recording, the key filter takes Return as a key like any other first.
    QWidget *card = parent ? parent : this;
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *pressDone = new QHShortcut(QKeySequence(key), card, Qt::WidgetWithChildrenShortcut);
        if (card != this)
            connect(this, &QObject::destroyed, pressDone, &QObject::deleteLater);
        connect(pressDone, &QShortcut::activated, this, [this] {
            if (!m_recording && m_done->isEnabled())
                m_done->click();
        });
    }
    column->addLayout(row);
    sync();
}

ScratchpadShortcutDialog::~ScratchpadShortcutDialog()
{
    if (m_recording)
        qApp->removeEventFilter(this);
    // The binding goes on registering and hearing its shortcut once the dialog is gone.
    if (m_editing && m_bindingAlive)
        m_binding.endEditing();
}

void ScratchpadShortcutDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_editing) {
        m_editing = true;
        m_binding.beginEditing();
    }
}

void ScratchpadShortcutDialog::sync()
{
    const QString shown = m_recording ? tr("Press a shortcut") : m_draft.description();
    m_shortcutButton->setText(shown);
    // Its name stays "Scratchpad shortcut": a reader hears what it shows as its description.
    m_shortcutButton->setAccessibleDescription(shown);
    m_shortcutButton->updateGeometry();
    m_message->setVisible(m_conflict);
}

void ScratchpadShortcutDialog::setRecording(bool recording)
{
    if (m_recording == recording)
        return;
    m_recording = recording;
    // Key presses anywhere in this window belong to the recording while it lasts.
    if (recording)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    sync();
}

void ScratchpadShortcutDialog::endCapture()
{
    m_binding.endCapture();
}

void ScratchpadShortcutDialog::leave()
{
    setRecording(false);
    if (std::exchange(m_editing, false) && m_bindingAlive)
        m_binding.endEditing();
}

void ScratchpadShortcutDialog::toggleRecording()
{
    if (!m_recording) {
        m_binding.beginCapture();
        setRecording(true);
    } else {
        setRecording(false);
        endCapture();
    }
}

void ScratchpadShortcutDialog::captured(const std::optional<ScratchpadShortcut> &shortcut)
{
    if (shortcut) {
        m_draft = *shortcut;
        m_conflict = false;
    }
    setRecording(false);
    endCapture();
    sync();
}

void ScratchpadShortcutDialog::done()
{
    setRecording(false);
    endCapture();
    if (m_binding.setShortcut(m_draft)) {
        if (m_close)
            m_close();
        return;
    }
    const bool again = m_conflict && m_message->isVisible();
    m_conflict = true;
    sync();
    if (again)
        if (QHNoticeAnnouncement *heard = QHNoticeAnnouncement::of(m_message))
            heard->sayAgain();
}

void ScratchpadShortcutDialog::disableShortcut()
{
    setRecording(false);
    endCapture();
    m_binding.disable();
    if (m_close)
        m_close();
}

bool ScratchpadShortcutDialog::handleKeyPress(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeKeysym, bool autoRepeat,
                                              quint32 nativeScanCode)
{
    if (!m_recording)
        return false;
    if (qtKey == Qt::Key_Escape) {
        captured(std::nullopt);
        return true;
    }
    // A modifier on its way to a combination is no attempt yet.
    if (isModifierOnlyKey(qtKey))
        return true;
    const auto shortcut = autoRepeat ? std::nullopt : shortcutFromKey(qtKey, modifiers, nativeKeysym, nativeScanCode);
    if (shortcut && ScratchpadShortcutBinding::isAllowed(*shortcut)) {
        captured(shortcut);
        return true;
    }
    if (beep)
        beep();
    return true;
}

bool ScratchpadShortcutDialog::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!m_recording || !widget || widget->window() != window())
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::ShortcutOverride) {
        // No shortcut of the window (Return for Done, Escape for the dialog) takes the key.
        key->accept();
        return true;
    }
    handleKeyPress(key->key(), key->modifiers(), key->nativeVirtualKey(), key->isAutoRepeat(), key->nativeScanCode());
    return true;
}

// ---- the pill ------------------------------------------------------------------------------------

ScratchpadShortcutPill::ScratchpadShortcutPill(ScratchpadShortcutBinding &binding, QHDialogCenter *dialogs, QWidget *parent)
    : QAbstractButton(parent)
    , m_binding(binding)
    , m_dialogs(dialogs)
    , m_hoverLook(new QHAnimator(this, 0))
{
    setObjectName(QStringLiteral("scratchpadShortcutPill"));
    connect(m_hoverLook, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    // The capsule is the button: over the corners it leaves out, where a click presses nothing,
    // the pointer neither thickens the border nor shows the hand.
    QHPointerModifier::attach(this, [this](const QPoint &position) { return hitButton(position); });
    setAttribute(Qt::WA_Hover);
    // Tab stops here on the page and in Settings: the capsule shows where the keyboard is.
    QHFocusRing::attach(this);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(6);
    // Made once, shown as the binding needs them: a combination has at most four modifiers and
    // its key, and a hidden keycap takes no room in the row.
    for (int i = 0; i < 5; ++i) {
        auto *keycap = new QHKeycap(QString(), this);
        keycap->setAttribute(Qt::WA_TransparentForMouseEvents);
        // What the pill shows is read as its description (refresh), not part by part again.
        qhLeaveOutOfAccessibleTree(keycap);
        keycap->hide();
        row->addWidget(keycap, 0, Qt::AlignVCenter);
        m_keycaps.append(keycap);
    }
    // The kit's labels, on their style's line of 20.
    m_activeText = new TokenLabel(QString(), QHColor::foreground, this);
    m_activeText->setTextStyle(shortcutDialogStyle(15, 550, 20));
    m_idleText = new TokenLabel(QString(), QHColor::foregroundTertiary, this);
    m_idleText->setTextStyle(shortcutDialogStyle(15, 400, 20));
    for (TokenLabel *text : {m_activeText, m_idleText}) {
        text->setWordWrap(false);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        qhLeaveOutOfAccessibleTree(text);
        row->addWidget(text, 0, Qt::AlignVCenter);
    }
    connect(&binding, &ScratchpadShortcutBinding::activeChanged, this, &ScratchpadShortcutPill::refresh);
    connect(&binding, &ScratchpadShortcutBinding::unavailableChanged, this, &ScratchpadShortcutPill::refresh);
    connect(this, &QAbstractButton::clicked, this, &ScratchpadShortcutPill::presentDialog);
    refresh();
}

QStringList ScratchpadShortcutPill::keycaps() const
{
    return ScratchpadPageLogic::keycapLabels(m_binding.active());
}

QString ScratchpadShortcutPill::message() const
{
    if (m_binding.active())
        return tr("to Open");
    return m_binding.unavailable() ? tr("Shortcut unavailable") : tr("Click to enable shortcut");
}

void ScratchpadShortcutPill::refresh()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    const QStringList caps = keycaps();
    const bool active = m_binding.active().has_value();
    row->setContentsMargins(active ? 12 : 14, 6, active ? 12 : 14, 6);
    for (int i = 0; i < m_keycaps.size(); ++i) {
        QHKeycap *keycap = m_keycaps.at(i);
        if (i < caps.size())
            keycap->setLabel(caps.at(i));
        keycap->setVisible(i < caps.size());
    }
    m_activeText->setVisible(active);
    m_idleText->setVisible(!active);
    (active ? m_activeText : m_idleText)->setText(message());
    const QString name = ScratchpadPageLogic::pillAccessibleName(active, m_binding.unavailable());
    if (accessibleName() != name) {
        setAccessibleName(name);
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    // The name says what the pill is; a reader on it would otherwise never hear which keys open
    // the scratchpad. Without a shortcut the name already says all the pill shows.
    const QString described = active ? m_binding.active()->description() + QLatin1Char(' ') + message() : QString();
    if (accessibleDescription() != described) {
        setAccessibleDescription(described);
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
    updateGeometry();
    update();
}

double ScratchpadShortcutPill::hoverAmount() const { return m_hoverLook->value(); }

QSize ScratchpadShortcutPill::sizeHint() const
{
    return QSize(layout()->sizeHint().width(), 36);
}

bool ScratchpadShortcutPill::hitButton(const QPoint &pos) const
{
    return QHShapeTokens::roundedRect(QRectF(rect()), height() / 2.0).contains(pos);
}

bool ScratchpadShortcutPill::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: {
        const bool hovered = event->type() != QEvent::HoverLeave
            && hitButton(static_cast<QHoverEvent *>(event)->position().toPoint());
        if (m_hovered != hovered) {
            m_hovered = hovered;
            // The border eases to its hovered colour and width (a fade under reduce motion).
            m_hoverLook->animateTo(hovered ? 1 : 0, QHMotion::ease100(), QHReducedMotion::Fade);
        }
        break;
    }
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void ScratchpadShortcutPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    const QRectF bounds(rect());
    p.fillPath(QHShapeTokens::roundedRect(bounds, bounds.height() / 2.0), QHColor::shortcutPill.resolve(look));
    // The border lies inside the edge, so a thicker one on hover moves nothing.
    const double hover = std::clamp(m_hoverLook->value(), 0.0, 1.0);
    const double line = 1 + hover;
    const QRectF inner = bounds.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    const QColor rest = QHColor::border.resolve(look);
    const QColor hot = QHColor::switchOff.resolve(look);
    const auto mix = [hover](double a, double b) { return a + (b - a) * hover; };
    const QColor ink = QColor::fromRgbF(float(mix(rest.redF(), hot.redF())), float(mix(rest.greenF(), hot.greenF())),
                                        float(mix(rest.blueF(), hot.blueF())), float(mix(rest.alphaF(), hot.alphaF())));
    p.setPen(QPen(ink, line));
    p.setBrush(Qt::NoBrush);
    p.drawPath(QHShapeTokens::roundedRect(inner, inner.height() / 2.0));
    const QRectF ring = bounds.adjusted(1, 1, -1, -1);
    QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(ring, ring.height() / 2.0));
}

void ScratchpadShortcutPill::presentDialog()
{
    if (!m_dialogs)
        return;
    QHDialogCenter::Dialog dialog;
    dialog.title = tr("Open Scratchpad");
    dialog.message = tr("Press to open the scratchpad window");
    QPointer<ScratchpadShortcutBinding> binding(&m_binding);
    QPointer<QHDialogCenter> dialogs = m_dialogs;
    dialog.content = [binding, dialogs](QWidget *parent) -> QWidget * {
        // A dialog still queued when the page and its binding went shows nothing.
        if (!binding)
            return new QWidget(parent);
        auto *content = new ScratchpadShortcutDialog(*binding, [dialogs] {
            if (dialogs && dialogs->current())
                dialogs->dismiss();
        }, parent);
        // Made as it becomes the current dialog: the next change of the current one is its going.
        if (dialogs)
            QObject::connect(dialogs, &QHDialogCenter::currentChanged, content, &ScratchpadShortcutDialog::leave,
                             Qt::SingleShotConnection);
        return content;
    };
    dialog.width = 521;
    dialog.showsCloseButton = true;
    dialog.style = QHDialogCenter::StandardStyle{};
    dialog.dismissal = QHDialogCenter::Dismissal::Cancellable;
    m_dialogs->present(std::move(dialog));
}

void ScratchpadShortcutPill::dismissDialog()
{
    if (m_dialogs && m_dialogs->current())
        m_dialogs->dismiss();
}

} // namespace qh

#include "moc_ScratchpadShortcutDialog.cpp"
