#include "ui/main/settings/DictationKeyLayerNote.h"

#include "ui/design/ListPage.h"
#include "ui/design/QHButton.h"
#include "ui/design/QHColor.h"
#include "ui/design/QHTextStyle.h"

#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

namespace qh {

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
    m_lines = new QLabel;
    m_lines->setObjectName(QStringLiteral("dictationKeyLayerLines"));
    // Lines for a configuration file: shown as they are, never as markup, and selectable to copy.
    m_lines->setTextFormat(Qt::PlainText);
    m_lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_lines->setWordWrap(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_lines->setFont(mono);
    m_lines->setAccessibleName(tr("Lines for your desktop’s configuration"));
    layout->addWidget(m_summary);
    layout->addWidget(m_instruction);
    layout->addWidget(m_lines);
    m_addButton = new QHButton(tr("Add Shortcut to GNOME"),
                               QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm});
    m_addButton->setObjectName(QStringLiteral("dictationKeyLayerAddShortcut"));
    m_addButton->setAccessibleName(tr("Add Shortcut to GNOME"));
    connect(m_addButton, &QHButton::clicked, this, &DictationKeyLayerNote::addGnomeShortcut);
    m_shortcutResultLabel = new ListText(QString(), QHTextStyle::caption, QHColor::neutral600);
    m_shortcutResultLabel->setObjectName(QStringLiteral("dictationKeyLayerShortcutResult"));
    layout->addWidget(m_addButton, 0, Qt::AlignLeft);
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
    m_lines->setText(m_status.bindingLines.join(u'\n'));
    m_lines->setVisible(!m_status.bindingLines.isEmpty());
    m_addButton->setVisible(m_status.offersGnomeShortcut
                            && m_shortcutResult != GnomeCustomShortcuts::Result::Added
                            && m_shortcutResult != GnomeCustomShortcuts::Result::AlreadyThere);
    const QString result = shortcutResultText();
    m_shortcutResultLabel->setText(result);
    m_shortcutResultLabel->setVisible(m_status.offersGnomeShortcut && !result.isEmpty());
    setAccessibleName(m_status.summary);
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
