#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

namespace qh {

class AppDefaults;

// The user's choices about reading the text around the caret in other applications, as one
// snapshot taken at the start of a dictation.
struct WritingContextPolicy {
    bool readsNearbyText = true;
    bool sharesNearbyTextWithAI = true;
    // The excluded applications under every name their windows and processes go by (desktop id,
    // window class, program; see ApplicationAliases).
    QSet<QString> excludedApplicationIds;
    bool readsScreenText = true;
    bool operator==(const WritingContextPolicy &) const = default;
};

// Main thread. Each change is published, then written to the settings at once; nothing is written
// at creation, so an untouched installation keeps no keys.
class WritingContextPreferences : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WritingContextPreferences)
public:
    static inline const QString ReadsNearbyTextKey = QStringLiteral("Quillhaven.WritingContext.ReadsNearbyText");
    static inline const QString SharesWithAIKey = QStringLiteral("Quillhaven.WritingContext.SharesWithAI");
    static inline const QString ExcludedAppsKey = QStringLiteral("Quillhaven.WritingContext.ExcludedApps");
    static inline const QString ReadsScreenKey = QStringLiteral("Quillhaven.WritingContext.ReadsScreen");

    explicit WritingContextPreferences(AppDefaults &defaults, QObject *parent = nullptr);

    bool readsNearbyText() const { return m_readsNearbyText; }
    bool sharesNearbyTextWithAI() const { return m_sharesNearbyTextWithAI; }
    QStringList excludedApplicationIds() const { return m_excluded; }
    bool readsScreenText() const { return m_readsScreenText; }

    void setReadsNearbyText(bool on);
    void setSharesNearbyTextWithAI(bool on);
    void setExcludedApplicationIds(const QStringList &ids);
    void setReadsScreenText(bool on);
    void exclude(const QString &applicationId);
    void removeExclusion(const QString &applicationId);

    WritingContextPolicy policy(bool enhancementEnabled) const;
    // The folders whose desktop entries give the excluded applications' other names; the
    // desktop's own by default.
    void setApplicationDirs(const QStringList &dirs);

Q_SIGNALS:
    void readsNearbyTextChanged(bool on);
    void sharesNearbyTextWithAIChanged(bool on);
    void excludedApplicationIdsChanged(const QStringList &ids);
    void readsScreenTextChanged(bool on);

private:
    AppDefaults &m_defaults;
    bool m_readsNearbyText = true;
    bool m_sharesNearbyTextWithAI = true;
    QStringList m_excluded;
    bool m_readsScreenText = true;
    QStringList m_applicationDirs;
    // Read from the desktop entries at the first dictation after the list changes.
    mutable std::optional<QSet<QString>> m_excludedNames;
};

} // namespace qh
