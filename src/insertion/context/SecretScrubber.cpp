/*
 * Replaces secrets in a text with a marker, in three passes: invisible characters go first, then
 * the secret patterns are applied one after another, then digit runs that pass a checksum. The
 * passes depend on that order, since an invisible character left inside a key would split it and
 * no pattern would match. The only shared state is the two sets of compiled expressions, built on
 * first use and constant afterwards.
 */
#include "insertion/context/SecretScrubber.h"

#include <QRegularExpression>

#include <vector>

namespace qh::SecretScrubber {

namespace {

const std::vector<QRegularExpression> &secretPatterns()
{
    static const std::vector<QRegularExpression> patterns = [] {
        // The order matters: a key block has to be matched whole before the general run of 40 or
        // more characters can take its body and leave the BEGIN and END lines behind. The last
        // three go by shape alone, without a known prefix.
        const char *sources[] = {
            // Key blocks, closed by the first END marker or running to the end of the text.
            R"(-----BEGIN [A-Z ]+-----[\s\S]*?(?:-----END [A-Z ]+-----|\z))",
            // Secret, publishable and restricted API keys of AI and payment providers.
            R"(\b(?:sk|pk|rk)-[A-Za-z0-9_\-]{16,})",
            // GitHub personal, OAuth, user-to-server, server-to-server and refresh tokens.
            R"(\bgh[pousr]_[A-Za-z0-9]{20,})",
            // GitHub fine-grained personal access tokens.
            R"(\bgithub_pat_[A-Za-z0-9_]{20,})",
            // Slack bot, app, user, refresh and legacy tokens.
            R"(\bxox[baprs]-[A-Za-z0-9\-]{10,})",
            // AWS access key identifiers.
            R"(\bAKIA[A-Z0-9]{16}\b)",
            // Google Cloud API keys.
            R"(\bAIza[A-Za-z0-9_\-]{35}\b)",
            // JSON Web Tokens: base64url of '{"' opens every header.
            R"(\beyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,})",
            R"(\b[0-9a-fA-F]{32,}\b)",
            R"((?<![A-Za-z0-9/+_\-])[A-Za-z0-9+/_\-]{40,}={0,2})",
            R"(\b[A-Z]{2}\d{2}(?:[ ]?[A-Z0-9]{4}){3,7}(?:[ ]?[A-Z0-9]{1,3})?\b)",
        };
        std::vector<QRegularExpression> out;
        for (const char *s : sources) {
            QRegularExpression re(QString::fromUtf8(s), QRegularExpression::UseUnicodePropertiesOption);
            re.optimize();
            out.push_back(std::move(re));
        }
        return out;
    }();
    return patterns;
}

const QRegularExpression &cardNumberPattern()
{
    static const QRegularExpression re = [] {
        QRegularExpression r(QStringLiteral(R"(\b\d(?:[ \-]?\d){12,18}\b)"),
                             QRegularExpression::UseUnicodePropertiesOption);
        r.optimize();
        return r;
    }();
    return re;
}

bool isInvisible(char32_t c)
{
    // Tab (0x09) and line feed (0x0A) fall in the gap between the first two ranges. Carriage
    // return is dropped, so CR LF becomes a plain LF.
    return (c <= 0x08) || (c >= 0x0B && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F)
        || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069)
        || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE007F);
}

} // namespace

QString stripInvisibleCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text.at(i).unicode();
        qsizetype width = 1;
        // A surrogate pair is joined before the test, as the range from 0xE0000 lies beyond a
        // single unit. An unpaired surrogate is tested alone and kept.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        if (!isInvisible(c))
            out.append(text.constData() + i, width);
        i += width - 1;
    }
    return out;
}

bool passesLuhnCheck(const QList<int> &digits)
{
    int sum = 0;
    bool doubleIt = false;
    // Works from the last digit and doubles every second one. For 5, 9: 9 stays, 5 becomes 10 and
    // then 1, the sum is 10 and the check passes. An empty list sums to 0 and passes too, so the
    // caller checks the length.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = digits.at(i);
        if (doubleIt) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        doubleIt = !doubleIt;
    }
    return sum % 10 == 0;
}

QString redactCardNumbers(const QString &text)
{
    std::vector<std::pair<qsizetype, qsizetype>> matches;
    auto it = cardNumberPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        matches.emplace_back(m.capturedStart(), m.capturedLength());
    }
    QString out = text;
    // Replaces from the last match to the first, because the marker's length differs from the
    // match's: 16 digits become 10 characters, which would shift the later offsets. Digits are
    // read from the unchanged `text`.
    for (auto r = matches.rbegin(); r != matches.rend(); ++r) {
        QList<int> digits;
        for (qsizetype i = r->first; i < r->first + r->second; ++i) {
            // Spaces and hyphens have no digit value (-1) and are left out of the checksum.
            const int v = text.at(i).digitValue();
            if (v >= 0)
                digits.append(v);
        }
        if (digits.size() >= 13 && digits.size() <= 19 && passesLuhnCheck(digits))
            out.replace(r->first, r->second, Marker);
    }
    return out;
}

QString scrub(const QString &text)
{
    QString out = stripInvisibleCharacters(text);
    if (out.isEmpty())
        return out;
    for (const QRegularExpression &re : secretPatterns())
        out.replace(re, Marker);
    return redactCardNumbers(out);
}

} // namespace qh::SecretScrubber
