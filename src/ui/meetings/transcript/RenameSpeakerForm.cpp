#include "ui/meetings/transcript/RenameSpeakerForm.h"

#include "ui/design/ListPage.h"
#include "ui/design/QHButton.h"
#include "ui/design/QHColor.h"
#include "ui/design/QHTextField.h"
#include "ui/design/QHTextStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace qh {

namespace {

QHButtonStyle formButtonStyle(QHButtonStyle::Variant variant, bool fills = false)
{
    QHButtonStyle s;
    s.variant = variant;
    s.size = QHButtonStyle::Size::sm;
    s.fillsWidth = fills;
    return s;
}

} // namespace

RenameSpeakerForm::RenameSpeakerForm(QString title, QString name, std::optional<QString> heard, QStringList suggestions,
                                     QWidget *parent)
    : QWidget(parent), m_heard(std::move(heard)), m_suggestions(std::move(suggestions)),
      m_field(new QHTextField(tr("Name"), tr("Name"), this)), m_cancel(new QHButton(tr("Cancel"), formButtonStyle(QHButtonStyle::Variant::secondary), this)),
      m_rename(new QHButton(tr("Rename"), formButtonStyle(QHButtonStyle::Variant::primary), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new ListText(title, QHTextStyle::bodySemibold, QHColor::foreground, this));
    m_field->setText(name);
    column->addWidget(m_field);
    if (m_heard) {
        m_heardBlock = suggestionBlock(tr("Heard in the meeting"), {*m_heard});
        column->addWidget(m_heardBlock);
    }
    if (!m_suggestions.isEmpty())
        column->addWidget(suggestionBlock(tr("From the calendar"), shownSuggestions()));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_rename);
    column->addLayout(buttons);

    connect(m_field, &QHTextField::textChanged, this, [this](const QString &text) {
        updateHeard();
        Q_EMIT nameChanged(text);
    });
    connect(m_field, &QHTextField::submitted, this, &RenameSpeakerForm::renamed);
    connect(m_cancel, &QAbstractButton::clicked, this, &RenameSpeakerForm::cancelled);
    connect(m_rename, &QAbstractButton::clicked, this, &RenameSpeakerForm::renamed);
    updateHeard();
}

QWidget *RenameSpeakerForm::suggestionBlock(const QString &heading, const QStringList &names)
{
    auto *block = new QWidget(this);
    auto *column = new QVBoxLayout(block);
    // The rows' buttons reach 12 points past the column on each side.
    column->setContentsMargins(-12, 0, -12, 0);
    column->setSpacing(2);
    auto *title = new ListText(heading, QHTextStyle::caption, QHColor::foregroundTertiary, block);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(12, 0, 12, 0);
    titleRow->addWidget(title);
    column->addLayout(titleRow);
    for (const QString &name : names) {
        auto *row = new QHButton(name, formButtonStyle(QHButtonStyle::Variant::ghost, true), block);
        row->setAccessibleName(name);
        connect(row, &QAbstractButton::clicked, this, [this, name] { setName(name); });
        column->addWidget(row);
    }
    return block;
}

QString RenameSpeakerForm::name() const
{
    return m_field->text();
}

void RenameSpeakerForm::setName(const QString &name)
{
    m_field->setText(name);
    updateHeard();
}

bool RenameSpeakerForm::showsHeard() const
{
    return m_heard && *m_heard != m_field->text();
}

void RenameSpeakerForm::updateHeard()
{
    if (m_heardBlock)
        m_heardBlock->setVisible(showsHeard());
}

void RenameSpeakerForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { m_field->setFocused(true); });
}

void RenameSpeakerForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT cancelled();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT renamed();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qh
