#pragma once

#include "scratchpad/notes/ScratchpadPorts.h"
#include "scratchpad/notes/ScratchpadTransformsModel.h"
#include "ui/design/tokens/QHIcon.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qh {

class QHButton;
class ScratchpadAIService;
class ScratchpadChipFlowLayout;

// The AI's last answer: its text (selectable; scrolls beyond `maxTextHeight`), Close, Copy and,
// for an editable note, Insert.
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

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitText();

    QLabel *m_text;
    QScrollArea *m_scroll;
    QAbstractButton *m_insert = nullptr;
    qreal m_maxTextHeight;
};

// The upper half of the transforms bar: the note's suggestion chips (skeletons while they load)
// with a refresh button, and the answer card. Rebuilt from the transforms model whenever it
// changes. In the compact bar's popover an answer hides the chips.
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

    // Shows a state (the model's, or a fixed one for pictures and tests).
    void render(const State &state);

    // What shows, for tests.
    QList<QAbstractButton *> chips() const;
    QAbstractButton *refreshButton() const { return m_refresh; }
    ScratchpadAnswerCard *answerCard() const { return m_card; }
    int skeletonCount() const;

private:
    void rebuild();

    QPointer<ScratchpadSessionPort> m_session;
    QPointer<ScratchpadTransformsModel> m_transforms;
    ScratchpadAIService *m_ai;
    bool m_compact;
    QVBoxLayout *m_layout;
    QWidget *m_chipsSection = nullptr;
    ScratchpadChipFlowLayout *m_flow = nullptr;
    QAbstractButton *m_refresh = nullptr;
    ScratchpadAnswerCard *m_card = nullptr;
};

} // namespace qh
