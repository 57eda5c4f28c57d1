#pragma once

#include "insertion/accessibility/AXTypes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace qh {

enum class DestinationKind { Terminal, CodeEditor, Email, Chat, Document, AIPrompt, Other };
QString destinationKindCode(DestinationKind kind);
std::optional<DestinationKind> destinationKindFromCode(const QString &code);
// The kind of the best matching web pattern of a page, or none.
std::optional<DestinationKind> destinationKindForWebPage(const QUrl &url);

enum class AppEngine { Native, WebKit, Chromium, Electron, Gecko };
QString appEngineCode(AppEngine engine);
std::optional<AppEngine> appEngineFromCode(const QString &code);
// The engine of a browser, or none when the application is not a browser.
std::optional<AppEngine> browserEngine(const std::optional<QString> &applicationId);
// Every browser application id with its engine (the table browserEngine() reads).
const QHash<QString, AppEngine> &browserEngines();

struct FieldTraits {
    enum Flag : int { SingleLine = 1, MultiLine = 2, Search = 4, Url = 8 };
    int rawValue = 0;
    bool has(Flag f) const { return (rawValue & f) != 0; }
    bool operator==(const FieldTraits &) const = default;
    // "single_line", "multi_line", "search", "url": the set ones, in this order.
    QStringList names() const;
    QString description() const; // the names joined by "+", or "none"
};

struct Destination {
    DestinationKind kind = DestinationKind::Other;
    FieldTraits traits;
    AppEngine engine = AppEngine::Native;
    bool operator==(const Destination &) const = default;

    static Destination classify(const std::optional<QString> &applicationId, bool isElectron, const FocusRead &focus,
                                const std::optional<QUrl> &pageURL);
};

// Application tables over Linux application ids (desktop-file id, else WM_CLASS). Ids compare
// exactly; where an application's desktop id and WM_CLASS differ, both are listed.
namespace ApplicationTables {
const QSet<QString> &terminals();
// A terminal of this table or of the paste chords' (which compares without case): the two lists
// name terminals as different desktops report them.
bool isTerminal(const QString &applicationId);
const QSet<QString> &codeEditors();
bool isCodeEditor(const QString &applicationId); // includes the JetBrains prefixes
const QSet<QString> &editorFamily();
const QSet<QString> &electronApps();
const QSet<QString> &remoteDesktops();
// The one list of password managers: the writing-context gate and instant dictation's privacy
// verdict both refuse them.
const QSet<QString> &passwordManagers();
// Whether the application is one of them under any name it goes by: its id (a desktop id, a
// window class, an accessibility name or a Wayland app id) or its program, in any letter case
// (GNOME's accessibility bus names Seahorse "seahorse", its window class is "Seahorse").
bool isPasswordManager(const std::optional<QString> &applicationId, const std::optional<QString> &program);
// Terminals and remote-desktop clients, which keep working while a password prompt holds the
// keyboard.
const QSet<QString> &secureInputTolerant();
std::optional<DestinationKind> appKind(const QString &applicationId);
} // namespace ApplicationTables

} // namespace qh
