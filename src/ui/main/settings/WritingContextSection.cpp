/*
 * Builds the section's rows once in the constructor, then keeps them in step with the preferences
 * object. A switch or an app row writes a preference; the preferences' change signals run
 * refresh() or rebuildExcluded(), which read the stored values back and set what is displayed. Two
 * inputs are not preferences, whether AI is on and whether only X11 windows can be read; their
 * setters store the value and call refresh() as well.
 */
#include "ui/main/settings/WritingContextSection.h"

#include "insertion/context/WritingContextPreferences.h"
#include "ui/main/settings/SettingsBlocks.h"

#include <QVBoxLayout>

namespace qh {

WritingContextSection::WritingContextSection(WritingContextPreferences &preferences, bool enhancementEnabled,
                                             AddAppButton::Sources applications, ApplicationInfoCache *cache,
                                             QWidget *parent)
    : QWidget(parent), m_preferences(&preferences), m_aiOn(enhancementEnabled), m_cache(cache)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_section = new SettingsSection(tr("Writing Context"), std::nullopt,
                                    tr("Password fields, password managers, and sign-in pages are never read."));
    layout->addWidget(m_section);

    m_nearby = new SettingsToggleRow(tr("Fit dictations to the text around the cursor"),
                                     tr("Spaces, capitals, and the final period match what’s already there."));
    // The preferences are held through a QPointer, so a switch used after they are destroyed does
    // nothing.
    m_nearby->onToggled = [this](bool on) {
        if (m_preferences)
            m_preferences->setReadsNearbyText(on);
    };
    m_section->addRow(m_nearby);
    m_section->addDivider();

    m_share = new SettingsToggleRow(tr("Use nearby text to improve AI results"), QString());
    m_share->onToggled = [this](bool on) {
        if (m_preferences)
            m_preferences->setSharesNearbyTextWithAI(on);
    };
    m_section->addRow(m_share);
    m_section->addDivider();

    // A plain widget around the screen row, so that refresh() can enable or disable everything
    // inside it with one call.
    m_screenBlock = new QWidget;
    auto *block = new QVBoxLayout(m_screenBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(12);
    m_screen = new SettingsToggleRow(tr("Read the screen when an app doesn’t share its text"), QString());
    m_screen->onToggled = [this](bool on) {
        if (m_preferences)
            m_preferences->setReadsScreenText(on);
    };
    block->addWidget(m_screen);
    m_section->addRow(m_screenBlock);
    m_section->addDivider();

    auto *never = new SettingsRow(tr("Never read text in"));
    never->setObjectName(QStringLiteral("neverReadRow"));
    // The button's sources fall back to the constructor's cache. This has to come before
    // `applications` is moved into the button below.
    if (!applications.cache)
        applications.cache = cache;
    // The button's callback holds its own guarded pointer instead of `this`, so it depends only on
    // the preferences being alive and not on this section.
    QPointer<WritingContextPreferences> adding = m_preferences;
    m_add = new AddAppButton(
        tr("Never Read"), preferences.excludedApplicationIds(),
        [adding](const QString &id) {
            if (adding)
                adding->exclude(id);
        },
        std::move(applications));
    never->setTrailing(m_add);
    m_section->addRow(never);
    QPointer<WritingContextPreferences> removing = m_preferences;
    m_excluded = new SettingsAppList(
        *m_section, tr("Read text in this app again"),
        [removing](const QString &id) {
            if (removing)
                removing->removeExclusion(id);
        },
        m_cache, this);

    connect(&preferences, &WritingContextPreferences::readsNearbyTextChanged, this, &WritingContextSection::refresh);
    connect(&preferences, &WritingContextPreferences::sharesNearbyTextWithAIChanged, this, &WritingContextSection::refresh);
    connect(&preferences, &WritingContextPreferences::readsScreenTextChanged, this, &WritingContextSection::refresh);
    connect(&preferences, &WritingContextPreferences::excludedApplicationIdsChanged, this,
            &WritingContextSection::rebuildExcluded);
    // The signals report later changes only, so the first state is set here. It must stay after
    // all rows are created, because both functions use the row pointers unchecked.
    refresh();
    rebuildExcluded();
}

void WritingContextSection::setEnhancementEnabled(bool enabled)
{
    if (enabled == m_aiOn)
        return;
    m_aiOn = enabled;
    refresh();
}

void WritingContextSection::setScreenReadsX11AppsOnly(bool x11Only)
{
    if (x11Only == m_screenX11Only)
        return;
    m_screenX11Only = x11Only;
    refresh();
}

void WritingContextSection::refresh()
{
    if (!m_preferences)
        return;
    const bool reads = m_preferences->readsNearbyText();
    const bool shares = m_preferences->sharesNearbyTextWithAI();
    // What is displayed is the effective state, not the stored one. With AI on, reading off and
    // sharing stored as true, this is false: the share switch shows off and cannot be used, and
    // the screen block is disabled.
    const bool sharing = m_aiOn && reads && shares;
    m_nearby->setOn(reads);
    m_share->setDetail(m_aiOn ? tr("Sends the text around the cursor with each dictation.")
                              : tr("Available when AI Enhancement is on."));
    m_share->setOn(sharing);
    // Depends on the two conditions and not on `sharing`, which is false while the switch is off;
    // otherwise a switch turned off could not be turned on again.
    m_share->setEnabled(reads && m_aiOn);
    m_screen->setDetail(m_screenX11Only ? tr("Reads the text near the cursor from one picture of the window, on this computer "
                                             "(in this Wayland session, in X11 apps only).")
                                        : tr("Reads the text near the cursor from one picture of the window, on this computer."));
    m_screen->setOn(sharing && m_preferences->readsScreenText());
    // Qt disables a widget's children with it, so the screen row follows.
    m_screenBlock->setEnabled(sharing);
}

void WritingContextSection::rebuildExcluded()
{
    if (!m_preferences)
        return;
    // One reading of the list feeds both the button and the rows, so the two agree on which apps
    // are excluded.
    const QStringList ids = m_preferences->excludedApplicationIds();
    m_add->setListed(ids);
    m_excluded->setIds(ids);
}

QList<SettingsAppRow *> WritingContextSection::excludedRows() const
{
    return m_excluded->rows();
}

} // namespace qh

#include "moc_WritingContextSection.cpp"
