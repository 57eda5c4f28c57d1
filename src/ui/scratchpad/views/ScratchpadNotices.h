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
    explicit ScratchpadNoticeView(const ScratchpadWindowModel::Notice &notice, QWidget *parent = nullptr);
    const ScratchpadWindowModel::Notice &notice() const { return m_notice; }
    // The whole text on one line; the least is the pill with its mark and no text. Narrower
    // than its whole text, it cuts the text with an ellipsis.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ScratchpadWindowModel::Notice m_notice;
};

} // namespace qh
