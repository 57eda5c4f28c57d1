/*
 * Follows a pasted passage in its field and reports the replacements the user makes in it once
 * they have stayed the same for the settle time. run first reads until it recognises the paste and
 * keeps that reading as the anchor, then polls and compares later readings with this anchor.
 * Ordinary fields are read in a window around the paste position, terminals by searching the end
 * of their text. Application, secure input and reading permission are checked before the reads of
 * a round, and cancellation is checked again after waits. The report carries substitutions only
 * when the stop is Settled.
 */
#include "vocabulary/learning/CorrectionWatcher.h"

#include "insertion/target/FocusIdentityRule.h"

#include <QStringDecoder>

#include <algorithm>

namespace qh {

namespace {

using CorrectionDiff::Token;

// Half-open range; the caller must ensure 0 <= start <= end <= tokens.size(), as nothing is
// checked here.
std::vector<Token> slice(const std::vector<Token> &tokens, int start, int end)
{
    return std::vector<Token>(tokens.begin() + start, tokens.begin() + end);
}

QString decodeUnits(const QString &text, qsizetype from, qsizetype to)
{
    // Cuts may split a surrogate pair: repair like a UTF-16 decoder does.
    QString part = text.mid(from, to - from);
    // A cut through the middle of an emoji leaves half a pair at the edge. That half becomes
    // U+FFFD and the length in units stays the same; a complete pair is stepped over as a whole.
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part.at(i);
        if (c.isHighSurrogate() && (i + 1 >= part.size() || !part.at(i + 1).isLowSurrogate()))
            part[i] = QChar(QChar::ReplacementCharacter);
        else if (c.isLowSurrogate() && (i == 0 || !part.at(i - 1).isHighSurrogate()))
            part[i] = QChar(QChar::ReplacementCharacter);
        else if (c.isHighSurrogate())
            ++i;
    }
    return part;
}

// The words must be adjacent and in order: "a b c" contains "b c" but not "a c". An empty needle
// is not found.
bool containsRun(const QStringList &haystack, const QStringList &needle)
{
    if (needle.isEmpty() || needle.size() > haystack.size())
        return false;
    for (qsizetype i = 0; i + needle.size() <= haystack.size(); ++i)
        if (haystack.mid(i, needle.size()) == needle)
            return true;
    return false;
}

} // namespace

const CorrectionWatchTiming &CorrectionWatchTiming::standard()
{
    static const CorrectionWatchTiming timing;
    return timing;
}

QString toRawValue(CorrectionWatchStop stop)
{
    switch (stop) {
    case CorrectionWatchStop::Settled: return QStringLiteral("settled");
    case CorrectionWatchStop::Timeout: return QStringLiteral("timeout");
    case CorrectionWatchStop::NewDictation: return QStringLiteral("new_dictation");
    case CorrectionWatchStop::AppChanged: return QStringLiteral("app_changed");
    case CorrectionWatchStop::FocusChanged: return QStringLiteral("focus_changed");
    case CorrectionWatchStop::SecureInput: return QStringLiteral("secure_input");
    case CorrectionWatchStop::ReadingOff: return QStringLiteral("reading_off");
    case CorrectionWatchStop::AppRewrotePaste: return QStringLiteral("app_rewrote_paste");
    case CorrectionWatchStop::NotFound: return QStringLiteral("not_found");
    case CorrectionWatchStop::CollapsedPaste: return QStringLiteral("collapsed_paste");
    case CorrectionWatchStop::AnchorLost: return QStringLiteral("anchor_lost");
    case CorrectionWatchStop::Rewritten: return QStringLiteral("rewritten");
    case CorrectionWatchStop::TextGone: return QStringLiteral("text_gone");
    case CorrectionWatchStop::SlowTarget: return QStringLiteral("slow_target");
    case CorrectionWatchStop::Cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

// Two empty elements must not count as the same element, so equality is passed on only when the
// pasted field has one.
FocusMatch matchFocus(const WatchedField &pasted, const WatchedField &current)
{
    // The paste's own rule, so that the watch never follows a field the paste would not.
    return FocusIdentity::compareFields<FocusMatch>(!pasted.element.isEmpty() && pasted.element == current.element, pasted,
                                                    current);
}

CorrectionWatcher::CorrectionWatcher(WatchedPaste receipt, Environment environment, CorrectionWatchTiming timing)
    : m_receipt(std::move(receipt))
    , m_environment(std::move(environment))
    , m_timing(timing)
{
}

// An empty result means the watch may go on. An unset frontmostApplication or readingAllowed stops
// the watch, while an unset secure-input test counts as off.
std::optional<CorrectionWatchStop> CorrectionWatcher::checkSurroundings() const
{
    const std::optional<WatchedApplication> front = m_environment.frontmostApplication ? m_environment.frontmostApplication()
                                                                                       : std::nullopt;
    if (!front)
        return CorrectionWatchStop::AppChanged;
    // Another process of the same application is accepted, provided both bundle identifiers are
    // present and equal; two missing ones do not match.
    if (front->processIdentifier != m_receipt.application.processIdentifier) {
        const bool sameBundle = front->bundleIdentifier && m_receipt.application.bundleIdentifier
                                && *front->bundleIdentifier == *m_receipt.application.bundleIdentifier;
        if (!sameBundle)
            return CorrectionWatchStop::AppChanged;
    }
    if (m_environment.isSecureEventInputEnabled && m_environment.isSecureEventInputEnabled())
        return CorrectionWatchStop::SecureInput;
    // Permission is asked for the application in front now, which may be a different process from
    // the one pasted into.
    if (!m_environment.readingAllowed || !m_environment.readingAllowed(*front))
        return CorrectionWatchStop::ReadingOff;
    return std::nullopt;
}

// The time runs from the last change of the pending list, not from the first edit, so a user who
// is still typing keeps pushing the end back.
bool CorrectionWatcher::hasSettled(const std::vector<CorrectionDiff::Substitution> &pending,
                                   const std::optional<Duration> &lastChange) const
{
    return !pending.empty() && lastChange && m_environment.clock->now() - *lastChange >= m_timing.settleTime;
}

QCoro::Task<std::optional<WatchedField>> CorrectionWatcher::currentField()
{
    const qint64 pid = m_receipt.application.processIdentifier;
    if (m_receipt.isTerminal)
        co_return co_await m_environment.reader->focusedField(pid, m_timing.terminalReadTimeout);
    co_return co_await m_environment.reader->readFocus(pid, m_timing.readTimeout);
}

// Reads a window around the place of the paste, widened by the amount the field's length differs
// from what was expected. Without an anchor the span marks the pasted tokens inside the window;
// with one it covers the whole window.
QCoro::Task<CorrectionWatcher::ReadResult> CorrectionWatcher::readAroundPaste(const WatchedField &field, const Anchor *anchor)
{
    const FieldTextMetrics &baseline = m_receipt.baseline;
    qint64 pasteLength;
    qint64 expected;
    // The length after landing shows what really arrived: 100 characters with 10 selected that
    // became 120 give a paste of 120 - (100 - 10) = 30.
    if (m_receipt.landed) {
        pasteLength = std::max<qint64>(0, m_receipt.landed->characterCount - (baseline.characterCount - baseline.selectionLength));
        expected = m_receipt.landed->characterCount;
    } else {
        pasteLength = m_receipt.pastedText.size();
        expected = baseline.characterCount + pasteLength;
    }
    // Without metrics the field is taken to have the expected length, which makes the drift 0.
    const qint64 current = field.metrics ? field.metrics->characterCount : expected;
    const qint64 drift = std::abs(current - expected);
    ReadResult stop{ReadResult::Kind::Stop, {}, {}, CorrectionWatchStop::TextGone};
    // Stops when more than about half the paste has gone: with 120 expected and a paste of 30 the
    // limit is 120 - 15 - 1, so 104 is still read and 103 is not.
    if (anchor && current < expected - pasteLength / 2 - 1)
        co_return stop;
    // 64 units of context on both sides, plus the drift, since text may have been added or removed
    // before or after the paste. With the selection at 200, a paste of 30 and a drift of 5 the
    // window runs from 131 to 299, if the field is that long.
    const qint64 start = std::max<qint64>(0, baseline.selectionLocation - 64 - drift);
    const qint64 end = std::min(baseline.selectionLocation + pasteLength + drift + 64, current);
    if (end - start <= 0)
        co_return stop;
    // Checked before the read, so an oversized window costs nothing. Away from the field's ends
    // its size is paste + 2 * drift + 128: a paste of 3000 with a drift of 500 gives 4128 and
    // stops.
    if (end - start > 4000) {
        stop.stop = CorrectionWatchStop::Rewritten;
        co_return stop;
    }
    const std::optional<QString> text = co_await m_environment.reader->string(field, start, end - start, m_timing.readTimeout);
    if (!text)
        co_return ReadResult{};
    std::vector<Token> tokens = CorrectionDiff::tokens(*text);
    if (anchor) {
        const int count = int(tokens.size());
        co_return ReadResult{ReadResult::Kind::Text, std::move(tokens), {0, count}, {}};
    }
    const qsizetype n = text->size();
    // The selection position counts from the start of the field, the text from the start of the
    // window, hence the subtraction.
    const qsizetype cut = std::min<qsizetype>(baseline.selectionLocation - start, n);
    const qsizetype cutEnd = std::min<qsizetype>(cut + pasteLength, n);
    // Turns unit offsets into token indexes by tokenising the parts alone: "Hi " before a pasted
    // "big cat" gives w = 1 and v = 2, so the span is 1 to 3. A cut inside a word can yield an
    // extra token, so both ends are limited to the token count.
    const int w = int(CorrectionDiff::tokens(decodeUnits(*text, 0, cut)).size());
    const int v = int(CorrectionDiff::tokens(decodeUnits(*text, cut, cutEnd)).size());
    const int count = int(tokens.size());
    co_return ReadResult{ReadResult::Kind::Text, std::move(tokens), {std::min(w, count), std::min(w + v, count)}, {}};
}

// Searches the last 3000 characters for the passage by similarity, because a paste has no fixed
// position in a terminal. Before the anchor exists it looks for m_pastedTokens, which run must
// have filled; afterwards it looks for the anchor's tokens.
QCoro::Task<CorrectionWatcher::ReadResult> CorrectionWatcher::readTerminalTail(const WatchedField &field, const Anchor *anchor,
                                                                               const CancellationToken &cancellation)
{
    const std::optional<qint64> length = field.characterCount ? field.characterCount
                                         : field.metrics      ? std::optional<qint64>(field.metrics->characterCount)
                                                              : std::nullopt;
    if (!length || *length <= 0)
        co_return ReadResult{};
    // A length of 5000 is read from 2000 on; a shorter text than 3000 is read from its beginning.
    const qint64 start = *length >= 3000 ? *length - 3000 : 0;
    const std::optional<QString> text = co_await m_environment.reader->string(field, start, *length - start,
                                                                               m_timing.terminalReadTimeout);
    if (!text)
        co_return ReadResult{};
    auto stopWith = [](CorrectionWatchStop s) { return ReadResult{ReadResult::Kind::Stop, {}, {}, s}; };
    if (cancellation.isCancelled())
        co_return stopWith(CorrectionWatchStop::Cancelled);
    // The terminal shows a marker in place of the pasted words, so there is no text to compare.
    // Checked for the first search alone, since with an anchor the words have already been seen.
    if (!anchor && text->contains(QStringLiteral("[Pasted text #")))
        co_return stopWith(CorrectionWatchStop::CollapsedPaste);
    const std::vector<Token> haystack = CorrectionDiff::tokens(CorrectionDiff::cleanedFieldText(*text));
    const std::vector<Token> &needle = anchor ? anchor->tokens : m_pastedTokens;
    Clock &clock = *m_environment.clock;
    const Duration deadline = clock.now() + m_timing.terminalComputeBudget;
    // The first search asks for 0.85, a later one for 0.6, because the user's own edits make the
    // passage less like the anchor. The callback bounds the search by cancellation and by the
    // compute budget.
    const CorrectionDiff::Location found = CorrectionDiff::locate(
        needle, haystack, [&] { return cancellation.isCancelled() || clock.now() >= deadline; }, anchor ? 0.6 : 0.85);
    switch (found.kind) {
    case CorrectionDiff::Location::Kind::GaveUp:
        // Both causes end the search in the same way, so the token is asked again to tell them
        // apart.
        co_return stopWith(cancellation.isCancelled() ? CorrectionWatchStop::Cancelled : CorrectionWatchStop::SlowTarget);
    case CorrectionDiff::Location::Kind::NotFound:
        co_return stopWith(anchor ? CorrectionWatchStop::AnchorLost : CorrectionWatchStop::NotFound);
    case CorrectionDiff::Location::Kind::Found:
        break;
    }
    if (anchor) {
        std::vector<Token> passage = slice(haystack, found.range.start, found.range.end);
        const int count = int(passage.size());
        co_return ReadResult{ReadResult::Kind::Text, std::move(passage), {0, count}, {}};
    }
    // Adds up to six tokens of context on both sides and makes the span relative to the slice. A
    // match at 10 to 15 in 18 tokens gives the slice 4 to 18 and the span 6 to 11. The context
    // becomes part of the anchor and so of later searches.
    const int from = std::max(0, found.range.start - 6);
    const int to = std::min(found.range.end + 6, int(haystack.size()));
    co_return ReadResult{ReadResult::Kind::Text, slice(haystack, from, to),
                         {found.range.start - from, found.range.end - from}, {}};
}

// Works in two phases, finding the anchor and then polling. The counters in the report and the
// terminal read time carry over from the first phase to the second.
QCoro::Task<CorrectionWatcher::Report> CorrectionWatcher::run(CancellationToken cancellation)
{
    Report report;
    Clock &clock = *m_environment.clock;
    const bool terminal = m_receipt.isTerminal;
    // Drops settled substitutions, so an early stop cannot hand over a half-finished edit.
    auto finish = [&](CorrectionWatchStop stop) {
        report.stop = stop;
        report.settled.reset();
        return report;
    };
    if (terminal && m_receipt.pastedText.size() > 1000)
        co_return finish(CorrectionWatchStop::NotFound);
    // The overall window may run on a clock of its own; reads, sleeps and the settle time use the
    // other one. The two must not be mixed in one subtraction.
    Clock &windowClock = m_environment.windowClock ? *m_environment.windowClock : clock;
    const Duration started = windowClock.now();
    m_pastedTokens = CorrectionDiff::tokens(m_receipt.pastedText);
    // With no attempts allowed the loop below would be skipped and the polling phase would use an
    // anchor that was not set.
    if (m_pastedTokens.empty() || m_timing.baselineAttempts <= 0)
        co_return finish(CorrectionWatchStop::NotFound);

    // Nothing is read from a password field or from an application whose text may not be read,
    // not even once: the checks come before the first read.
    if (m_receipt.field.isSecure())
        co_return finish(CorrectionWatchStop::SecureInput);
    if (const auto stop = checkSurroundings())
        co_return finish(*stop);

    const Duration interval = terminal ? m_timing.terminalPollInterval : m_timing.pollInterval;
    const Duration slowThreshold = terminal ? m_timing.terminalSlowRead : m_timing.slowRead;
    Duration terminalReadTime{0};
    std::optional<Anchor> anchor;

    int attempt = 1;
    // The counter lives outside the loop because the report needs its value after the break. The
    // first attempt reads without waiting first.
    for (; attempt <= m_timing.baselineAttempts; ++attempt) {
        if (attempt > 1) {
            // The new attempt has not read anything yet, so a stop during the wait reports just
            // the earlier ones.
            report.baselineAttempts = report.reads = attempt - 1;
            if (!co_await clock.sleep(interval, cancellation) || cancellation.isCancelled())
                co_return finish(CorrectionWatchStop::Cancelled);
            if (const auto stop = checkSurroundings())
                co_return finish(*stop);
        }
        const Duration readStart = clock.now();
        const std::optional<WatchedField> focus = co_await currentField();
        // Cancelled while the read was under way: nothing more is read, and the reader may be
        // gone with the services that cancelled.
        if (cancellation.isCancelled())
            co_return finish(CorrectionWatchStop::Cancelled);
        // If the focus cannot be read, the attempt goes on with the field from the receipt.
        WatchedField field = m_receipt.field;
        if (focus) {
            if (matchFocus(m_receipt.field, *focus) == FocusMatch::Changed)
                co_return finish(CorrectionWatchStop::FocusChanged);
            // The focused field can differ from the receipt's in this respect, so it is tested
            // before its text is read.
            if (focus->isSecure())
                co_return finish(CorrectionWatchStop::SecureInput);
            field = *focus;
        }
        // An attempt counts once it goes on to read the text.
        report.baselineAttempts = report.reads = attempt;
        // (No co_await inside a conditional expression: GCC 12 miscompiles it.)
        ReadResult result;
        if (terminal)
            result = co_await readTerminalTail(field, nullptr, cancellation);
        else
            result = co_await readAroundPaste(field, nullptr);
        // Covers the focus read and the text read together, and for a terminal the search as well.
        const Duration elapsed = clock.now() - readStart;
        // One slow read is tolerated here and the second ends the watch. The count goes on into
        // polling, where the third ends it, so after a slow start polling can afford one more.
        if (slowThreshold < elapsed) {
            if (report.slowReads >= 1) {
                report.slowReads = 2;
                co_return finish(CorrectionWatchStop::SlowTarget);
            }
            report.slowReads = 1;
        }
        if (terminal) {
            terminalReadTime += elapsed;
            if (m_timing.terminalReadBudget < terminalReadTime)
                co_return finish(CorrectionWatchStop::SlowTarget);
        }
        // The reason to report if this attempt turns out to be the last; otherwise the next
        // attempt starts over.
        CorrectionWatchStop failure = CorrectionWatchStop::NotFound;
        if (result.kind == ReadResult::Kind::Nothing) {
            failure = terminal ? CorrectionWatchStop::NotFound : CorrectionWatchStop::AnchorLost;
        } else if (result.kind == ReadResult::Kind::Stop) {
            // These two end the watch at once, without using up the remaining attempts.
            if (result.stop == CorrectionWatchStop::CollapsedPaste || result.stop == CorrectionWatchStop::Rewritten)
                co_return finish(result.stop);
            // The first search that gives up is retried, the second ends the watch.
            if (result.stop == CorrectionWatchStop::SlowTarget) {
                if (report.computeGaveUp >= 1) {
                    report.computeGaveUp = 2;
                    co_return finish(CorrectionWatchStop::SlowTarget);
                }
                report.computeGaveUp = 1;
            }
            failure = result.stop;
        } else {
            const std::vector<Token> passage = slice(result.tokens, result.span.start, result.span.end);
            // Dividing by the longer side makes missing and added tokens count alike. With 20
            // tokens on both sides, 18 matches give 0.9 and pass; 17 give 0.85 and fail.
            const size_t longest = std::max(passage.size(), m_pastedTokens.size());
            const double matched = double(CorrectionDiff::matchedPairs(m_pastedTokens, passage).size());
            if (longest > 0 && matched / double(longest) < 0.9) {
                failure = CorrectionWatchStop::AppRewrotePaste;
            } else {
                // Keeps the context tokens too, as later readings also contain the surroundings of
                // the paste.
                anchor = Anchor{result.tokens, result.span};
                break;
            }
        }
        // Ends the last attempt inside the loop, so the code after the loop can rely on a set
        // anchor.
        if (attempt == m_timing.baselineAttempts)
            co_return finish(failure);
    }

    // Polling.
    report.baselineAttempts = attempt;
    report.reads = attempt;
    // Takes words inside the span alone, leaving out context and punctuation; edits are later
    // checked against this list.
    QStringList anchorWords;
    for (int i = anchor->span.start; i < anchor->span.end; ++i)
        if (anchor->tokens[size_t(i)].kind == Token::Kind::Word)
            anchorWords.append(anchor->tokens[size_t(i)].text);
    std::vector<CorrectionDiff::Substitution> pending;
    std::optional<Duration> lastChange;
    // Starting from the metrics after landing spares a text read while an ordinary field still
    // reports the same ones.
    std::optional<FieldTextMetrics> lastMetrics = m_receipt.landed;
    // Failed polls since the last successful text read; the third ends the watch. An unchanged
    // poll does not reset it.
    int misses = 0;

    if (cancellation.isCancelled())
        co_return finish(CorrectionWatchStop::Cancelled);
    // The attempts to find the anchor count towards the window, because the start was taken before
    // them.
    if (m_timing.window < windowClock.now() - started)
        co_return finish(CorrectionWatchStop::Timeout);
    if (!co_await clock.sleep(interval, cancellation))
        co_return finish(CorrectionWatchStop::Cancelled);

    for (;;) {
        if (cancellation.isCancelled())
            co_return finish(CorrectionWatchStop::Cancelled);
        if (const auto stop = checkSurroundings())
            co_return finish(*stop);
        const Duration readStart = clock.now();
        const std::optional<WatchedField> focus = co_await currentField();
        if (cancellation.isCancelled())
            co_return finish(CorrectionWatchStop::Cancelled);
        // When the focus cannot be read, the last known metrics stay in force for the next
        // comparison.
        std::optional<FieldTextMetrics> currentMetrics = lastMetrics;
        if (!focus) {
            if (terminal) {
                terminalReadTime += clock.now() - readStart;
                if (m_timing.terminalReadBudget < terminalReadTime)
                    co_return finish(CorrectionWatchStop::SlowTarget);
            }
            if (++misses > 2)
                co_return finish(CorrectionWatchStop::SlowTarget);
        } else {
            if (matchFocus(m_receipt.field, *focus) == FocusMatch::Changed)
                co_return finish(CorrectionWatchStop::FocusChanged);
            if (focus->isSecure())
                co_return finish(CorrectionWatchStop::SecureInput);
            currentMetrics = focus->metrics;
            // For an ordinary field equal metrics stand for unchanged text and save the read; a
            // terminal is read on every poll that finds a focus.
            const bool unchanged = !terminal && focus->metrics == lastMetrics;
            if (unchanged) {
                // The settle time can run out while nothing changes, so it has to be tested
                // without a new read as well.
                if (hasSettled(pending, lastChange)) {
                    report.stop = CorrectionWatchStop::Settled;
                    report.settled = Settled{pending};
                    co_return report;
                }
            } else {
                ++report.reads;
                ReadResult result;
                if (terminal)
                    result = co_await readTerminalTail(*focus, &*anchor, cancellation);
                else
                    result = co_await readAroundPaste(*focus, &*anchor);
                const Duration elapsed = clock.now() - readStart;
                // The count rises for slow reads alone, because the second test is not evaluated
                // for a fast one.
                if (elapsed > slowThreshold && ++report.slowReads >= 3)
                    co_return finish(CorrectionWatchStop::SlowTarget);
                if (terminal) {
                    terminalReadTime += elapsed;
                    if (m_timing.terminalReadBudget < terminalReadTime)
                        co_return finish(CorrectionWatchStop::SlowTarget);
                }
                // A passage that cannot be read or found may come back with the next poll, so two
                // such misses are tolerated. Other stops end the watch below.
                if (result.kind == ReadResult::Kind::Nothing
                    || (result.kind == ReadResult::Kind::Stop && result.stop == CorrectionWatchStop::AnchorLost)) {
                    if (++misses > 2)
                        co_return finish(CorrectionWatchStop::AnchorLost);
                } else if (result.kind == ReadResult::Kind::Stop) {
                    // Unlike in the first phase, a single search that gives up ends the watch.
                    if (result.stop == CorrectionWatchStop::SlowTarget)
                        ++report.computeGaveUp;
                    co_return finish(result.stop);
                } else {
                    // Compares with the anchor, not with the previous reading, so steps on the way
                    // disappear: "Jon" typed over as "Jo" and then "John" ends as "Jon" to "John".
                    const auto subs = CorrectionDiff::substitutions(anchor->tokens, result.tokens);
                    if (!subs)
                        co_return finish(CorrectionWatchStop::Rewritten);
                    std::vector<CorrectionDiff::Substitution> kept;
                    // Drops pure insertions, which have no old words, and edits whose old words do
                    // not occur in the paste. With "Then" before a pasted "ask Jon today", a
                    // change of "Jon" is kept and one of "Then" is not.
                    for (const auto &s : *subs)
                        if (!s.oldWords.isEmpty() && containsRun(anchorWords, s.oldWords))
                            kept.push_back(s);
                    // A different list restarts the settle time. If the user restores the
                    // original, the list becomes empty and there is nothing left to settle.
                    if (kept != pending) {
                        pending = std::move(kept);
                        lastChange = pending.empty() ? std::nullopt : std::optional<Duration>(clock.now());
                    } else if (hasSettled(pending, lastChange)) {
                        report.stop = CorrectionWatchStop::Settled;
                        report.settled = Settled{pending};
                        co_return report;
                    }
                    misses = 0;
                }
            }
        }
        lastMetrics = currentMetrics;
        if (cancellation.isCancelled())
            co_return finish(CorrectionWatchStop::Cancelled);
        // Tested after the poll has been evaluated, so an edit that settles in the last poll still
        // wins over the timeout.
        if (m_timing.window < windowClock.now() - started)
            co_return finish(CorrectionWatchStop::Timeout);
        if (!co_await clock.sleep(interval, cancellation))
            co_return finish(CorrectionWatchStop::Cancelled);
    }
}

} // namespace qh
