/*
 * Keeps the popover's two typed fields next to a cursor over the text they belong to, and passes
 * the result to a callback that does the actual edit. apply() needs both a URL from the validator,
 * which sees the normalized address, and an unchanged range from currentRange(). removeLink()
 * needs just the range, so a half-typed address does not block it.
 */
#include "scratchpad/session/ScratchpadLinkForm.h"

#include <QTextDocument>

namespace qh {

ScratchpadLinkForm::ScratchpadLinkForm(QTextDocument *document, const Prefill &prefill, Validator validator)
    : text(prefill.text), m_range(document), m_validator(std::move(validator)), m_hadLink(prefill.url.has_value())
{
    if (prefill.url)
        urlText = prefill.url->toString(QUrl::FullyEncoded);
    m_range.setPosition(prefill.start);
    m_range.setPosition(prefill.end, QTextCursor::KeepAnchor);
    // Snapshot for currentRange(): the cursor moves with the document, so position alone can't
    // show that the words were altered.
    m_rangeText = m_range.selectedText();
    m_focus = text.isEmpty() ? Field::Text : Field::Url;
}

QString ScratchpadLinkForm::normalized(const QString &urlText)
{
    const QString t = urlText.trimmed();
    if (t.contains(QLatin1String("://")))
        return t;
    // Lower-cased for the test alone; the address is returned with its own capitals.
    if (t.toLower().startsWith(QLatin1String("mailto:")))
        return t;
    if (t.contains(QLatin1Char('@')) && !t.contains(QLatin1Char('/')))
        return QLatin1String("mailto:") + t;
    return QLatin1String("https://") + t;
}

bool ScratchpadLinkForm::isValid() const
{
    return m_validator && m_validator(normalizedURLText()).has_value();
}

std::optional<std::pair<int, int>> ScratchpadLinkForm::currentRange() const
{
    // An edit inside the range (or one that swallowed it) makes it another text: not ours to replace.
    if (m_range.isNull() || m_range.selectedText() != m_rangeText)
        return std::nullopt;
    return std::make_pair(m_range.selectionStart(), m_range.selectionEnd());
}

bool ScratchpadLinkForm::apply(const Inserter &insertLink) const
{
    const std::optional<QUrl> url = m_validator ? m_validator(normalizedURLText()) : std::nullopt;
    if (!url)
        return false;
    const std::optional<std::pair<int, int>> range = currentRange();
    if (!range)
        return false;
    insertLink(text, url, range->first, range->second);
    return true;
}

bool ScratchpadLinkForm::removeLink(const Inserter &insertLink) const
{
    const std::optional<std::pair<int, int>> range = currentRange();
    if (!range)
        return false;
    insertLink(text, std::nullopt, range->first, range->second);
    return true;
}

} // namespace qh
