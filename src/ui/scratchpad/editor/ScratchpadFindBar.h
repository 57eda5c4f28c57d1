#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>

class QLabel;
class QLineEdit;

namespace qh {

class QHButton;
class QHIconButton;
class ScratchpadTextView;

// The note's find bar (Ctrl+F), over the top of the editor: a field that finds as the user types
// (letter case ignored), the number of matches, previous and next (also Shift+Return and
// Return) and Done (also Escape). Every match is marked in the match colour; the current one is
// the note's selection, so it stays selected when the bar closes. Matches inside closed toggles
// are not offered. Main thread.
class ScratchpadFindBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 40;

    explicit ScratchpadFindBar(ScratchpadTextView *view, QWidget *parent = nullptr);

    // Shows the bar with the keyboard in its field, its text selected; finds again from the caret.
    void open();
    // Hides the bar, drops the marks and gives the keyboard back to the note.
    void close();
    void step(bool backwards);

    QLineEdit *field() const { return m_field; }
    QString countText() const;
    qsizetype matchCount() const { return m_matches.size(); }
    // The match that is the note's selection, -1 for none.
    int current() const { return m_current; }

Q_SIGNALS:
    void shownChanged(bool shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void collect();
    void search();
    void refresh();
    void select(int index);
    void present(int current);
    void mark();

    QPointer<ScratchpadTextView> m_view;
    QLineEdit *m_field;
    QLabel *m_count;
    QHIconButton *m_previous;
    QHIconButton *m_next;
    QHButton *m_done;
    QList<std::pair<int, int>> m_matches;
    int m_current = -1;
    int m_origin = 0; // where finding starts: the caret when the bar opened
};

} // namespace qh
