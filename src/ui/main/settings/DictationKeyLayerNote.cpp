#include "ui/main/settings/DictationKeyLayerNote.h"

#include "ui/design/ListPage.h"
#include "ui/design/QHColor.h"
#include "ui/design/QHTextStyle.h"

#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

namespace qh {

DictationKeyLayerNote::DictationKeyLayerNote(Source source, QWidget *parent)
    : QWidget(parent), m_source(std::move(source))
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
    setAccessibleName(m_status.summary);
}

} // namespace qh
