#pragma once

#include <QPointer>
#include <QWidget>

namespace qh {

class MeetingMentionInteraction;

// The invisible button over one mention: it takes the click, can be reached and pressed from the
// keyboard, draws a focus ring shaped to the mention, and is what assistive technology reads
// (the mention's text, with "Assign contact" or "Change contact" as its description; pressable
// only while enabled). Every
// press pins the mention's picker. It holds its interaction weakly and is the interaction's
// focus anchor.
class MeetingMentionButton : public QWidget {
    Q_OBJECT
public:
    explicit MeetingMentionButton(QWidget *parent = nullptr);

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

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QPointer<MeetingMentionInteraction> m_interaction;
    bool m_showsFocusRing = false;
    bool m_continuation = false;
};

} // namespace qh
