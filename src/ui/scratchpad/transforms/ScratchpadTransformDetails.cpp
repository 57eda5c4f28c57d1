#include "ui/scratchpad/transforms/ScratchpadTransformDetails.h"

#include "scratchpad/notes/ScratchpadPorts.h"
#include "ui/scratchpad/transforms/ScratchpadChips.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qh {

// ---- answer card --------------------------------------------------------------------------------

ScratchpadAnswerCard::ScratchpadAnswerCard(const ScratchpadTransformsModel::Answer &answer, bool canInsert, qreal maxTextHeight,
                                           QWidget *parent)
    : QWidget(parent), m_maxTextHeight(maxTextHeight)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    m_text = new QLabel(answer.text);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFont(QHTextStyle{QHFontSpec{QHFontFamily::figtree, 13, 400, false, {}}, 19.5}.font());
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, QHColor::foreground.resolve(AppAppearanceAnchor::appearanceOf(this)));
    m_text->setPalette(palette);
    m_scroll = new QScrollArea;
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(m_text);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_text->setAutoFillBackground(false);
    top->addWidget(m_scroll, 1);
    auto *close = new ScratchpadIconButton(QHIconName::x, tr("Close"), 24, 14);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *copy = new QHButton(tr("Copy"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::xs});
    copy->setFocusPolicy(Qt::TabFocus);
    connect(copy, &QAbstractButton::clicked, this, [this] {
        if (onCopy)
            onCopy();
    });
    buttons->addWidget(copy);
    if (canInsert) {
        auto *insert = new QHButton(tr("Insert"), QHButtonStyle{QHButtonStyle::Variant::primary, QHButtonStyle::Size::xs});
        insert->setFocusPolicy(Qt::TabFocus);
        connect(insert, &QAbstractButton::clicked, this, [this] {
            if (onInsert)
                onInsert();
        });
        buttons->addWidget(insert);
        m_insert = insert;
    }
    column->addLayout(buttons);
    fitText();
}

void ScratchpadAnswerCard::fitText()
{
    // As tall as the text, up to the limit; beyond it the text scrolls.
    // The card's width less its padding (12 each side), the close button (24) and the gap (8).
    const int available = std::max(40, width() - 24 - 24 - 8);
    const int textHeight = m_text->heightForWidth(available);
    m_scroll->setFixedHeight(int(std::min<qreal>(textHeight > 0 ? textHeight : m_text->sizeHint().height(), m_maxTextHeight)));
}

void ScratchpadAnswerCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitText();
}

void ScratchpadAnswerCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    // The look is known only once the card is in a window.
    const QColor text = QHColor::foreground.resolve(look);
    if (m_text->palette().color(QPalette::WindowText) != text) {
        QPalette palette = m_text->palette();
        palette.setColor(QPalette::WindowText, text);
        m_text->setPalette(palette);
    }
    const QPainterPath card = QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
    p.fillPath(card, QHColor::background.resolve(look));
    p.setPen(QPen(QHColor::border.resolve(look), 1));
    p.drawPath(card);
}

// ---- details ------------------------------------------------------------------------------------

ScratchpadTransformDetails::ScratchpadTransformDetails(ScratchpadSessionPort *session, ScratchpadTransformsModel *transforms,
                                                       ScratchpadAIService *ai, bool compact, QWidget *parent)
    : QWidget(parent), m_session(session), m_transforms(transforms), m_ai(ai), m_compact(compact), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (transforms) {
        for (auto signal : {&ScratchpadTransformsModel::chipsChanged, &ScratchpadTransformsModel::isWorkingChanged,
                            &ScratchpadTransformsModel::answerChanged})
            connect(transforms, signal, this, &ScratchpadTransformDetails::rebuild, Qt::QueuedConnection);
    }
    if (session)
        connect(session, &QObject::destroyed, this, &ScratchpadTransformDetails::rebuild, Qt::QueuedConnection);
    rebuild();
}

QList<QAbstractButton *> ScratchpadTransformDetails::chips() const
{
    QList<QAbstractButton *> out;
    if (m_chipsSection) {
        for (QHChip *chip : m_chipsSection->findChildren<QHChip *>())
            out.append(chip);
    }
    return out;
}

int ScratchpadTransformDetails::skeletonCount() const
{
    return m_chipsSection ? int(m_chipsSection->findChildren<ScratchpadChipSkeleton *>().size()) : 0;
}

void ScratchpadTransformDetails::rebuild()
{
    if (!m_transforms) {
        render({});
        return;
    }
    render(State{m_transforms->chips(), m_transforms->answer(), m_transforms->isWorking(), m_session && m_session->isReadOnly()});
}

void ScratchpadTransformDetails::render(const State &state)
{
    // Rebuilt whole: the parts are few and small, and a queued rebuild never runs inside a click.
    delete m_chipsSection;
    delete m_card;
    m_chipsSection = nullptr;
    m_card = nullptr;
    m_refresh = nullptr;
    m_flow = nullptr;
    const auto &chips = state.chips;
    const auto &answer = state.answer;
    const bool working = state.working;
    const bool readOnly = state.readOnly;
    using ChipState = ScratchpadTransformsModel::Chips::State;

    if (!(m_compact && answer) && chips.state != ChipState::Hidden) {
        m_chipsSection = new QWidget(this);
        QSizePolicy sectionPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sectionPolicy.setHeightForWidth(true);
        m_chipsSection->setSizePolicy(sectionPolicy);
        m_flow = new ScratchpadChipFlowLayout(6, m_chipsSection);
        m_flow->setContentsMargins(12, 10, 12, 8);
        if (chips.state == ChipState::Loading) {
            for (qreal w : {52.0, 80.0, 64.0})
                m_flow->addWidget(new ScratchpadChipSkeleton(w));
        } else if (chips.state == ChipState::Loaded) {
            for (const ScratchpadSuggestion &suggestion : chips.suggestions) {
                auto *chip = new QHChip(QHChip::Look::pill, suggestion.label);
                chip->setEnabled(!readOnly && !working);
                if (working) {
                    auto *dim = new QGraphicsOpacityEffect(chip);
                    dim->setOpacity(0.5);
                    chip->setGraphicsEffect(dim);
                }
                const QString label = suggestion.label, instruction = suggestion.instruction;
                connect(chip, &QAbstractButton::clicked, this, [this, label, instruction] {
                    if (onChoose)
                        onChoose();
                    if (m_transforms)
                        m_transforms->applySuggestion(label, instruction, m_ai);
                });
                m_flow->addWidget(chip);
            }
        }
        auto *refresh = new ScratchpadIconButton(QHIconName::refreshCw, tr("Get new suggestions"), 26, 14);
        refresh->setEnabled(!working && chips.state != ChipState::Loading);
        connect(refresh, &QAbstractButton::clicked, this, [this] {
            if (m_transforms)
                m_transforms->refreshSuggestions(m_ai, true);
        });
        m_flow->addWidget(refresh);
        m_refresh = refresh;
        m_layout->addWidget(m_chipsSection);
    }
    if (answer) {
        m_card = new ScratchpadAnswerCard(*answer, !readOnly, m_compact ? 56 : 160);
        const QString text = answer->text;
        m_card->onCopy = [this, text] {
            if (onCopy)
                onCopy(text);
        };
        m_card->onInsert = [this] {
            if (m_transforms)
                m_transforms->insertAnswer();
            if (onChoose)
                onChoose();
        };
        m_card->onClose = [this] {
            if (m_transforms)
                m_transforms->closeAnswer();
            if (onChoose)
                onChoose();
        };
        auto *holder = new QWidget(this);
        auto *pad = new QVBoxLayout(holder);
        pad->setContentsMargins(m_compact ? 8 : 12, m_compact ? 8 : 0, m_compact ? 8 : 12, 8);
        pad->addWidget(m_card);
        m_layout->addWidget(holder);
        // The holder goes with the card.
        connect(m_card, &QObject::destroyed, holder, &QObject::deleteLater);
    }
    updateGeometry();
}

} // namespace qh

#include "moc_ScratchpadTransformDetails.cpp"
