/*
 * Shows a note's suggestion chips and the AI's answer, and sends clicks on them back to the
 * transforms model. A model signal queues a rebuild, which reads the model into one State and
 * renders it, chips first and then the card. Both steps compare the state with what already stands
 * and change just the difference, so rendering the same state twice is harmless. Click handlers
 * change the model rather than the widgets; the widgets follow when the queued rebuild runs. Raw
 * pointers to the chips, the refresh button and the card are reset or replaced in the same step
 * that deletes their widgets.
 */
#include "ui/scratchpad/transforms/ScratchpadTransformDetails.h"

#include "scratchpad/notes/ScratchpadPorts.h"
#include "ui/scratchpad/transforms/ScratchpadChips.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qh {

// ---- answer card --------------------------------------------------------------------------------

namespace {

const QHTextStyle &answerStyle()
{
    // Built once, on first use. The label's font and the line height in the markup both come from
    // this style, so they change together.
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 13, 400, false, {}}, 19.5};
    return style;
}

// The answer as the label draws it: its own text (line breaks kept), every line as high as the
// style's line, where the font alone sets its lines 16 apart.
QString answerMarkup(const QString &text)
{
    // Escaping shows an answer such as "a < b" literally instead of reading it as a tag. The
    // answer is filled in last, so a "%1" among its own words is not taken for a place marker.
    return QStringLiteral("<p style=\"margin:0; white-space:pre-wrap; line-height:%1px; -qt-line-height-type:fixed\">%2</p>")
        .arg(answerStyle().lineBoxHeight())
        .arg(text.toHtmlEscaped());
}

} // namespace

// The order matters at the end: setCanInsert() adds to the button row, so the row and Copy must
// exist, and fitText() measures the label inside the finished scroll area.
ScratchpadAnswerCard::ScratchpadAnswerCard(const ScratchpadTransformsModel::Answer &answer, bool canInsert, qreal maxTextHeight,
                                           QWidget *parent)
    : QWidget(parent), m_maxTextHeight(maxTextHeight)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    m_answerText = answer.text;
    m_text = new QLabel(answerMarkup(answer.text));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::RichText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFont(answerStyle().font());
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, QHColor::foreground.resolve(AppAppearanceAnchor::appearanceOf(this)));
    m_text->setPalette(palette);
    m_scroll = new QScrollArea;
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(m_text);
    // The label takes the viewport's width, so a long answer wraps and grows downwards. The scroll
    // area owns the label from setWidget() on.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's thin bar over a long answer, not the desktop's beside it narrowing the text.
    QHScrollBar::attach(m_scroll);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() switches this on for its widget, so it has to be switched off after
    // that call, or the label would cover the card's painted fill.
    m_text->setAutoFillBackground(false);
    top->addWidget(m_scroll, 1);
    auto *close = new ScratchpadIconButton(QHIconName::x, tr("Close"), 24, 14);
    // The callback is looked up at the click, not now, so the owner may set it after construction,
    // as the details do.
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);

    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    // The stretch comes first and pushes the buttons to the right; Insert, added later, lands to
    // the right of Copy.
    m_buttons->addStretch(1);
    auto *copy = new QHButton(tr("Copy"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::xs});
    copy->setFocusPolicy(Qt::TabFocus);
    connect(copy, &QAbstractButton::clicked, this, [this] {
        if (onCopy)
            onCopy();
    });
    m_buttons->addWidget(copy);
    column->addLayout(m_buttons);
    setCanInsert(canInsert);
    fitText();
}

void ScratchpadAnswerCard::setText(const QString &text)
{
    // Compared with the plain answer, since the label holds markup. An unchanged text leaves the
    // label alone, and with it the user's selection, when a rebuild came for some other reason.
    if (text == m_answerText)
        return;
    m_answerText = text;
    m_text->setText(answerMarkup(text));
    fitText();
}

// Whether m_insert is set is the state itself, so repeated calls with the same value do nothing.
// The button is created and deleted rather than hidden, and insertButton() is null for a read-only
// note.
void ScratchpadAnswerCard::setCanInsert(bool canInsert)
{
    if (canInsert == (m_insert != nullptr))
        return;
    if (!canInsert) {
        delete std::exchange(m_insert, nullptr);
        return;
    }
    auto *insert = new QHButton(tr("Insert"), QHButtonStyle{QHButtonStyle::Variant::primary, QHButtonStyle::Size::xs});
    insert->setFocusPolicy(Qt::TabFocus);
    connect(insert, &QAbstractButton::clicked, this, [this] {
        if (onInsert)
            onInsert();
    });
    m_buttons->addWidget(insert);
    m_insert = insert;
}

// A card 300 wide leaves 300 - 24 - 24 - 8 = 244 for the text. The floor of 40 keeps the measuring
// width positive while the card is still very narrow. These figures mirror the margins, spacing
// and button size set in the constructor and must change with them.
void ScratchpadAnswerCard::fitText()
{
    // As tall as the text, up to the limit; beyond it the text scrolls.
    // The card's width less its padding (12 each side), the close button (24) and the gap (8).
    const int available = std::max(40, width() - 24 - 24 - 8);
    const int textHeight = m_text->heightForWidth(available);
    // With a limit of 160, a text 100 high gets 100 and one 400 high gets 160 and scrolls. When
    // the label gives no height for the width, its size hint stands in.
    m_scroll->setFixedHeight(int(std::min<qreal>(textHeight > 0 ? textHeight : m_text->sizeHint().height(), m_maxTextHeight)));
}

void ScratchpadAnswerCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The constructor measured at a provisional width, so the wrapping is measured again at the
    // real one. The new height may resize the card once more, but at the same width it comes out
    // the same and the loop ends.
    fitText();
}

void ScratchpadAnswerCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    // The look is known only once the card is in a window.
    const QColor text = QHColor::foreground.resolve(look);
    // Setting a palette asks for another paint, so it is done just when the colour differs;
    // otherwise the card would repaint without end.
    if (m_text->palette().color(QPalette::WindowText) != text) {
        QPalette palette = m_text->palette();
        palette.setColor(QPalette::WindowText, text);
        m_text->setPalette(palette);
    }
    // The pen is 1 wide and centred on the path: half a pixel inwards keeps the whole border
    // inside the widget and on whole pixels.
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
    // The chips wrap, so the height follows from the width, and the surrounding layout has to ask
    // for it that way.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (transforms) {
        // Queued, because a rebuild may delete the chip or card whose click changed the model. It
        // runs after that click's handler has returned.
        for (auto signal : {&ScratchpadTransformsModel::chipsChanged, &ScratchpadTransformsModel::isWorkingChanged,
                            &ScratchpadTransformsModel::answerChanged})
            connect(transforms, signal, this, &ScratchpadTransformDetails::rebuild, Qt::QueuedConnection);
    }
    if (session) {
        connect(session, &QObject::destroyed, this, &ScratchpadTransformDetails::rebuild, Qt::QueuedConnection);
        // A note that may no longer change (being deleted, or written by a newer release) leaves
        // no chip to run and nothing to insert, and gets them back when it may change again.
        connect(session, &ScratchpadSessionPort::contentChanged, this, [this] {
            // Just a flip of the read-only state matters here; other content changes rebuild
            // nothing.
            if (m_session && m_session->isReadOnly() != m_shownReadOnly)
                rebuild();
        }, Qt::QueuedConnection);
    }
    rebuild();
}

QList<QAbstractButton *> ScratchpadTransformDetails::chips() const
{
    // Searched among the section's children, so a kept chip comes before one made later, whatever
    // their places in the row.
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

// Reads the model afresh at each call, so several queued calls in a row end in the same picture.
// Once the model is gone, a default State is rendered.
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
    m_shownReadOnly = state.readOnly;
    showChips(state);
    showAnswer(state);
    // Chips or card may have come or gone, so the parent layout must ask for the height again.
    updateGeometry();
}

// Works in three stages: drop or create the section, lay out its items again if the chips differ
// from those shown, then set what is enabled and where the keyboard waits. The last stage runs
// even when the chips are unchanged, since a transform may have started or ended.
void ScratchpadTransformDetails::showChips(const State &state)
{
    using ChipState = ScratchpadTransformsModel::Chips::State;
    const auto &chips = state.chips;
    if ((m_compact && state.answer) || chips.state == ChipState::Hidden) {
        // The flow layout, the chips and the refresh button go with the section, so the pointers
        // to them are cleared here. Resetting m_shownChips makes the next section fill itself even
        // if the same chips return.
        delete std::exchange(m_chipsSection, nullptr);
        m_flow = nullptr;
        m_refresh = nullptr;
        m_chips.clear();
        m_shownChips.reset();
        return;
    }
    if (!m_chipsSection) {
        m_chipsSection = new QWidget(this);
        QSizePolicy sectionPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sectionPolicy.setHeightForWidth(true);
        m_chipsSection->setSizePolicy(sectionPolicy);
        m_flow = new ScratchpadChipFlowLayout(6, m_chipsSection);
        m_flow->setContentsMargins(12, 10, 12, 8);
        auto *refresh = new ScratchpadIconButton(QHIconName::refreshCw, tr("Get new suggestions"), 26, 14);
        connect(refresh, &QAbstractButton::clicked, this, [this] {
            if (m_transforms)
                m_transforms->refreshSuggestions(m_ai, true);
        });
        m_flow->addWidget(refresh);
        m_refresh = refresh;
        m_layout->insertWidget(0, m_chipsSection); // above the answer card
    }
    // Before the first layout m_shownChips is empty and differs from any chips, so a new section
    // gets filled.
    if (m_shownChips != chips) {
        // A suggestion that stays keeps its chip; the other chips and the skeletons go, and the
        // refresh button stays last.
        QList<QWidget *> items;
        QList<std::pair<ScratchpadSuggestion, QAbstractButton *>> shown;
        if (chips.state == ChipState::Loading) {
            // Made without a parent, like the chips below; addWidget() hands them to the section.
            for (qreal w : {52.0, 80.0, 64.0})
                items << new ScratchpadChipSkeleton(w);
        } else if (chips.state == ChipState::Loaded) {
            // Going from A, B to B, C, B: the first B keeps its chip, C gets a new one, and so
            // does the second B, because the old chip is already among the items. A's chip is
            // deleted below.
            for (const ScratchpadSuggestion &suggestion : chips.suggestions) {
                // A chip is its suggestion's (identity, words and instruction), and one suggestion's only.
                const auto same = std::find_if(m_chips.cbegin(), m_chips.cend(), [&suggestion, &items](const auto &chip) {
                    return chip.first == suggestion && !items.contains(chip.second);
                });
                QAbstractButton *chip = same != m_chips.cend() ? same->second : nullptr;
                if (!chip) {
                    chip = new QHChip(QHChip::Look::pill, suggestion.label);
                    // Copied for the handler, because the suggestion belongs to the state being
                    // rendered and the chip outlives it.
                    const QString label = suggestion.label, instruction = suggestion.instruction;
                    connect(chip, &QAbstractButton::clicked, this, [this, label, instruction] {
                        // May lead to the popover closing. The bar queues that, so the details
                        // still stand for the lines that follow.
                        if (onChoose)
                            onChoose();
                        if (m_transforms)
                            m_transforms->applySuggestion(label, instruction, m_ai);
                    });
                }
                shown.append({suggestion, chip});
                items << chip;
            }
        }
        QList<QWidget *> before;
        // Empties the flow without touching the widgets: deleting a layout item leaves its widget
        // alive. Kept chips can then be added again in their new order.
        while (QLayoutItem *item = m_flow->takeAt(0)) {
            if (QWidget *w = item->widget())
                before << w;
            delete item;
        }
        for (QWidget *w : std::as_const(before))
            if (w != m_refresh && !items.contains(w))
                delete w;
        for (QWidget *w : std::as_const(items))
            m_flow->addWidget(w);
        m_flow->addWidget(m_refresh);
        // Replaces the old list, whose pointers may name chips just deleted.
        m_chips = shown;
        m_shownChips = chips;
    }
    // A read-only note disables the chips but not the refresh button; a running transform disables
    // both.
    const bool chipsEnabled = !state.readOnly && !state.working;
    const bool refreshEnabled = !state.working && chips.state != ChipState::Loading;
    // Disabled, the control with the keyboard would pass it on along the chain to whatever comes
    // next, maybe nothing shown: it waits on its keeper instead.
    QWidget *focused = QApplication::focusWidget();
    // Worked out before anything is disabled, because Qt moves the focus away as soon as its
    // widget is disabled.
    const bool loses = focused && ((focused == m_refresh && !refreshEnabled) ||
                                   (!chipsEnabled && std::any_of(m_chips.cbegin(), m_chips.cend(),
                                                                 [focused](const auto &chip) { return chip.second == focused; })));
    if (loses) {
        // In the compact bar's popover nothing else of the bar is near: the details keep it.
        QWidget *keeper = keyboardKeeper ? keyboardKeeper() : (m_compact ? this : nullptr);
        if (keeper && keeper != focused) {
            m_keyboardHome = focused;
            m_keyboardKeeper = keeper;
            // A chip pressed from the keyboard lends its ring to the keeper and has it back.
            m_keyboardReason = handOverReason(focused);
            keeper->setFocus(m_keyboardReason);
        }
    }
    for (const auto &[suggestion, chip] : std::as_const(m_chips)) {
        chip->setEnabled(chipsEnabled);
        // Dimming marks a running transform, not a read-only note. Clearing the effect deletes it,
        // and a chip that already has one keeps it.
        if (!state.working) {
            chip->setGraphicsEffect(nullptr);
        } else if (!chip->graphicsEffect()) {
            auto *dim = new QGraphicsOpacityEffect(chip);
            dim->setOpacity(0.5);
            chip->setGraphicsEffect(dim);
        }
    }
    m_refresh->setEnabled(refreshEnabled);
    // A chip pressed from the keyboard is disabled while its transform runs and its keeper has the
    // focus; the render after the end enables the chip and lands here. In the render that parked
    // the keyboard, the home is still disabled and this is skipped. A home deleted meanwhile reads
    // null.
    if (m_keyboardHome && m_keyboardHome->isEnabled()) {
        // Back to its control, unless the user took it elsewhere meanwhile.
        if (m_keyboardKeeper && QApplication::focusWidget() == m_keyboardKeeper)
            m_keyboardHome->setFocus(m_keyboardReason);
        m_keyboardHome.clear();
        m_keyboardKeeper.clear();
    }
}

void ScratchpadTransformDetails::showAnswer(const State &state)
{
    if (!state.answer) {
        // The card goes with the keyboard on its Close or Insert: it goes on where the user types
        // next rather than nowhere.
        if (m_card && holdsFocus(m_card)) {
            // Asked before the focus moves, while the card's control still has it.
            const Qt::FocusReason reason = handOverReason(windowFocus(m_card));
            if (takeKeyboard)
                takeKeyboard(reason);
            // Checked again, since takeKeyboard may be unset or may have found nowhere to go.
            if (holdsFocus(m_card))
                handFocusToNext(m_card);
        }
        delete std::exchange(m_card, nullptr);
        m_answerText.clear();
        return;
    }
    // Copy reads this member at the click, so a card updated in place copies the new answer.
    m_answerText = state.answer->text;
    if (m_card) {
        m_card->setText(m_answerText);
        m_card->setCanInsert(!state.readOnly);
        return;
    }
    // At 19.5 a line, 56 shows nearly three lines and 160 about eight. The card gets its parent
    // from the holder's layout below.
    m_card = new ScratchpadAnswerCard(*state.answer, !state.readOnly, m_compact ? 56 : 160);
    m_card->onCopy = [this] {
        if (onCopy)
            onCopy(m_answerText);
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
    // In the full bar the chips' section already leaves 8 below itself, so no top margin is added.
    // The compact details drop the chips when there is an answer and pad the card by 8 all round.
    pad->setContentsMargins(m_compact ? 8 : 12, m_compact ? 8 : 0, m_compact ? 8 : 12, 8);
    pad->addWidget(m_card);
    m_layout->addWidget(holder);
    // The holder goes with the card.
    connect(m_card, &QObject::destroyed, holder, &QObject::deleteLater);
}

} // namespace qh

#include "moc_ScratchpadTransformDetails.cpp"
