#pragma once

#include "core/Clock.h"

#include <QLocale>
#include <QTextEdit>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace qh {

class MeetingDocument;

// The meeting's title, edited in place: one to three lines of Garamond that scroll past three.
// Typed and pasted line breaks become spaces; Return and any loss of focus keep the edit, Escape
// drops it (and the focus loss it causes keeps nothing). What keeping and dropping do is the
// page's. Lines stand 44 points apart whatever the font's own spacing, so the three lines the
// field has room for show whole. Main thread.
class MeetingTitleField final : public QTextEdit {
    Q_OBJECT
public:
    explicit MeetingTitleField(QWidget *parent = nullptr);

    // Each newline character is its own split point; the pieces are joined by one space.
    static QString singleLine(const QString &text);

    // The page's title text, shown unless the user is typing.
    void setTitle(const QString &title);
    QString title() const { return toPlainText(); }
    bool isDiscarded() const { return m_discarded; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void titleEdited(const QString &title);
    void commitRequested();
    void cancelRequested();
    void editingChanged(bool editing);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void textDidChange();
    int linesHeight(int lines) const;
    void updateHeight();
    void applyColors();
    void applyLineHeight();

    bool m_discarded = false;
    bool m_settingTitle = false;
};

// A small bordered pill of an icon and a text, read as one element.
class MeetingInfoPill final : public QWidget {
    Q_OBJECT
public:
    MeetingInfoPill(QWidget *leading, const QString &text, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_leading;
    QString m_text;
};

// The pills under the title: the date and time with the duration, the meeting's folders and the
// conferencing application. Absent, taking no room, while the document has no record.
class MeetingPillsRow final : public QWidget {
    Q_OBJECT
public:
    using FolderChipFactory = std::function<QWidget *(const QUuid &meeting, QWidget *parent)>;

    MeetingPillsRow(MeetingDocument &document, FolderChipFactory folderChip, QWidget *parent = nullptr,
                    const Clock &clock = SystemClock::monotonic(), QLocale locale = QLocale(),
                    QTimeZone zone = QTimeZone::systemTimeZone());

    // The date pill's text: day heading, time and, from a minute on, the duration.
    static QString dateText(const QDateTime &start, double durationSeconds, const QDateTime &now, const QLocale &locale,
                            const QTimeZone &zone);
    // The app pill's name: the catalogue's, else the recorded one; empty shows no pill.
    static QString appName(const MeetingDocument &document);
    void rebuild();

private:
    QPointer<MeetingDocument> m_document;
    FolderChipFactory m_folderChip;
    const Clock &m_clock;
    QLocale m_locale;
    QTimeZone m_zone;
    QHBoxLayout *m_layout;
    std::optional<QStringList> m_shown; // what the pills say, as last built
};

} // namespace qh
