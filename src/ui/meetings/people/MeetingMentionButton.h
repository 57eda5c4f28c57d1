#pragma once

#include <QPointer>
#include <QWidget>

namespace qh {

class MeetingMentionInteraction;

// The invisible button over one mention: it takes the click, can be reached and pressed from the
// keyboard, wears a focus ring shaped to the mention, and is what assistive technology reads
// (the mention's text, with "Assign contact" or "Change contact" as its description; pressable
// only while enabled). Every
// press pins the mention's picker. It holds its interaction weakly and is the interaction's
// focus anchor.
class MeetingMentionButton : public QWidget {
    Q_OBJECT
public:
    explicit MeetingMentionButton(QWidget *parent = nullptr);
    ~MeetingMentionButton() override;

    static constexpr double focusRingRadius = 3;

    void setLabel(const QString &label);
    void setHint(const QString &hint);
    QString label() const { return accessibleName(); }
    QString hint() const { return accessibleDescription(); }
    void setInteraction(MeetingMentionInteraction *interaction);
    MeetingMentionInteraction *interaction() const { return m_interaction; }

    // The click and key action.
    void openPicker();
    // The accessibility press: false when disabled or the interaction has gone.
    bool accessibilityPress();
    // Whether a press can open the picker now; a screen reader is offered no press otherwise.
    bool canPress() const { return isEnabled() && m_interaction; }
    // A further piece of a mention wrapped over lines: it takes clicks, but assistive technology
    // and the keyboard know only the first piece, which stands for the whole mention.
    void setContinuation(bool continuation);
    bool isContinuation() const { return m_continuation; }

    QSize sizeHint() const override { return QSize(10, 10); }

    // Whether the keyboard's focus ring is round the mention now. The ring is a frame just
    // outside the button, above the text: a widget draws only inside itself and the button
    // covers the mention's letters exactly, so a ring of its own would lie over them, and the
    // text's bounds would cut one round a mention at the text's edge.
    bool showsFocusRing() const { return hasFocus() && m_keyboard && !m_continuation; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setKeyboard(bool keyboard);
    void syncFocusRing();

    QPointer<MeetingMentionInteraction> m_interaction;
    // The keyboard brought the focus here, or pressed the mention; kept while a panel it opened
    // holds the focus, so that the focus handed back wears the ring again.
    bool m_keyboard = false;
    bool m_continuation = false;
    QPointer<QWidget> m_ring;
};

} // namespace qh
