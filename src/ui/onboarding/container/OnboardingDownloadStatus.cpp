#include "ui/onboarding/container/OnboardingDownloadStatus.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHLabel.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/main/settings/ModelRows.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <utility>

namespace qh {

namespace {

QString trText(const char *text)
{
    return QCoreApplication::translate("Onboarding", text);
}

ListText *line(const QString &text, const QHColorValue &color, QWidget *parent)
{
    auto *label = new ListText(text, QHTextStyle::caption, color, parent);
    label->setAccessibleName(text);
    return label;
}

} // namespace

OnboardingDownloadStatus::Content OnboardingDownloadStatus::contentFor(const QList<OnboardingModel> &models)
{
    for (const OnboardingModel &m : models)
        if (m.progress)
            return {Kind::downloading, m};
    for (const OnboardingModel &m : models)
        if (m.downloaded)
            return {};
    for (const OnboardingModel &m : models)
        if (m.failure)
            return {Kind::needsAttention, m};
    for (const OnboardingModel &m : models)
        if (m.recommended)
            return {Kind::needsAttention, m};
    return {};
}

QString OnboardingDownloadStatus::statusText(const QString &displayName, OnboardingModel::Phase phase, bool copying)
{
    // A file being copied in downloads nothing: the words the product has for an import.
    if (copying)
        return trText("Importing the model…");
    switch (phase) {
    case OnboardingModel::Phase::downloading: return trText("Downloading %1. You can keep going meanwhile.").arg(displayName);
    case OnboardingModel::Phase::resuming: return trText("Downloading %1, from where it stopped.").arg(displayName);
    case OnboardingModel::Phase::reconnecting:
        return trText("Waiting for the connection to keep downloading %1…").arg(displayName);
    }
    return {};
}

OnboardingDownloadStatus::OnboardingDownloadStatus(OnboardingFlow &flow, QWidget *parent)
    : QWidget(parent)
    , m_flow(flow)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_flow, &OnboardingFlow::changed, this, &OnboardingDownloadStatus::rebuild);
    rebuild();
}

void OnboardingDownloadStatus::rebuild()
{
    const Content content = contentFor(m_flow.services().speechModels());
    const bool sameModel = m_built && content.kind == m_content.kind && content.model.name == m_content.model.name
                           && content.model.displayName == m_content.model.displayName;
    // Progress moves the bar in place; an offer or a failure that still says what it said stays
    // as it is, its button with it (the flow publishes for every step's sake, and a press on the
    // button may be under way); anything else builds the block anew.
    if (sameModel && content.kind == Kind::downloading && content.model.phase == m_content.model.phase) {
        if (auto *bar = findChild<ModelDownloadProgressView *>())
            bar->setProgress(content.model.progress.value_or(0));
        m_content = content;
        return;
    }
    if (sameModel && content.kind != Kind::downloading && content.model.failure == m_content.model.failure
        && content.model.sizeText == m_content.model.sizeText) {
        m_content = content;
        return;
    }
    m_content = content;
    const bool changed = std::exchange(m_built, true);
    const QString before = m_news;
    // The old block stays shown until the new one is, so a keyboard on its button lands on the
    // new block's button (Download becomes Try Again) or, where the new block has none, on what
    // Tab reaches next in the step.
    QList<QWidget *> old;
    QHButton *made = nullptr;
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            old << w;
        delete item;
    }
    const auto retire = qScopeGuard([&] {
        if (holdsFocus(this)) {
            if (made)
                made->show();
            if (!handFocusOver(this, made))
                handFocusToNext(this);
        }
        for (QWidget *w : std::as_const(old)) {
            w->hide();
            w->deleteLater();
        }
    });
    const OnboardingModel &model = m_content.model;
    switch (m_content.kind) {
    case Kind::nothing:
        m_news.clear();
        handFocusToNext(this);
        setVisible(false);
        return;
    case Kind::downloading: {
        m_layout->setSpacing(4);
        auto *bar = new ModelDownloadProgressView(model.progress.value_or(0), {}, QString(), this);
        bar->setMinimumWidth(180);
        bar->setMaximumWidth(240);
        m_layout->addWidget(bar);
        const QString text = statusText(model.displayName, model.phase, model.copying);
        QWidget *said = line(text, QHColor::neutral500, this);
        // The block is heard by this name, once; its line says the same.
        qhLeaveOutOfAccessibleTree(said);
        m_layout->addWidget(said);
        setAccessibleName(text);
        m_news = text;
        break;
    }
    case Kind::needsAttention: {
        m_layout->setSpacing(6);
        if (model.failure) {
            // The kit's label: a reason on two lines keeps its mark by the first.
            auto *failure = new QHLabel(*model.failure, QHIconName::triangleAlert, QHTextStyle::caption, QHColor::warning, this);
            failure->setWrapping(Qt::AlignLeft);
            m_layout->addWidget(failure);
        }
        const QString title = model.failure ? trText("Try Again") : trText("Download %1").arg(model.displayName);
        auto *button = new QHButton(title, {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm,
                                            QHButtonStyle::Shape::rounded}, this);
        button->setAccessibleName(title);
        made = button;
        const QString name = model.name;
        connect(button, &QAbstractButton::clicked, this, [this, name] { m_flow.services().downloadModel(name); });
        m_layout->addWidget(button, 0, Qt::AlignLeft);
        m_layout->addWidget(line(trText("Downloads %1.").arg(model.sizeText), QHColor::neutral500, this));
        setAccessibleName(QString());
        // A download that failed is news; the first offer to download is part of the step.
        m_news = model.failure.value_or(QString());
        break;
    }
    }
    setVisible(true);
    // A download that starts, resumes, waits or fails while the step is read is heard; each step
    // shows the block afresh with the step, which a reader meets as it reads the step.
    if (!changed || m_news == before)
        return;
    // What it said is gone from the block: a reader looking later finds no stale words.
    if (auto *announcer = window()->findChild<QHAnnouncer *>(QString(), Qt::FindDirectChildrenOnly); announcer && !before.isEmpty())
        announcer->withdraw(before);
    if (isVisible() && !m_news.isEmpty())
        QHAnnouncer::announceFrom(window(), m_news);
}

} // namespace qh

#include "moc_OnboardingDownloadStatus.cpp"
