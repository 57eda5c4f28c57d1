#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/SystemAppearance.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QFileDialog;
class QPalette;
class QWidget;

namespace qh {

class AppDefaults;

// The user's appearance choice, stored under "Quillhaven.Appearance" as its raw value.
enum class AppAppearance { system, light, dark };

namespace AppAppearances {
inline constexpr const char *settingKey = "Quillhaven.Appearance";
QString rawValue(AppAppearance appearance);
// The choice of a raw value, or none for any other text (the comparison is exact).
std::optional<AppAppearance> fromRawValue(const QString &raw);
// The stored choice: "light" and "dark" are theirs; no value or any other text is `system`.
AppAppearance load(const AppDefaults &defaults);

// Where what is made on demand outside the anchored windows (the menu window, the open and save
// dialogs) reads the user's choice as it is made; `system` until the application says.
void setPanelChoice(std::function<AppAppearance()> choice);
AppAppearance panelChoice();
// Gives an open or save dialog the choice read now, without a fade. A desktop's own dialog (the
// portal's, GTK's) cannot be told a look, so with light or dark chosen the dialog is the
// toolkit's own, in that look; with `system` the desktop's dialog stays.
void prepareDialog(QFileDialog &dialog);
} // namespace AppAppearances

// Gives a palette the window palette's text-selection colours for `look`. A widget with a style
// sheet of its own takes its palette from the application rather than from its window, so a
// text field styled that way would otherwise select in the toolkit's blue with white text.
void setSelectionColors(QPalette &palette, QHAppearance look);

// The look of a window for a choice: the choice's own scheme (or the desktop's for `system`),
// in its high-contrast variant when the desktop asks for high contrast.
QHAppearance resolveAppearance(AppAppearance choice, const SystemAppearanceValues &system);

// Applies an appearance choice to the window it is attached to: the window's widgets resolve
// their colours for that look (appearanceOf), its palette follows the colour tokens, and a
// change of the choice cross-fades: a picture of the window as it was fades out over 0.2 s
// above the redrawn content, letting every click through. No fade under reduce motion. A
// window with `system` follows the desktop's changes at once.
class AppAppearanceAnchor : public QObject {
    Q_OBJECT
public:
    // Attaches to `window` (a top-level widget, the anchor's parent) and applies `system` at once.
    explicit AppAppearanceAnchor(QWidget *window);

    AppAppearance choice() const { return m_choice; }
    // Applies a new choice, fading when allowed.
    void setChoice(AppAppearance choice);
    // Keeps the choice in step with "Quillhaven.Appearance" in `defaults`.
    void followSetting(AppDefaults &defaults);

    QHAppearance appearance() const { return m_appearance; }
    // The fade in progress, if any (tests and screenshots wait for it).
    QWidget *fadeView() const;

    // The look in effect for a widget: that of the nearest anchored window above it, else the
    // desktop's own.
    static QHAppearance appearanceOf(const QWidget *widget);
    // Gives `widget` and its subtree one look whatever the window's (a drawing in light colours).
    static void pinAppearance(QWidget *widget, QHAppearance appearance);

Q_SIGNALS:
    void appearanceChanged(QHAppearance appearance);

private:
    void apply(bool animated);

    QWidget *m_window;
    AppAppearance m_choice = AppAppearance::system;
    // The choice last applied to the window; none until the first application.
    std::optional<AppAppearance> m_applied;
    QHAppearance m_appearance = QHAppearance::light;
    QPointer<QWidget> m_fade;
};

} // namespace qh
