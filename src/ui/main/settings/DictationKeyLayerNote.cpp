#include "ui/main/settings/DictationKeyLayerNote.h"

#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/tokens/AppAppearance.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// Lines for a configuration file: plain text, read-only but selectable, as tall as its wrapped
// lines at the width it gets. A text field rather than a label, so that screen readers get the
// text itself (the accessible text interface) and not just a name. A line too long for the width
// goes on with a hanging indent, so that its rest does not read as a line of its own.
class ConfigurationLines final : public QTextEdit {
public:
    void setLines(const QString &lines)
    {
        setPlainText(lines);
        hang(*document());
    }

    ConfigurationLines()
    {
        setReadOnly(true);
        setAcceptRichText(false);
        setUndoRedoEnabled(false);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
        document()->setDocumentMargin(0);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        QTextDocument measured;
        measured.setDefaultFont(font());
        measured.setDocumentMargin(0);
        measured.setPlainText(toPlainText());
        hang(measured);
        measured.setTextWidth(std::max(1, width - 2 * frameWidth()));
        return int(std::ceil(measured.size().height())) + 2 * frameWidth();
    }
    QSize sizeHint() const override
    {
        const int width = std::max(this->width(), 200);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing() + 2 * frameWidth()}; }

private:
    void hang(QTextDocument &text) const
    {
        const qreal indent = 4 * QFontMetricsF(font()).horizontalAdvance(u' ');
        QTextBlockFormat format;
        format.setLeftMargin(indent);
        format.setTextIndent(-indent);
        QTextCursor all(&text);
        all.select(QTextCursor::Document);
        all.mergeBlockFormat(format);
    }

protected:
    // The text takes the look's foreground, light or dark, as the note's other lines do.
    void paintEvent(QPaintEvent *event) override
    {
        const QHAppearance look = QHDrawContext::of(this).appearance;
        const QColor text = QHColor::foreground.resolve(look);
        if (palette().color(QPalette::Text) != text) {
            QPalette colours = palette();
            colours.setColor(QPalette::Text, text);
            setSelectionColors(colours, look);
            setPalette(colours);
        }
        QTextEdit::paintEvent(event);
    }
};

} // namespace

DictationKeyLayerNote::DictationKeyLayerNote(Source source, QWidget *parent)
    : QWidget(parent), m_source(std::move(source)), m_addShortcut(&GnomeCustomShortcuts::add)
{
    setObjectName(QStringLiteral("dictationKeyLayer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_summary = new ListText(QString(), QHTextStyle::body, QHColor::foreground);
    m_summary->setObjectName(QStringLiteral("dictationKeyLayerSummary"));
    m_instruction = new ListText(QString(), QHTextStyle::caption, QHColor::neutral600);
    m_instruction->setObjectName(QStringLiteral("dictationKeyLayerInstruction"));
    m_lines = new ConfigurationLines;
    m_lines->setObjectName(QStringLiteral("dictationKeyLayerLines"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_lines->setFont(mono);
    m_lines->setAccessibleName(tr("Lines for your desktop’s configuration"));
    m_copyButton = new QHButton(tr("Copy"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm});
    m_copyButton->setObjectName(QStringLiteral("dictationKeyLayerCopy"));
    m_copyButton->setAccessibleName(tr("Copy the lines"));
    connect(m_copyButton, &QHButton::clicked, this, &DictationKeyLayerNote::copyLines);
    layout->addWidget(m_summary);
    layout->addWidget(m_instruction);
    layout->addWidget(m_lines);
    // Copy, and on GNOME the button that adds the shortcut, side by side under the lines.
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addWidget(m_copyButton);
    layout->addLayout(buttons);
    m_addButton = new QHButton(tr("Add Shortcut to GNOME"),
                               QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm});
    m_addButton->setObjectName(QStringLiteral("dictationKeyLayerAddShortcut"));
    m_addButton->setAccessibleName(tr("Add Shortcut to GNOME"));
    connect(m_addButton, &QHButton::clicked, this, &DictationKeyLayerNote::addGnomeShortcut);
    m_shortcutResultLabel = new ListText(QString(), QHTextStyle::caption, QHColor::neutral600);
    m_shortcutResultLabel->setObjectName(QStringLiteral("dictationKeyLayerShortcutResult"));
    buttons->addWidget(m_addButton);
    buttons->addStretch(1);
    layout->addWidget(m_shortcutResultLabel);
    refresh();
}

void DictationKeyLayerNote::refresh()
{
    m_status = m_source ? m_source() : DictationKeyLayerStatus{};
    const bool quiet = m_status.layer == DictationKeyLayer::X11;
    // Before it has a parent, showing would open it as a window of its own.
    if (quiet || parentWidget())
        setVisible(!quiet);
    showStatus();
}

void DictationKeyLayerNote::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_status = m_source ? m_source() : DictationKeyLayerStatus{};
    showStatus();
}

void DictationKeyLayerNote::showStatus()
{
    m_summary->setText(m_status.summary);
    m_instruction->setText(m_status.instruction);
    m_instruction->setVisible(!m_status.instruction.isEmpty());
    const QString lines = m_status.bindingLines.join(u'\n');
    if (m_lines->toPlainText() != lines)
        static_cast<ConfigurationLines *>(m_lines)->setLines(lines);
    m_lines->setVisible(!lines.isEmpty());
    m_copyButton->setVisible(!lines.isEmpty());
    m_addButton->setVisible(m_status.offersGnomeShortcut
                            && m_shortcutResult != GnomeCustomShortcuts::Result::Added
                            && m_shortcutResult != GnomeCustomShortcuts::Result::AlreadyThere);
    const QString result = shortcutResultText();
    m_shortcutResultLabel->setText(result);
    m_shortcutResultLabel->setVisible(m_status.offersGnomeShortcut && !result.isEmpty());
    // Refreshed at each change of the key layer's status: a reader on the note hears only a new
    // summary.
    if (accessibleName() != m_status.summary)
        setAccessibleName(m_status.summary);
}

void DictationKeyLayerNote::copyLines()
{
    const QString lines = m_status.bindingLines.join(u'\n');
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(lines);
}

void DictationKeyLayerNote::addGnomeShortcut()
{
    if (!m_status.offersGnomeShortcut || !m_addShortcut)
        return;
    m_shortcutResult = m_addShortcut(m_status.gnomeShortcut);
    showStatus();
}

QString DictationKeyLayerNote::shortcutResultText() const
{
    if (!m_shortcutResult)
        return {};
    switch (*m_shortcutResult) {
    case GnomeCustomShortcuts::Result::Added:
    case GnomeCustomShortcuts::Result::AlreadyThere: {
        // Adding it is not hearing it: the layer only changes once a press arrives.
        const QString head = *m_shortcutResult == GnomeCustomShortcuts::Result::Added
            ? tr("Added “%1” to GNOME’s keyboard shortcuts.").arg(m_status.gnomeShortcut.name)
            : tr("GNOME’s keyboard shortcuts already run this command.");
        if (m_status.gnomeShortcut.binding.isEmpty())
            return head + u' '
                + tr("GNOME can’t start a shortcut from a modifier key alone: choose its keys in Settings, "
                     "Keyboard, Custom Shortcuts.");
        return head + u' ' + tr("Press %1 to start or stop dictation.").arg(m_status.gnomeShortcut.binding);
    }
    case GnomeCustomShortcuts::Result::Unavailable:
        return tr("This computer has no GNOME keyboard shortcuts to add to. Add the command in your desktop’s settings.");
    case GnomeCustomShortcuts::Result::Failed:
        break;
    }
    return tr("Couldn’t add the shortcut. Add the command in GNOME’s Settings, Keyboard, Custom Shortcuts.");
}

} // namespace qh

#include "moc_DictationKeyLayerNote.cpp"
