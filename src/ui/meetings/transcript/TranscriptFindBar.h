#pragma once

#include "ui/meetings/transcript/TranscriptFind.h"

#include <QWidget>

class QLineEdit;

namespace qh {

class QHIconButton;

// The transcript's find box: the field, "3/12", previous and next (also Return, Shift+Return,
// Up and Down) and clear (also Escape). It owns no find state: it shows the tab's and reports
// typing and stepping. 340 by 32 on a rounded, bordered field. Main thread.
class TranscriptFindBar final : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptFindBar(QWidget *parent = nullptr);

    QString query() const;
    void setQuery(const QString &query);
    // Shows the counter of the tab's find state.
    void setFind(const TranscriptFind &find);
    QLineEdit *field() const { return m_field; }
    QHIconButton *previousButton() const { return m_previous; }
    QHIconButton *nextButton() const { return m_next; }
    QHIconButton *clearButton() const { return m_clear; }
    // "3/12", empty when no counter shows.
    QString counterText() const { return m_counterText; }
    QString counterAccessibleName() const;
    void focusField();

Q_SIGNALS:
    void queryChanged(const QString &query);
    void stepRequested(bool forward);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateControls();

    QLineEdit *m_field;
    QWidget *m_counter;
    QHIconButton *m_previous;
    QHIconButton *m_next;
    QHIconButton *m_clear;
    std::optional<std::pair<int, int>> m_count;
    QString m_counterText;
    QString m_saidWords; // the counter's words last said, or as they stood while the keyboard was in the bar
};

} // namespace qh
