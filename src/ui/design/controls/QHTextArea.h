#pragma once

#include "ui/design/tokens/QHColor.h"

#include <QTextEdit>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QLabel;

namespace qh {

class QHAnimator;
class QHHoverTracker;

// A text area's character limit. Characters are user-perceived ones (grapheme clusters): an
// emoji or a letter with its accent counts once.
struct QHCharacterLimit {
    static int count(QStringView text);
    // Where the `count`th character ends (the whole length when the text is shorter).
    static int endOfCharacters(QStringView text, int count);
    // What to remove from `text`, just changed by inserting `insertedLength` code units at
    // `insertedAt`, so that it holds at most `limit` characters: the end of the inserted part
    // first, so text the user already had stays; only a text that was over the limit before the
    // change also loses its own end. Ranges are (position, length), in ascending order and
    // disjoint; remove them from the last to the first.
    static std::vector<std::pair<int, int>> overflow(const QString &text, int insertedAt, int insertedLength, int limit);
};

// The editor inside a text area: plain text on lines exactly 20 high (the plain-text editor lays
// lines out at the font's own height, about 18), and Ctrl+Return submits instead of breaking
// the line.
// Keeps every line of a plain-text editor's document `height` apart, the line height of its text
// style (Qt's editors space lines as the font does). A line broken off takes its block's format;
// a text put in whole (set, pasted over everything) comes without it and gets it here, in the same
// undo step. Call it after setting the text and on each change; nothing is done while every line
// has it.
void keepFixedLineHeight(QTextDocument *document, double height);

class QHTextAreaEditor : public QTextEdit {
    Q_OBJECT
public:
    static constexpr double lineHeight = 20;

    explicit QHTextAreaEditor(QWidget *parent = nullptr);

    QString toPlainText() const { return QTextEdit::toPlainText(); }
    // Replaces the text; its lines keep the line height.
    void setPlainText(const QString &text);

Q_SIGNALS:
    void submitRequested();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// How a text area's box holds its text. The default is the kit's own area; a form with a field
// of its own measures sets what differs.
struct QHTextAreaStyle {
    // From the box's edges to the text and the placeholder.
    double paddingX = 12;
    double paddingY = 10;
    // The box's height; by default the lines and the padding above and below them. A taller box
    // keeps the text at its top.
    std::optional<double> height;
    const QHColorValue *textColor = &QHColor::foreground;
    // The border eases between rest and focus or hover; without, it changes at once.
    bool easesBorder = true;
};

// A multi-line input: a rounded box `lines` lines high with a placeholder, a border that shows
// focus and hover, Ctrl+Return to submit and an optional character limit with a counter under
// the box ("12/200"). The limit holds for every change after the area is first shown.
class QHTextArea : public QWidget {
    Q_OBJECT
public:
    QHTextArea(const QString &label, const QString &placeholder, int lines, std::optional<int> limit,
               QWidget *parent = nullptr);
    QHTextArea(const QString &label, const QString &placeholder, int lines, std::optional<int> limit,
               const QHTextAreaStyle &style, QWidget *parent = nullptr);

    ~QHTextArea() override;

    QString text() const;
    void setText(const QString &text);
    std::optional<int> limit() const { return m_limit; }
    int lines() const { return m_lines; }
    QHTextAreaEditor *editor() const { return m_editor; }
    // The counter ("12/200"); null without a limit.
    QLabel *counter() const { return m_counter; }
    QWidget *box() const { return m_box; }
    const QHTextAreaStyle &style() const { return m_style; }

    bool isFocused() const;
    bool isHovered() const;
    bool isActive() const { return isFocused() || isHovered(); }
    bool showsPlaceholder() const;
    double boxHeight() const;
    double borderWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString &text);
    void submitted();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class QHTextAreaBox;
    void paintBox(QPainter &painter);
    void onContentsChange(int position, int removed, int added);
    void onTextChanged();
    void updateCounter();
    void updateActive();
    void layoutChildren();
    void applyLook();

    // Set at the end of the constructor: an event sent while the children are made finds no editor.
    bool m_constructed = false;

    QString m_placeholder;
    QHTextAreaStyle m_style;
    int m_lines;
    std::optional<int> m_limit;
    QWidget *m_box;
    QHTextAreaEditor *m_editor;
    QLabel *m_counter = nullptr;
    QHHoverTracker *m_hover;
    QHAnimator *m_active;
    bool m_shown = false;
    bool m_enforcing = false;
    int m_changeAt = 0;
    int m_changeAdded = 0;
};

} // namespace qh
