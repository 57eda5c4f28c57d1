/*
 * Sorts the place a dictation goes into a kind, a set of field traits and an engine, from the
 * application id, the focused field and the page address. Destination::classify() drives it: it
 * reads the traits off the field, takes the engine from the browser table, then tries terminals,
 * code editors, ordinary applications and browsers in that order. For a browser the page address
 * decides, through a list of host and path patterns. The lookup tables are function-local statics,
 * filled on first use and only read afterwards, so references to them stay valid and threads may
 * share them.
 */
#include "insertion/context/Destination.h"

#include "insertion/paste/PasteChord.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <utility>

namespace qh {

namespace {

// Pairs a kind with its text code. Both directions of the conversion scan the same rows, so a code
// written by one is read back by the other.
struct KindCode {
    DestinationKind kind;
    const char *code;
};
// The size is spelled out, so a new kind needs both a row and a larger number. A kind without a
// row is written as "other" and then reads back as Other.
constexpr std::array<KindCode, 7> kKindCodes{{
    {DestinationKind::Terminal, "terminal"},
    {DestinationKind::CodeEditor, "code_editor"},
    {DestinationKind::Email, "email"},
    {DestinationKind::Chat, "chat"},
    {DestinationKind::Document, "document"},
    {DestinationKind::AIPrompt, "ai_prompt"},
    {DestinationKind::Other, "other"},
}};

// The same pairing for engines, scanned by appEngineCode() and appEngineFromCode().
struct EngineCode {
    AppEngine engine;
    const char *code;
};
constexpr std::array<EngineCode, 5> kEngineCodes{{
    {AppEngine::Native, "native"},
    {AppEngine::WebKit, "webkit"},
    {AppEngine::Chromium, "chromium"},
    {AppEngine::Electron, "electron"},
    {AppEngine::Gecko, "gecko"},
}};

// Keys are matched exactly, letter case included, which is why several browsers appear in more
// than one spelling. An id missing here makes classify() treat the application as no browser, so
// its page address is ignored.
const QHash<QString, AppEngine> &browserTable()
{
    static const QHash<QString, AppEngine> table = [] {
        QHash<QString, AppEngine> t;
        for (const char *id : {"org.gnome.Epiphany", "epiphany", "Epiphany"})
            t.insert(QString::fromLatin1(id), AppEngine::WebKit);
        for (const char *id : {"google-chrome", "Google-chrome", "google-chrome-beta", "Google-chrome-beta",
                               "google-chrome-unstable", "Google-chrome-unstable", "com.google.Chrome",
                               "chromium", "Chromium", "chromium-browser", "Chromium-browser",
                               "org.chromium.Chromium", "microsoft-edge", "Microsoft-edge", "com.microsoft.Edge",
                               "brave-browser", "Brave-browser", "com.brave.Browser", "vivaldi-stable",
                               "Vivaldi-stable", "com.vivaldi.Vivaldi", "opera", "Opera", "com.opera.Opera"})
            t.insert(QString::fromLatin1(id), AppEngine::Chromium);
        for (const char *id : {"firefox", "Firefox", "firefox-esr", "firefox_firefox", "org.mozilla.firefox",
                               "zen", "app.zen_browser.zen"})
            t.insert(QString::fromLatin1(id), AppEngine::Gecko);
        return t;
    }();
    return table;
}

// Builds an id set from literals. The literals are read as Latin-1, and an id given twice is
// stored once.
QSet<QString> setOf(std::initializer_list<const char *> ids)
{
    QSet<QString> s;
    for (const char *id : ids)
        s.insert(QString::fromLatin1(id));
    return s;
}

// One web pattern split for matching. The path is empty when the pattern names only a host; the
// length is that of the whole pattern as written, with "*." and path, and ranks patterns that
// match the same page.
struct WebPattern {
    QString host;
    QString path;
    int length;
    DestinationKind kind;
};

// Patterns must be written in lower case, because the page's host and path are lowered before the
// comparison. The order of rows matters only between matching patterns of equal length, where the
// earlier one wins.
const std::vector<WebPattern> &webPatterns()
{
    static const std::vector<WebPattern> patterns = [] {
        const std::vector<std::pair<const char *, DestinationKind>> rows = {
            {"mail.google.com/chat", DestinationKind::Chat},
            {"mail.google.com", DestinationKind::Email},
            {"outlook.office.com", DestinationKind::Email},
            {"outlook.office365.com", DestinationKind::Email},
            {"outlook.live.com", DestinationKind::Email},
            {"mail.proton.me", DestinationKind::Email},
            {"app.fastmail.com", DestinationKind::Email},
            {"mail.yahoo.com", DestinationKind::Email},
            {"app.hey.com", DestinationKind::Email},
            {"www.icloud.com/mail", DestinationKind::Email},
            {"app.slack.com", DestinationKind::Chat},
            {"discord.com/channels", DestinationKind::Chat},
            {"web.whatsapp.com", DestinationKind::Chat},
            {"web.telegram.org", DestinationKind::Chat},
            {"teams.microsoft.com", DestinationKind::Chat},
            {"teams.live.com", DestinationKind::Chat},
            {"chat.google.com", DestinationKind::Chat},
            {"www.messenger.com", DestinationKind::Chat},
            {"app.element.io", DestinationKind::Chat},
            {"www.linkedin.com/messaging", DestinationKind::Chat},
            {"docs.google.com", DestinationKind::Document},
            {"notion.so", DestinationKind::Document},
            {"www.notion.so", DestinationKind::Document},
            {"*.notion.site", DestinationKind::Document},
            {"coda.io", DestinationKind::Document},
            {"quip.com", DestinationKind::Document},
            {"*.atlassian.net/wiki", DestinationKind::Document},
            {"*.sharepoint.com", DestinationKind::Document},
            {"word.cloud.microsoft", DestinationKind::Document},
            {"onedrive.live.com", DestinationKind::Document},
            {"www.icloud.com/pages", DestinationKind::Document},
            {"hackmd.io", DestinationKind::Document},
            {"docs.craft.do", DestinationKind::Document},
            {"github.com", DestinationKind::CodeEditor},
            {"gist.github.com", DestinationKind::CodeEditor},
            {"gitlab.com", DestinationKind::CodeEditor},
            {"bitbucket.org", DestinationKind::CodeEditor},
            {"vscode.dev", DestinationKind::CodeEditor},
            {"github.dev", DestinationKind::CodeEditor},
            {"codesandbox.io", DestinationKind::CodeEditor},
            {"stackblitz.com", DestinationKind::CodeEditor},
            {"replit.com", DestinationKind::CodeEditor},
            {"chatgpt.com", DestinationKind::AIPrompt},
            {"chat.openai.com", DestinationKind::AIPrompt},
            {"claude.ai", DestinationKind::AIPrompt},
            {"perplexity.ai", DestinationKind::AIPrompt},
            {"www.perplexity.ai", DestinationKind::AIPrompt},
            {"gemini.google.com", DestinationKind::AIPrompt},
            {"aistudio.google.com", DestinationKind::AIPrompt},
            {"copilot.microsoft.com", DestinationKind::AIPrompt},
            {"chat.mistral.ai", DestinationKind::AIPrompt},
            {"grok.com", DestinationKind::AIPrompt},
            {"chat.deepseek.com", DestinationKind::AIPrompt},
            {"poe.com", DestinationKind::AIPrompt},
            {"notebooklm.google.com", DestinationKind::AIPrompt},
        };
        std::vector<WebPattern> out;
        out.reserve(rows.size());
        for (const auto &[pattern, kind] : rows) {
            const QString p = QString::fromLatin1(pattern);
            // The first slash divides host from path, and the slash stays with the path.
            // "mail.google.com/chat" becomes host "mail.google.com", path "/chat" and length 20;
            // "mail.google.com" has no slash, so it gets an empty path and length 15.
            const qsizetype slash = p.indexOf(u'/');
            out.push_back({slash < 0 ? p : p.left(slash), slash < 0 ? QString() : p.mid(slash),
                           int(p.size()), kind});
        }
        return out;
    }();
    return patterns;
}

bool hostMatches(const QString &patternHost, const QString &host)
{
    if (patternHost.startsWith(QLatin1String("*.")))
        return host.endsWith(patternHost.mid(1));
    return patternHost == host;
}

} // namespace

QString destinationKindCode(DestinationKind kind)
{
    for (const auto &k : kKindCodes)
        if (k.kind == kind)
            return QString::fromLatin1(k.code);
    // Reached only for a value without a row in the table.
    return QStringLiteral("other");
}

// The comparison is exact, so "Email" gives none where "email" gives Email. Unknown codes are
// reported as none rather than turned into Other, so the caller can tell the two apart.
std::optional<DestinationKind> destinationKindFromCode(const QString &code)
{
    for (const auto &k : kKindCodes)
        if (code == QLatin1String(k.code))
            return k.kind;
    return std::nullopt;
}

QString appEngineCode(AppEngine engine)
{
    for (const auto &e : kEngineCodes)
        if (e.engine == engine)
            return QString::fromLatin1(e.code);
    // An engine without a row falls back to the same value that a new Destination starts with.
    return QStringLiteral("native");
}

// Exact match as for kinds; an unknown code gives none, not Native.
std::optional<AppEngine> appEngineFromCode(const QString &code)
{
    for (const auto &e : kEngineCodes)
        if (code == QLatin1String(e.code))
            return e.engine;
    return std::nullopt;
}

std::optional<AppEngine> browserEngine(const std::optional<QString> &applicationId)
{
    if (!applicationId)
        return std::nullopt;
    // Searches without inserting or detaching, so the shared table is left untouched.
    const auto it = browserTable().constFind(*applicationId);
    if (it == browserTable().constEnd())
        return std::nullopt;
    return it.value();
}

const QHash<QString, AppEngine> &browserEngines()
{
    return browserTable();
}

// The order of the checks fixes the order of the names, whatever order the flags were set in. A
// rawValue of 9 (1 + 8) gives "single_line" and "url", which description() joins to
// "single_line+url".
QStringList FieldTraits::names() const
{
    QStringList list;
    if (has(SingleLine))
        list << QStringLiteral("single_line");
    if (has(MultiLine))
        list << QStringLiteral("multi_line");
    if (has(Search))
        list << QStringLiteral("search");
    if (has(Url))
        list << QStringLiteral("url");
    return list;
}

QString FieldTraits::description() const
{
    const QStringList list = names();
    return list.isEmpty() ? QStringLiteral("none") : list.join(u'+');
}

// The longest matching pattern wins, so a path pattern can override the general one for its host.
// Port, query and fragment play no part, since only host and path are read.
std::optional<DestinationKind> destinationKindForWebPage(const QUrl &url)
{
    // The encoded form turns an international host name into its ASCII form, which is comparable
    // with the Latin-1 patterns.
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    // Addresses such as "about:blank" have no host and can match no pattern.
    if (host.isEmpty())
        return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded).toLower();
    // Points into the static pattern list, which outlives the call.
    const WebPattern *best = nullptr;
    for (const WebPattern &p : webPatterns()) {
        // An empty pattern path passes for any page path, so host-only patterns cover the whole
        // site.
        if (!hostMatches(p.host, host) || !path.startsWith(p.path))
            continue;
        // For "mail.google.com/chat/u/0" both Gmail rows match; length 20 beats 15 and the page is
        // Chat. For "mail.google.com/mail/u/0" only the shorter row matches and the page is Email.
        // The strict comparison keeps the earlier row on a tie.
        if (!best || p.length > best->length)
            best = &p;
    }
    if (!best)
        return std::nullopt;
    return best->kind;
}

namespace {

// A browser's address bar as AT-SPI shows it: a single-line entry (Chromium) or combo box
// (Firefox) in the tool bar of the browser's own window, or the ids the engines give it.
bool isAddressBar(const FocusedField &field, bool browser)
{
    // This identifier is enough by itself, even when the application id is not in the browser
    // table.
    if (field.identifier == QStringLiteral("WEB_BROWSER_ADDRESS_AND_SEARCH_FIELD"))
        return true;
    // The remaining signs count only inside a known browser and only for entries and combo boxes.
    // A password field is ruled out here even if it sits in a tool bar.
    if (!browser || (field.role != AXRole::TextField && field.role != AXRole::ComboBox) || field.subrole == AXRole::SecureTextField)
        return false;
    // Any one of the three signs is enough, since a field may lack the others.
    return field.inToolbar || field.toolkitClass == QStringLiteral("OmniboxViewViews")
        || field.domIdentifier == QStringLiteral("urlbar-input");
}

} // namespace

// Traits and engine are settled before the kind, because the browser branch at the end needs the
// traits to decide whether the page counts. Without a focused field the traits stay empty, and the
// kind then rests on the application and page alone.
Destination Destination::classify(const std::optional<QString> &applicationId, bool isElectron,
                                  const FocusRead &focus, const std::optional<QUrl> &pageURL)
{
    Destination d;
    const FocusedField *field = focus.field();
    const auto browser = browserEngine(applicationId);
    if (field) {
        // The address bar must be tested first: it has the role of an ordinary entry or combo box,
        // and as a plain single-line field it would later take the kind of the page shown below
        // it. The search subrole comes before the roles for the same reason, or the Search flag
        // would be lost. A field of another role gets no traits.
        if (isAddressBar(*field, browser.has_value()))
            d.traits.rawValue = FieldTraits::SingleLine | FieldTraits::Url;
        else if (field->subrole == AXRole::SearchField)
            d.traits.rawValue = FieldTraits::SingleLine | FieldTraits::Search;
        else if (field->role == AXRole::TextField || field->role == AXRole::ComboBox)
            d.traits.rawValue = FieldTraits::SingleLine;
        else if (field->role == AXRole::TextArea)
            d.traits.rawValue = FieldTraits::MultiLine;
    }
    // The browser table outranks the isElectron flag, which matters only for an application that
    // is not a listed browser.
    d.engine = browser ? *browser : (isElectron ? AppEngine::Electron : AppEngine::Native);

    // Without an id the kind is Other, but the traits and engine found above are kept.
    if (!applicationId) {
        d.kind = DestinationKind::Other;
    } else if (ApplicationTables::isTerminal(*applicationId)) {
        d.kind = DestinationKind::Terminal;
    } else if (ApplicationTables::isCodeEditor(*applicationId)) {
        // A code editor's built-in terminal shares the editor's application id, so only the field
        // can reveal it: a text area whose description contains "terminal" in any letter case.
        // With no field or no description the kind stays CodeEditor.
        const bool terminalPane = field && field->role == AXRole::TextArea && field->fieldDescription
            && field->fieldDescription->contains(QStringLiteral("terminal"), Qt::CaseInsensitive);
        d.kind = terminalPane ? DestinationKind::Terminal : DestinationKind::CodeEditor;
    } else if (!browser) {
        d.kind = ApplicationTables::appKind(*applicationId).value_or(DestinationKind::Other);
    } else {
        d.kind = DestinationKind::Other;
        // Text typed in an address bar or search field is not page content, so the page's kind is
        // not applied to it. With github.com open, a text area on the page gives CodeEditor while
        // the address bar gives Other.
        if (!d.traits.has(FieldTraits::Url) && !d.traits.has(FieldTraits::Search) && pageURL)
            d.kind = destinationKindForWebPage(*pageURL).value_or(DestinationKind::Other);
    }
    return d;
}

namespace ApplicationTables {

// Exact ids only. Use isTerminal() to decide whether an application is a terminal, as it also
// consults the paste chords' list.
const QSet<QString> &terminals()
{
    static const QSet<QString> s = setOf({
        "org.gnome.Terminal", "gnome-terminal-server", "Gnome-terminal", "org.gnome.Console", "kgx",
        "org.gnome.Ptyxis", "org.kde.konsole", "konsole", "com.mitchellh.ghostty", "dev.warp.Warp", "kitty",
        "Alacritty", "org.wezfurlong.wezterm", "tabby", "Hyper", "xterm", "XTerm", "xfce4-terminal",
        "Xfce4-terminal", "com.gexperts.Tilix", "Tilix", "terminator", "Terminator", "foot",
        "org.codeberg.dnkl.foot", "URxvt", "st-256color", "UXTerm", "uxterm", "urxvt", "rxvt", "Rxvt",
        "rxvt-unicode", "mate-terminal", "Mate-terminal", "lxterminal", "Lxterminal", "qterminal", "yakuake",
        "org.kde.yakuake", "terminology",
    });
    return s;
}

bool isTerminal(const QString &applicationId)
{
    return terminals().contains(applicationId) || PasteChords::isKnownTerminal(applicationId);
}

const QSet<QString> &codeEditors()
{
    static const QSet<QString> s = setOf({
        "code", "Code", "code-oss", "Code - OSS", "code-insiders", "Code - Insiders", "com.visualstudio.code",
        "codium", "VSCodium", "com.vscodium.codium", "cursor", "Cursor", "windsurf", "Windsurf", "dev.zed.Zed",
        "dev.zed.Zed-Preview", "zed", "sublime_text", "Sublime_text", "com.sublimetext.three", "org.gnome.Builder",
        "org.kde.kate", "kate",
    });
    return s;
}

// The prefixes cover a whole product family without a row for each: "jetbrains-idea" passes
// although codeEditors() does not hold it. Code that needs every editor must therefore call this
// and not search the set.
bool isCodeEditor(const QString &applicationId)
{
    return codeEditors().contains(applicationId) || applicationId.startsWith(QLatin1String("com.jetbrains."))
        || applicationId.startsWith(QLatin1String("jetbrains-"));
}

// Each id here is also in codeEditors(), but the lists are separate, so an id that belongs in both
// has to be added twice.
const QSet<QString> &editorFamily()
{
    static const QSet<QString> s = setOf({
        "code", "Code", "code-oss", "Code - OSS", "code-insiders", "Code - Insiders", "com.visualstudio.code",
        "codium", "VSCodium", "com.vscodium.codium", "cursor", "Cursor", "windsurf", "Windsurf",
    });
    return s;
}

// classify() does not read this set; it takes the Electron answer from its caller. The ids here
// also have a kind in appKind().
const QSet<QString> &electronApps()
{
    static const QSet<QString> s = setOf({
        "Slack", "slack", "com.slack.Slack", "discord", "com.discordapp.Discord", "obsidian",
        "md.obsidian.Obsidian", "Signal", "signal", "signal-desktop", "org.signal.Signal",
    });
    return s;
}

const QSet<QString> &remoteDesktops()
{
    static const QSet<QString> s = setOf({
        "org.remmina.Remmina", "Remmina", "org.gnome.Connections", "org.kde.krdc", "krdc", "vncviewer",
        "Vncviewer", "realvnc-vncviewer", "com.teamviewer.TeamViewer", "TeamViewer", "vmware", "Vmware",
        "virt-manager", "Virt-manager", "Wfica", "xfreerdp", "wlfreerdp",
    });
    return s;
}

const QSet<QString> &passwordManagers()
{
    static const QSet<QString> s = setOf({
        "1password", "1Password", "com.1password.1Password", "bitwarden", "Bitwarden", "com.bitwarden.desktop",
        "org.keepassxc.KeePassXC", "KeePassXC", "keepassxc", "keepass2", "KeePass2", "proton-pass", "Proton Pass",
        "me.proton.Pass", "org.gnome.seahorse.Application", "Seahorse", "org.gnome.World.Secrets",
        "org.kde.kwalletmanager5", "kwalletmanager5", "org.kde.kwalletmanager", "kwalletmanager", "enpass", "Enpass",
    });
    return s;
}

bool isPasswordManager(const std::optional<QString> &applicationId, const std::optional<QString> &program)
{
    // A case-folded copy of the list, made once, so that each call folds only the names it was
    // given.
    static const QSet<QString> folded = [] {
        QSet<QString> s;
        for (const QString &id : passwordManagers())
            s.insert(id.toCaseFolded());
        return s;
    }();
    // Either name is enough. Absent and empty names are skipped, and the loop runs over pointers
    // to avoid copying the optionals. A program called "KWALLETMANAGER5" folds to
    // "kwalletmanager5" and is found.
    for (const auto *name : {&applicationId, &program})
        if (*name && !(*name)->isEmpty() && folded.contains((*name)->toCaseFolded()))
            return true;
    return false;
}

const QSet<QString> &secureInputTolerant()
{
    // A union of two exact-id tables, made on the first call; membership is case-sensitive.
    static const QSet<QString> s = terminals() + remoteDesktops();
    return s;
}

// Yields only Email, Chat or Document. classify() asks it after terminals, code editors and
// browsers are ruled out, so an id also found in one of those tables never gets its kind from
// here.
std::optional<DestinationKind> appKind(const QString &applicationId)
{
    static const QHash<QString, DestinationKind> table = [] {
        QHash<QString, DestinationKind> t;
        for (const char *id : {"org.gnome.Evolution", "evolution", "Evolution", "thunderbird", "Thunderbird",
                               "org.mozilla.Thunderbird", "net.thunderbird.Thunderbird", "org.gnome.Geary",
                               "geary", "org.kde.kmail2", "kmail", "Mailspring", "mailspring", "proton-mail",
                               "Proton Mail"})
            t.insert(QString::fromLatin1(id), DestinationKind::Email);
        for (const char *id : {"Slack", "slack", "com.slack.Slack", "discord", "com.discordapp.Discord",
                               "teams-for-linux", "org.telegram.desktop", "TelegramDesktop", "telegram-desktop",
                               "Signal", "signal", "signal-desktop", "org.signal.Signal", "zoom", "Zoom",
                               "us.zoom.Zoom", "Element", "element-desktop", "im.riot.Riot"})
            t.insert(QString::fromLatin1(id), DestinationKind::Chat);
        for (const char *id : {"obsidian", "md.obsidian.Obsidian", "org.gnome.TextEditor", "gnome-text-editor",
                               "org.gnome.gedit", "gedit", "libreoffice-writer", "org.libreoffice.LibreOffice",
                               "abiword", "com.github.marktext.marktext", "org.kde.ghostwriter"})
            t.insert(QString::fromLatin1(id), DestinationKind::Document);
        return t;
    }();
    const auto it = table.constFind(applicationId);
    if (it == table.constEnd())
        return std::nullopt;
    return it.value();
}

} // namespace ApplicationTables

} // namespace qh
