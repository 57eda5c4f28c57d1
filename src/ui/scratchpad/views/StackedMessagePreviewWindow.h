#pragma once

#include "dictation/controller/DictationPorts.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QTextEdit;

namespace qh {

class AppDefaults;

// The messages a preview shows, as the user edits them.
class StackedMessagePreviewModel final : public QObject {
    Q_OBJECT
public:
    StackedMessagePreviewModel(QStringList messages, std::optional<QString> appName, QObject *parent = nullptr);
    const QStringList &messages() const { return m_messages; }
    void setMessage(int index, const QString &text);
    const std::optional<QString> &appName() const { return m_appName; }

private:
    QStringList m_messages;
    std::optional<QString> m_appName;
};

// The Message Preview's content: a header with ×, one editable bubble per message, and Send
// (Ctrl+Return) with its hint.
class StackedMessagePreviewView final : public QWidget {
    Q_OBJECT
public:
    StackedMessagePreviewView(StackedMessagePreviewModel *model, std::function<void()> onSend, std::function<void()> onClose,
                              QWidget *parent = nullptr);
    QList<QTextEdit *> bubbles() const { return m_bubbles; }
    QAbstractButton *sendButton() const { return m_send; }
    QAbstractButton *closeButton() const { return m_close; }
    static QString sendTitle(const std::optional<QString> &appName);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitBubble(QTextEdit *bubble);

    QPointer<StackedMessagePreviewModel> m_model;
    std::function<void()> m_onSend;
    std::function<void()> m_onClose;
    QList<QTextEdit *> m_bubbles;
    QAbstractButton *m_send;
    QAbstractButton *m_close;
};

// Shows a long dictation split into messages, at the pointer, to be checked and sent: Send hands
// the edited messages (trimmed, blank ones dropped) back to the dictation controller; ×, Escape
// and the panel's close have it put the messages as split on the clipboard instead, the edits
// dropped. One at a time: a new preview replaces the one shown without reporting it. Main thread.
class StackedMessagePreviewWindow final : public QObject {
    Q_OBJECT
public:
    // What the controller does with the outcome: deliver the messages to the preview's target,
    // or put them on the clipboard.
    using Send = std::function<void(QStringList messages, dictation::StackedMessagePreview preview)>;
    using Cancel = std::function<void(QStringList messages)>;

    StackedMessagePreviewWindow(ScratchpadDesktopEvents &desktop, AppDefaults *defaults, Send send, Cancel cancel, QObject *parent = nullptr);
    ~StackedMessagePreviewWindow() override;

    static constexpr QSize contentSize{420, 380};
    static constexpr QSize minimumSize{320, 240};

    bool show(const dictation::StackedMessagePreview &preview);
    void close();
    void cancel();
    void send(const QStringList &messages);

    ScratchpadPanel *panel() const { return m_panel; }
    StackedMessagePreviewModel *model() const { return m_model; }
    StackedMessagePreviewView *view() const;
    const std::optional<dictation::StackedMessagePreview> &current() const { return m_current; }
    // Where the panel opens, in global coordinates (the pointer).
    std::function<QPoint()> pointer;
    // The desktop's own means, set by the application: `configure` readies a new panel before it
    // is first shown (its window hints: among ordinary windows, on every desktop, kept while
    // another application is active); `present` shows it and asks the window manager for the
    // keyboard on the user's behalf, which a plain activation from an application the user is not
    // typing in does not get past focus-stealing prevention. Without them, Qt's show and activate.
    std::function<void(QWidget *)> configure;
    std::function<void(QWidget *)> present;

    // The messages to send: trimmed, blank ones dropped.
    static QStringList trimmed(const QStringList &messages);

private:
    ScratchpadDesktopEvents &m_desktop;
    AppDefaults *m_defaults;
    Send m_send;
    Cancel m_cancel;
    QPointer<ScratchpadPanel> m_panel;
    QPointer<StackedMessagePreviewModel> m_model;
    std::optional<dictation::StackedMessagePreview> m_current;
};

// The dictation controller's stacked-messages route with the Message Preview as its `show`; the
// planner, the sender and the checks come from their own owners.
class StackedMessagesRoute final : public dictation::StackedMessages {
public:
    struct Parts {
        std::function<bool()> enabled;
        std::function<bool()> canPostEvents;
        std::function<std::optional<QStringList>(const QString &, const dictation::StackedMessageFacts &)> plan;
        std::function<std::optional<QString>(const std::optional<QString> &)> appName;
        std::function<QCoro::Task<SendResult>(QStringList, DictationTarget, std::optional<QUuid>)> send;
    };
    StackedMessagesRoute(StackedMessagePreviewWindow &preview, Parts parts);

    bool enabled() const override { return m_parts.enabled && m_parts.enabled(); }
    bool canPostEvents() const override { return m_parts.canPostEvents && m_parts.canPostEvents(); }
    std::optional<QStringList> plan(const QString &text, const dictation::StackedMessageFacts &facts) const override;
    std::optional<QString> appName(const std::optional<QString> &appId) const override;
    bool show(const dictation::StackedMessagePreview &preview) override { return m_preview.show(preview); }
    QCoro::Task<SendResult> send(QStringList messages, DictationTarget target, std::optional<QUuid> operationId) override;

private:
    StackedMessagePreviewWindow &m_preview;
    Parts m_parts;
};

} // namespace qh
