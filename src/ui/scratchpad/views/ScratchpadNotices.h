#pragma once

#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

class QHButton;
class ScratchpadLibrary;

// One line of text in a text style and colour token, cut at the tail; a static text for
// assistive tools.
class ScratchpadTextLine final : public QWidget {
    Q_OBJECT
public:
    ScratchpadTextLine(const QString &text, const QHTextStyle &style, const QHColorValue &color, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const QHColorValue &color);
    void setAlignment(Qt::Alignment alignment);
    // A title that assistive tools announce as a heading.
    void setHeading(bool heading) { m_heading = heading; }
    bool isHeading() const { return m_heading; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    const QHTextStyle &m_style;
    const QHColorValue *m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_heading = false;
};

// The notice a window shows when saving or deleting its note failed, with Retry. Its owner
// decides when it shows and what Retry does.
class ScratchpadNoteFailureNotice final : public QWidget {
    Q_OBJECT
public:
    enum class Operation { Save, Delete };
    ScratchpadNoteFailureNotice(Operation operation, std::function<void()> retry, QWidget *parent = nullptr);

    Operation operation() const { return m_operation; }
    static QString message(Operation operation);
    QHButton *retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Operation m_operation;
    QHButton *m_retry;
};

// Stands in for the notes while the library has not loaded: a spinner while the load runs, "Couldn’t
// load your notes." with Retry after a failed one. Retry waits for a load already running.
class ScratchpadLibraryLoadStatus final : public QWidget {
    Q_OBJECT
public:
    explicit ScratchpadLibraryLoadStatus(ScratchpadLibrary &library, QWidget *parent = nullptr);
    QHButton *retryButton() const { return m_retry; }

private:
    void render();

    ScratchpadLibrary &m_library;
    QWidget *m_spinner;
    QWidget *m_failure;
    QHButton *m_retry;
};

// The window's transient notice in the top bar: a check (or a cross for an error) and the text.
class ScratchpadNoticeView final : public QWidget {
    Q_OBJECT
public:
    // A notice longer than its room goes on over a second line, which the bar's height holds;
    // what two lines cannot hold is cut at its end.
    static constexpr int maxLines = 2;

    explicit ScratchpadNoticeView(const ScratchpadWindowModel::Notice &notice, QWidget *parent = nullptr);
    const ScratchpadWindowModel::Notice &notice() const { return m_notice; }
    // On one line.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The narrowest width at most `room` wide that shows the whole notice: its own on one line,
    // else the least that holds it on two lines; `room` when not even that does.
    int widthFor(int room) const;
    // The lines the notice takes at `width` (1 or 2) and how tall it is then.
    int linesAt(int width) const;
    static int heightFor(int lines);
    // The lines drawn at the notice's width, the last ending in an ellipsis where text was cut.
    QStringList shownLines() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ScratchpadWindowModel::Notice m_notice;
};

} // namespace qh
