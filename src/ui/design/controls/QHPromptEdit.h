#pragma once

#include <QLineEdit>
#include <QString>

class QInputMethodEvent;
class QPaintEvent;

namespace qh {

// A single-line field that draws its prompt itself, where and as the toolkit draws a
// placeholder (the palette's placeholder colour, elided, hidden while text or a composition is
// in it). The toolkit's own placeholder is also the field's description on the accessibility
// bus, so a field named by its prompt would be heard saying it twice.
class QHPromptEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit QHPromptEdit(QWidget *parent = nullptr);

    QString prompt() const { return m_prompt; }
    void setPrompt(const QString &prompt);
    // The prompt shows now: there is one, the field is empty and nothing is being composed.
    bool showsPrompt() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    QString m_prompt;
    bool m_composing = false;
};

} // namespace qh
