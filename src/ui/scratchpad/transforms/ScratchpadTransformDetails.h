#pragma once

#include "scratchpad/notes/ScratchpadPorts.h"
#include "scratchpad/notes/ScratchpadTransformsModel.h"
#include "ui/design/tokens/QHIcon.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qh {

class QHButton;
class ScratchpadAIService;
class ScratchpadChipFlowLayout;

// The AI's last answer: its text (selectable; scrolls beyond `maxTextHeight`), Close, Copy and,
// for an editable note, Insert. Updated in place, so its buttons and a selection in its text stay.
class ScratchpadAnswerCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadAnswerCard)
public:
    ScratchpadAnswerCard(const ScratchpadTransformsModel::Answer &answer, bool canInsert, qreal maxTextHeight, QWidget *parent = nullptr);

    std::function<void()> onCopy;
    std::function<void()> onInsert;
    std::function<void()> onClose;

    QLabel *textLabel() const { return m_text; }
    QAbstractButton *insertButton() const { return m_insert; }
    // A new text (a selection in the old one goes with it); Insert only for an editable note.
    void setText(const QString &text);
    void setCanInsert(bool canInsert);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitText();

    QLabel *m_text;
    QString m_answerText;
    QScrollArea *m_scroll;
    QHBoxLayout *m_buttons;
    QAbstractButton *m_insert = nullptr;
    qreal m_maxTextHeight;
};

// The upper half of the transforms bar: the note's suggestion chips (skeletons while they load)
// with a refresh button, and the answer card. Follows the transforms model in place: a chip, the
// refresh button and the card stay while they show, so a change (new suggestions, a transform
// starting or ending) keeps the focus, a press and a selection in the answer. In the compact bar's
// popover an answer hides the chips.
class ScratchpadTransformDetails final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadTransformDetails)
public:
    ScratchpadTransformDetails(ScratchpadSessionPort *session, ScratchpadTransformsModel *transforms, ScratchpadAIService *ai,
                               bool compact, QWidget *parent = nullptr);

    // What the details show; read from the model on each of its changes.
    struct State {
        ScratchpadTransformsModel::Chips chips;
        std::optional<ScratchpadTransformsModel::Answer> answer;
        bool working = false;
        bool readOnly = false;
    };

    std::function<void(const QString &)> onCopy;
    std::function<void()> onChoose;
    // Where the keyboard waits while the chip or refresh button it is on is disabled (Stop while a
    // transform runs, the follow-up field while suggestions load); none leaves it to Qt. It comes
    // back once the control is enabled again, if still there. Unset, the compact details keep it
    // themselves.
    std::function<QWidget *()> keyboardKeeper;
    // Takes the keyboard when the answer card it is on goes (Close, Insert): the bar's follow-up
    // field. Unset, it goes on to the next control.
    std::function<void(Qt::FocusReason)> takeKeyboard;

    // Shows a state (the model's, or a fixed one for pictures and tests).
    void render(const State &state);
    // Shows the model's state now, ahead of its queued change.
    void rebuild();

    // What shows, for tests.
    QList<QAbstractButton *> chips() const;
    QAbstractButton *refreshButton() const { return m_refresh; }
    ScratchpadAnswerCard *answerCard() const { return m_card; }
    int skeletonCount() const;

private:
    void showChips(const State &state);
    void showAnswer(const State &state);

    QPointer<ScratchpadSessionPort> m_session;
    QPointer<ScratchpadTransformsModel> m_transforms;
    ScratchpadAIService *m_ai;
    bool m_compact;
    QVBoxLayout *m_layout;
    QWidget *m_chipsSection = nullptr;
    ScratchpadChipFlowLayout *m_flow = nullptr;
    QAbstractButton *m_refresh = nullptr;
    // The chips' suggestions as laid out (none before the first), and the chip of each.
    std::optional<ScratchpadTransformsModel::Chips> m_shownChips;
    QList<std::pair<ScratchpadSuggestion, QAbstractButton *>> m_chips;
    ScratchpadAnswerCard *m_card = nullptr;
    QString m_answerText;
    // Whether the note was read-only when last shown.
    bool m_shownReadOnly = false;
    // The disabled control the keyboard was on, and where it waits meanwhile.
    QPointer<QWidget> m_keyboardHome;
    QPointer<QWidget> m_keyboardKeeper;
    Qt::FocusReason m_keyboardReason = Qt::OtherFocusReason; // told to the keeper and to the home again
};

} // namespace qh
