#pragma once

#include <QString>
#include <QTextCursor>
#include <QUrl>

#include <functional>
#include <optional>

class QTextDocument;

namespace qh {

// The state and rules of the link editor popover: the link (or selection) taken when it opened,
// the visible text and the address as typed, the address made whole ("https://" or "mailto:" in
// front) and validated by the text view's own link rule. The range is held as a text cursor, so
// it follows edits that land elsewhere in the note meanwhile (a dictation, say); when the text in
// the range itself has changed, Apply and Remove change nothing. Main thread.
class ScratchpadLinkForm {
public:
    enum class Field { Text, Url };
    // The text view's link rule: the URL for a typed address, or none.
    using Validator = std::function<std::optional<QUrl>(const QString &)>;
    // The text view's link operation on [start, end): the text with the link (none: no link).
    using Inserter = std::function<void(const QString &text, const std::optional<QUrl> &url, int start, int end)>;

    struct Prefill {
        int start = 0;
        int end = 0;
        QString text;
        std::optional<QUrl> url;
    };

    ScratchpadLinkForm(QTextDocument *document, const Prefill &prefill, Validator validator);

    QString text;
    QString urlText;
    bool hadLink() const { return m_hadLink; }
    Field initialFocus() const { return m_focus; }

    static QString normalized(const QString &urlText);
    QString normalizedURLText() const { return normalized(urlText); }
    bool isValid() const;
    // The range as it stands now; none once its text has changed.
    std::optional<std::pair<int, int>> currentRange() const;

    // Each returns whether the note was asked to change.
    bool apply(const Inserter &insertLink) const;
    bool removeLink(const Inserter &insertLink) const;

private:
    QTextCursor m_range;
    QString m_rangeText;
    Validator m_validator;
    bool m_hadLink = false;
    Field m_focus = Field::Text;
};

} // namespace qh
