#pragma once

#include "insertion/accessibility/AXProviding.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace qh {

// AXProviding over AT-SPI2 (libatspi). Any thread: every call of every client runs on the one
// AtspiThread of the process, the caller waiting, with the caller's time-out applied first (it
// is process-wide in libatspi). AT-SPI counts text offsets in characters (code points), Qt's
// bridge in UTF-16 units; this class is the one place that converts them to UTF-16 units. It
// fetches only windows of text around the selection, whatever the document's length, and counts
// exact units inside them (TextWindows in the source).
// Roles are reported in the insertion code's vocabulary: a password field is "AXTextField" with
// subrole "AXSecureTextField", a multi-line text "AXTextArea", an entry "AXTextField", a web
// document "AXWebArea".
class AtspiAXClient final : public AXProviding {
public:
    // `label` names the client in logs (".ax.capture", ".ax.delivery" …).
    explicit AtspiAXClient(QString label);
    ~AtspiAXClient() override;
    Q_DISABLE_COPY_MOVE(AtspiAXClient)

    FocusRead readFocus(qint32 pid, double timeout) override;
    FocusRead focusedField(qint32 pid, double timeout) override;
    MenuPasteResult pressMenuPaste(qint32 pid, double timeout) override;
    CaretTexts string(const FocusedField &field, TextRange before, std::optional<TextRange> selection,
                      TextRange after, double timeout) override;
    std::optional<QString> string(const FocusedField &field, TextRange range, double timeout) override;
    std::optional<TextMetrics> readMetrics(const AXElement &element, double timeout) override;
    std::optional<QUrl> webPageURL(const AXElement &element, double timeout) override;
    bool enableManualAccessibility(qint32 pid, AppEngine engine, double timeout) override;
    std::optional<MovableWindow> movableWindows(qint32 pid, double timeout) override;

    // Generic reads in the accessibility vocabulary: roles through one table (AtspiRoles),
    // "AXHidden" is "not SHOWING", "AXIdentifier" the accessible id, "AXDOMIdentifier" the "id"
    // attribute, "AXURL" a web document's address, "AXValue" of a page tab its SELECTED state,
    // "AXWindows" and "AXFocusedWindow" the application's top-level children. An element whose
    // object went away reads as InvalidUIElement.
    AXElement applicationElement(qint32 pid) override;
    AXAttributeResult copyAttributeValue(const AXElement &element, const QString &attribute, double timeout) override;
    QList<AXAttributeResult> copyAttributeValues(const AXElement &element, const QStringList &attributes, double timeout) override;

    // The accessibility role name of an AT-SPI role (ATSPI_ROLE_* value); "AXUnknown" for the rest.
    static QString roleName(int atspiRole);

    // Whether the accessibility bus answers (the accessibility permission check on Linux).
    static bool isAvailable();

    // The process of the application whose top-level window is active, and that application's
    // name. What the window system cannot tell where the focused window is no X11 window (a
    // Wayland client); none when no accessible application has an active window. Neither walk
    // reads this process's own entry (its windows are the window system's to tell). Each
    // application that does not answer costs up to `timeout`: call them off the main thread.
    // The applications are asked in turn, each a job of its own on the AtspiThread, so that one
    // that does not answer holds other clients' reads for its own step, never for the walk. One
    // that let its step run out is passed by in the walks that follow, for 5 s at first and up to
    // a minute while it stays silent; the whole walk ends after `kWalkSteps` time-outs.
    static constexpr int kWalkSteps = 4;
    struct ActiveApplication {
        qint32 pid = 0;
        QString name;
    };
    static std::optional<ActiveApplication> activeApplication(double timeout);
    // The application of process `pid` when one of its top-level windows is active, asking that
    // application alone: what a paste asks of the application it goes to.
    static std::optional<ActiveApplication> activeApplicationOf(qint32 pid, double timeout);
    // Every accessible application with at least one top-level window: the owners of windows the
    // X11 window list does not have (Wayland clients). Read in bounded steps, each a job of its
    // own on the AtspiThread with the time-out `nextTimeout` gives: the bus's list of applications,
    // then each application in turn, so that one that does not answer costs its own step and
    // other clients' reads run between the steps. No time-out left ends the reading with what it
    // has.
    static QList<ActiveApplication> applicationsWithWindows(const std::function<std::optional<double>()> &nextTimeout);

private:
    FocusRead read(qint32 pid, double timeout, bool full);
    AXAttributeResult readAttribute(const AXElement &element, const QString &attribute);
    QString m_label;
    QSet<qint32> m_wokenProcesses;
};

} // namespace qh
