#pragma once

#include "core/Cancellation.h"
#include "scratchpad/notes/ScratchpadAI.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace qh {

class ScratchpadSessionPort;

// The AI transforms of one open note: the suggestion chips (cached per note text), the typed
// instruction, the running transform and an answer waiting to be inserted. A rewrite goes back
// through the session, where it becomes an undoable, versioned edit. Holds its session weakly.
// Main thread.
class ScratchpadTransformsModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadTransformsModel)
public:
    struct Chips {
        enum class State { Hidden, Loading, Loaded, Failed };
        State state = State::Hidden;
        QList<ScratchpadSuggestion> suggestions;
        bool operator==(const Chips &) const = default;
        static Chips hidden() { return {}; }
        static Chips loading() { return {State::Loading, {}}; }
        static Chips failed() { return {State::Failed, {}}; }
        static Chips loaded(QList<ScratchpadSuggestion> s) { return {State::Loaded, std::move(s)}; }
    };
    struct Answer {
        QString text;
        QString prompt;
        bool operator==(const Answer &) const = default;
    };

    static constexpr qsizetype longestContent = 40'000;
    static constexpr qsizetype longestInstruction = 2'000;

    explicit ScratchpadTransformsModel(QObject *parent = nullptr);
    ~ScratchpadTransformsModel() override;

    void setSession(ScratchpadSessionPort *session);
    ScratchpadSessionPort *session() const { return m_session; }
    // Shows a notice in the window (text, isError); does nothing until set.
    std::function<void(const QString &, bool)> onNotice;

    Chips chips() const { return m_chips; }
    QString input() const { return m_input; }
    void setInput(const QString &input);
    bool isWorking() const { return m_isWorking; }
    std::optional<Answer> answer() const { return m_answer; }

    void refreshSuggestions(ScratchpadAIService *service, bool force);
    void hideSuggestions();
    void applySuggestion(const QString &label, const QString &instruction, ScratchpadAIService *service);
    bool canSubmit() const;
    void submitInstruction(ScratchpadAIService *service);
    void runTransform(ScratchpadTransformBody::Source source, const QString &instruction, const QString &label,
                      ScratchpadAIService *service);
    void stopTransform();
    // Cancels the running transform's request, then stops it.
    void cancelTransform();
    void insertAnswer();
    // The answer card's Close.
    void closeAnswer() { setAnswer(std::nullopt); }
    void reset();

    static QList<ScratchpadSuggestion> starters();
    static QString message(const QString &failureCode);
    // The note text suggestions are asked for: the editor's blocks, normalised, in the AI dialect.
    static QString noteText(const ScratchpadBlocks &editorBlocks);

Q_SIGNALS:
    void chipsChanged();
    void inputChanged();
    void isWorkingChanged();
    void answerChanged();

private:
    void setChips(const Chips &chips);
    void setWorking(bool working);
    void setAnswer(const std::optional<Answer> &answer);
    void notice(const QString &text, bool isError);
    QCoro::Task<void> requestSuggestions(ScratchpadAIService *service, QString note, QString fingerprint, QStringList previous,
                                         CancellationToken cancel);
    QCoro::Task<void> transform(ScratchpadAIService *service, ScratchpadTransformTarget target, ScratchpadTransformBody::Source source,
                                QString instruction, QString label, QUuid noteID, CancellationToken cancel);

    QPointer<ScratchpadSessionPort> m_session;
    Chips m_chips;
    QString m_input;
    bool m_isWorking = false;
    std::optional<Answer> m_answer;
    QHash<QString, QList<ScratchpadSuggestion>> m_cache;
    std::optional<QString> m_shownFor;
    bool m_alternateStarters = false;
    std::unique_ptr<CancellationSource> m_suggestTask;
    std::unique_ptr<CancellationSource> m_transformTask;
};

} // namespace qh
