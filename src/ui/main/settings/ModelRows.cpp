#include "ui/main/settings/ModelRows.h"

#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHActivityViews.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHIconNames.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/QHTabOrder.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/main/settings/SettingsBlocks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("ModelRows", text);
}

QHIconButton *rowActionButton(QHIconName icon, const QString &label)
{
    return new QHIconButton(icon, label, QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::sm});
}

} // namespace

// --- Progress and badge ---

ModelDownloadProgressView::ModelDownloadProgressView(double progress, std::function<void()> onCancel,
                                                     const QString &modelName, QWidget *parent, bool copying)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_bar = new QHProgressBar(0);
    m_bar->setTint(QHColor::foreground);
    m_bar->setTrack(QHColor::backgroundSecondary);
    // Each step of a download glides, under reduce motion too: a short linear move, no flourish.
    // The number counts up with it on the same move.
    m_bar->setAnimation(QHAnimation::linear(0.12));
    m_bar->setReducedMotion(QHReducedMotion::Keep);
    m_percent = new QHRollingText(QString(), QHTextStyle::captionNumeric, QHAnimation::linear(0.12));
    m_percent->setReducedMotion(QHReducedMotion::Keep);
    m_percent->setColor(QHDynamicColor(QHColor::neutral500));
    // At least 34 wide, the number against the trailing edge: it stays beside the x button as
    // it grows from one digit to three.
    m_percent->setMinimumWidth(34);
    m_percent->setAlignment(Qt::AlignRight);
    layout->addWidget(m_bar, 1, Qt::AlignVCenter);
    layout->addWidget(m_percent, 0, Qt::AlignVCenter | Qt::AlignRight);
    if (onCancel) {
        m_cancel = rowActionButton(QHIconName::x, copying ? tr("Cancel") : tr("Cancel download of %1").arg(modelName));
        m_cancel->setObjectName(QStringLiteral("cancelDownload"));
        TooltipModifier::attach(m_cancel, {copying ? tr("Cancel") : tr("Cancel Download"), std::nullopt});
        connect(m_cancel, &QAbstractButton::clicked, this, [onCancel] { onCancel(); });
        layout->addWidget(m_cancel, 0, Qt::AlignVCenter);
    }
    setProgress(progress);
}

void ModelDownloadProgressView::setProgress(double progress)
{
    // A progress that is not a number shows as nothing done yet.
    m_progress = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    m_bar->setValue(m_progress);
    m_percent->setText(percentText());
}

void ModelDownloadProgressView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The number is written the way the locale in force writes it, also after it changes.
    if (event->type() == QEvent::LocaleChange)
        m_percent->setText(percentText());
}

QString ModelDownloadProgressView::percentText() const
{
    return QHProgressMath::percentText(m_progress, locale());
}

QWidget *modelRecommendationBadge(WhisperModelRecommendationTier tier, QWidget *parent)
{
    if (tier != WhisperModelRecommendationTier::Recommended)
        return nullptr;
    auto *badge = new QHBadge(tr("Recommended"), QHBadge::Variant::brandLight, std::nullopt, parent);
    badge->setObjectName(QStringLiteral("recommendedBadge"));
    return badge;
}

QList<QHMenuItem> modelRowMenuItems(bool isSelected, std::function<void()> onSelect, std::function<void()> onReveal,
                                    std::function<void()> onDelete)
{
    QList<QHMenuItem> items;
    if (!isSelected)
        items.append({QHMenuItem::Action{QStringLiteral("use"), tr("Use This Model"), QStringLiteral("circleCheck"), {}, {},
                                         false, true, std::move(onSelect)}});
    items.append({QHMenuItem::Action{QStringLiteral("reveal"), tr("Show in File Manager"), QStringLiteral("folderOpen"), {},
                                     {}, false, true, std::move(onReveal)}});
    items.append({QHMenuItem::Divider{QStringLiteral("delete")}});
    items.append({QHMenuItem::Action{QStringLiteral("delete"), tr("Delete Model…"), QStringLiteral("trash"), {}, {}, true,
                                     true, std::move(onDelete)}});
    return items;
}

// --- Row ---

QString ModelRow::subtitle(const LocalModelItem &model)
{
    // A size's number and unit stay on one line ("547 MB", never "547" above "MB"), and the
    // size stays with the "·" and the word before it: a wrapped line never ends in "·" with the
    // size alone below.
    QString size = model.sizeDescription;
    size.replace(QLatin1Char(' '), QChar(0x00A0));
    const auto bound = [](QString text) {
        return text.replace(QStringLiteral(" · "), QStringLiteral("\u00A0·\u00A0"));
    };
    if (model.source.kind == LocalModelItem::SourceKind::Imported)
        return bound(tr("Imported · %1").arg(size));
    const auto guidance = model.guidance;
    const QString useCase = guidance ? guidance->primaryUseCase : tr("A Whisper model you imported.");
    return bound(useCase + QStringLiteral(" · ") + size);
}

ModelRow::Control ModelRow::control(const LocalModelItem &model, const ModelRowState &state)
{
    // A built-in model downloading, or an imported file being copied in, shows its progress;
    // the first state that holds wins.
    if (state.isDownloading)
        return Control::progress;
    if (state.isSelected)
        return Control::inUse;
    if (!model.isDownloaded())
        return Control::download;
    return Control::use;
}

ModelRow::ModelRow(const LocalModelItem &model, ModelRowState state, ModelRowActions actions, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_state(state)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("model.") + model.name);
    // Assistive tools find the row, with its badge or buttons, by the model's name.
    setAccessibleName(model.displayName);
    setAttribute(Qt::WA_Hover);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *info = new QWidget;
    auto *texts = new QVBoxLayout(info);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(6);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    m_name = new ListText(model.displayName, QHTextStyle::bodyMedium, QHColor::foreground);
    m_name->setObjectName(QStringLiteral("name"));
    nameLine->addWidget(m_name, 0, Qt::AlignVCenter);
    if (const auto guidance = model.guidance) {
        if (QWidget *badge = modelRecommendationBadge(guidance->recommendationTier))
            nameLine->addWidget(badge, 0, Qt::AlignVCenter);
    }
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    m_subtitle = new ListText(subtitle(model), QHTextStyle::body, QHColor::neutral600);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    texts->addWidget(m_subtitle);
    layout->addWidget(info, 1);

    m_trailing = new QWidget;
    m_trailing->setFixedWidth(164);
    layout->addWidget(m_trailing, 0, Qt::AlignVCenter);
    buildControls();
    QHContextMenuRegion::attach(this, [this] { return contextMenuItems(); });
}

void ModelRow::setModel(const LocalModelItem &model, ModelRowState state)
{
    const bool rebuilds = control(model, state) != control() || model.isDownloaded() != m_model.isDownloaded()
                          || state.isCopying != m_state.isCopying;
    m_model = model;
    m_state = state;
    m_name->setText(model.displayName);
    m_subtitle->setText(subtitle(model));
    // The pane brings every row its model again at each change (a dictation's phases among
    // them): a reader on the row hears only a new name.
    if (accessibleName() != model.displayName)
        setAccessibleName(model.displayName);
    if (rebuilds) {
        buildControls();
        return;
    }
    // The same control: it stays, with the keyboard, a press or the pointer on it.
    if (m_progress)
        m_progress->setProgress(state.progress);
    if (m_download)
        m_download->setEnabled(model.source.kind == LocalModelItem::SourceKind::BuiltIn && !state.isBusy);
    if (m_use)
        m_use->setEnabled(!state.isBusy);
    updateDeleteButton();
}

void ModelRow::buildControls()
{
    delete m_trailing->layout();
    // The old controls go once the event that changed them is done (a click on one of them); till
    // then they are hidden and nameless, so that the row's controls are found by name only among
    // the shown ones. They are hidden once the new ones stand: the keyboard on an old one goes to
    // the new column first.
    const QList<QWidget *> old = m_trailing->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : old)
        w->setObjectName(QString());
    m_delete = nullptr;
    m_progress = nullptr;
    m_download = nullptr;
    m_use = nullptr;
    auto *controls = new QHBoxLayout(m_trailing);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    // The other controls sit at the trailing edge; a download's progress fills the column.
    if (control() != Control::progress)
        controls->addStretch(1);
    const auto call = [this](std::function<void()> ModelRowActions::*action) {
        return [this, action] {
            if (const auto &f = m_actions.*action)
                f();
        };
    };
    if (m_model.isDownloaded() && control() != Control::progress) {
        m_delete = rowActionButton(QHIconName::trash, tr("Delete %1").arg(m_model.displayName));
        m_delete->setObjectName(QStringLiteral("delete"));
        TooltipModifier::attach(m_delete, {tr("Delete Model…"), std::nullopt});
        // The hidden button keeps its place, so nothing moves when the pointer enters.
        QSizePolicy policy = m_delete->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        m_delete->setSizePolicy(policy);
        connect(m_delete, &QAbstractButton::clicked, this, call(&ModelRowActions::onDelete));
    }
    switch (control()) {
    case Control::progress:
        m_progress = new ModelDownloadProgressView(m_state.progress, call(&ModelRowActions::onCancelDownload), m_model.displayName,
                                                   nullptr, m_state.isCopying);
        m_progress->setObjectName(QStringLiteral("downloadProgress"));
        controls->addWidget(m_progress, 1);
        break;
    case Control::inUse: {
        if (m_delete)
            controls->addWidget(m_delete, 0, Qt::AlignVCenter);
        auto *badge = new QHBadge(tr("In use"), QHBadge::Variant::dark, QHIconName::check);
        badge->setObjectName(QStringLiteral("inUse"));
        controls->addWidget(badge, 0, Qt::AlignVCenter);
        break;
    }
    case Control::download: {
        m_download = new SettingsButton(tr("Download"), QHButtonStyle::Variant::secondary, 164);
        m_download->setObjectName(QStringLiteral("download"));
        m_download->setAccessibleName(tr("Download %1").arg(m_model.displayName));
        m_download->setEnabled(m_model.source.kind == LocalModelItem::SourceKind::BuiltIn && !m_state.isBusy);
        connect(m_download, &QAbstractButton::clicked, this, call(&ModelRowActions::onDownload));
        controls->addWidget(m_download, 0, Qt::AlignVCenter);
        break;
    }
    case Control::use: {
        if (m_delete)
            controls->addWidget(m_delete, 0, Qt::AlignVCenter);
        m_use = new QHButton(tr("Use"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::md});
        m_use->setObjectName(QStringLiteral("select"));
        m_use->setFixedWidth(100);
        m_use->setAccessibleName(tr("Use %1").arg(m_model.displayName));
        m_use->setEnabled(!m_state.isBusy);
        connect(m_use, &QAbstractButton::clicked, this, call(&ModelRowActions::onSelect));
        controls->addWidget(m_use, 0, Qt::AlignVCenter);
        break;
    }
    }
    QList<QWidget *> made = m_trailing->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    made.removeIf([&old](QWidget *w) { return old.contains(w); });
    for (QWidget *w : std::as_const(made))
        w->show();
    updateDeleteButton();
    bool handed = false;
    for (QWidget *w : std::as_const(made))
        if ((handed = handFocusOver(m_trailing, w)))
            break;
    // Nothing here takes the keyboard (the "In use" badge of a model that just arrived): it goes
    // on to the next control rather than with the old one.
    if (!handed)
        handFocusToNext(m_trailing);
    for (QWidget *w : old) {
        w->hide();
        w->deleteLater();
    }
}

QList<QHMenuItem> ModelRow::contextMenuItems() const
{
    if (!m_model.isDownloaded())
        return {};
    const auto call = [](const std::function<void()> &f) {
        return [f] {
            if (f)
                f();
        };
    };
    return modelRowMenuItems(m_state.isSelected, call(m_actions.onSelect), call(m_actions.onReveal),
                             call(m_actions.onDelete));
}

void ModelRow::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    updateDeleteButton();
}

void ModelRow::setProgress(double progress)
{
    m_state.progress = progress;
    if (m_progress)
        m_progress->setProgress(progress);
}

void ModelRow::updateDeleteButton()
{
    if (!m_delete)
        return;
    // Hidden: invisible, out of the accessibility tree and not clickable; no fade either way.
    m_delete->setVisible(m_hovered);
    m_delete->setEnabled(m_hovered && !m_state.isBusy);
}

void ModelRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void ModelRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

} // namespace qh

#include "moc_ModelRows.cpp"
