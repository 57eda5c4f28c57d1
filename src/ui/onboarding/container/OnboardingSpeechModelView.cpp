#include "ui/onboarding/container/OnboardingSpeechModelView.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHLabel.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/main/settings/ModelRows.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

namespace qh {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Onboarding", text);
}

// One model to choose: its state icon, name (with "Recommended") and use case.
// Not a kit control: a whole model row (state icon, name, use case) pressed as one.
class ModelChoiceRow final : public QAbstractButton {
    Q_OBJECT
public:
    ModelChoiceRow(const OnboardingModel &model, bool chosen, const Clock &clock, QWidget *parent)
        : QAbstractButton(parent)
        , m_downloaded(model.downloaded)
        , m_chosen(chosen)
        , m_fill(new QHHoverFill(this, QHHoverMotion::Spring150, clock))
    {
        registerControlAccessible("qh::ModelChoiceRow", [](QObject *o) -> QAccessibleInterface * {
            return new ModelChoiceRowAccessible(static_cast<QWidget *>(o));
        });
        // Not checkable: a reader hears the chosen row as selected, and a click on it would
        // toggle a checked state off while it stays the chosen one.
        setAccessibleName(model.displayName);
        setAccessibleDescription(model.useCase);
        QHPointerModifier::attach(this);
        // Tab reaches each row: the keyboard's place shows as the kit's ring, which a click
        // leaves off.
        QHFocusRing::attach(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12 + 22 + 12, 8, 12, 8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *titleLine = new QHBoxLayout;
        titleLine->setSpacing(8);
        titleLine->addWidget(new ListText(model.displayName, QHTextStyle::bodySemibold, QHColor::foreground, this), 0,
                             Qt::AlignVCenter);
        if (model.recommended) {
            if (QWidget *badge = modelRecommendationBadge(WhisperModelRecommendationTier::Recommended, this))
                titleLine->addWidget(badge, 0, Qt::AlignVCenter);
        }
        titleLine->addStretch(1);
        texts->addLayout(titleLine);
        texts->addWidget(new ListText(model.useCase.isEmpty() ? tr("A Whisper model you imported.") : model.useCase,
                                      QHTextStyle::caption, QHColor::neutral500, this));
        row->addLayout(texts, 1);
    }
    // The model's state as the store reports it now: the icon follows, and a reader hears
    // the row turn selected or not.
    void setState(bool downloaded, bool chosen)
    {
        if (downloaded == m_downloaded && chosen == m_chosen)
            return;
        const bool selectionChanged = chosen != m_chosen;
        m_downloaded = downloaded;
        m_chosen = chosen;
        update();
        if (selectionChanged) {
            QAccessible::State changed;
            changed.selected = true;
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    // A use case that wraps makes the row taller rather than losing its second line.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        // The kit's hover fill behind the whole row, its insets included.
        m_fill->paint(p, QHShapeTokens::roundedRect(QRectF(rect()), 8), QHColor::backgroundTertiary.resolve(look));
        QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7));
        const QRectF icon(12, 9, 22, 20);
        if (m_downloaded)
            QHIcon::paint(p, icon, QHIconName::circleCheck, QHColor::success.resolve(look), {.size = 20, .stroke = std::nullopt});
        else
            QHIcon::paint(p, icon, m_chosen ? QHIconName::circleDot : QHIconName::circle,
                          (m_chosen ? QHColor::foreground : QHColor::foregroundTertiary).resolve(look), {.size = 20, .stroke = std::nullopt});
    }

    bool isChosen() const { return m_chosen; }

    // Held back while another model downloads: the whole row, badge included, keeps its rest
    // colours at the kit's disabled opacity, so it reads as out of reach before it is pressed.
    void changeEvent(QEvent *event) override
    {
        QAbstractButton::changeEvent(event);
        if (event->type() != QEvent::EnabledChange)
            return;
        if (isEnabled()) {
            setGraphicsEffect(nullptr);
            return;
        }
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(disabledOpacity);
        setGraphicsEffect(dim);
    }

private:
    static constexpr double disabledOpacity = 0.5;

    // The chosen model reads as selected to assistive technology.
    class ModelChoiceRowAccessible final : public QHButtonAccessible {
    public:
        using QHButtonAccessible::QHButtonAccessible;
        QAccessible::State state() const override
        {
            QAccessible::State s = QHButtonAccessible::state();
            s.selectable = true;
            s.selected = static_cast<ModelChoiceRow *>(widget())->isChosen();
            return s;
        }
    };

    bool m_downloaded;
    bool m_chosen;
    QHHoverFill *m_fill;
};

std::optional<OnboardingModel> modelNamed(const QList<OnboardingModel> &models, const QString &name)
{
    for (const auto &m : models)
        if (m.name == name)
            return m;
    return std::nullopt;
}

// The model dictation uses now, else the first one on the computer.
QString alreadyDownloaded(const QList<OnboardingModel> &models)
{
    const auto selected = std::find_if(models.cbegin(), models.cend(), [](const OnboardingModel &m) { return m.selected; });
    const auto downloaded = std::find_if(models.cbegin(), models.cend(), [](const OnboardingModel &m) { return m.downloaded; });
    const auto named = selected != models.cend() ? selected : downloaded;
    return named != models.cend() ? named->displayName : QString();
}

} // namespace

QList<OnboardingModel> OnboardingSpeechModelView::rowOrder(const QList<OnboardingModel> &models)
{
    // The catalogue's models alone: an imported file is no download to choose.
    QList<OnboardingModel> rows;
    for (const OnboardingModel &m : models)
        if (m.builtIn)
            rows << m;
    // Guided models first, by tier; the store's order among equals.
    std::stable_sort(rows.begin(), rows.end(), [](const OnboardingModel &a, const OnboardingModel &b) {
        const auto rank = [](const OnboardingModel &m) { return m.tier ? int(*m.tier) : std::numeric_limits<int>::max(); };
        return rank(a) < rank(b);
    });
    return rows;
}

OnboardingSpeechModelView::Status OnboardingSpeechModelView::statusOf(const std::optional<OnboardingModel> &chosen)
{
    if (!chosen)
        return Status::empty;
    if (chosen->progress)
        return Status::downloading;
    if (chosen->failure)
        return Status::failed;
    if (chosen->downloaded)
        return Status::ready;
    return Status::notDownloaded;
}

QString OnboardingSpeechModelView::initialChoice(const QList<OnboardingModel> &models)
{
    for (const auto &m : models)
        if (m.progress || m.failure)
            return m.name;
    for (const auto &m : models)
        if (m.recommended)
            return m.name;
    const QList<OnboardingModel> rows = rowOrder(models);
    return rows.isEmpty() ? QString() : rows.first().name;
}

OnboardingSpeechModelView::OnboardingSpeechModelView(OnboardingFlow &flow, QWidget *parent)
    : QWidget(parent)
    , m_flow(flow)
    , m_chosen(initialChoice(flow.services().speechModels()))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(16);
    connect(&m_flow, &OnboardingFlow::changed, this, &OnboardingSpeechModelView::rebuild);
    connect(&m_flow.services(), &OnboardingServices::modelFileImported, this, &OnboardingSpeechModelView::takeImport);
    rebuild();
}

void OnboardingSpeechModelView::choose(const QString &name)
{
    const auto models = m_flow.services().speechModels();
    // While a download runs the choice stays on it.
    for (const auto &m : models)
        if (m.progress)
            return;
    m_chosen = name;
    m_importFailure.clear();
    rebuild();
}

void OnboardingSpeechModelView::importModelFile()
{
    if (const std::optional<OnboardingModelImport> imported = m_flow.services().importModelFile(this)) {
        takeImport(*imported);
        return;
    }
    // A file being copied in shows its progress as a download does, with its Cancel.
    for (const OnboardingModel &m : m_flow.services().speechModels()) {
        if (!m.builtIn && m.progress) {
            m_chosenBeforeImport = m_chosen;
            m_chosen = m.name;
            m_importFailure.clear();
            rebuild();
            return;
        }
    }
}

void OnboardingSpeechModelView::takeImport(const OnboardingModelImport &imported)
{
    const std::optional<QString> before = std::exchange(m_chosenBeforeImport, std::nullopt);
    if (imported.name) {
        choose(*imported.name);
        return;
    }
    if (before)
        m_chosen = *before;
    m_importFailure = imported.failure;
    rebuild();
}

void OnboardingSpeechModelView::rebuild()
{
    // A running download reports up to ten times a second through the flow, and now and then
    // waits for the connection or resumes: the bar and the line under it follow in place, and
    // the rows and the Cancel button stay (a press on it ends in a click) until what they say
    // changes.
    QList<OnboardingModel> shown = m_flow.services().speechModels();
    for (auto &m : shown) {
        if (m.progress) {
            m.progress = 0;
            m.phase = OnboardingModel::Phase::downloading;
        }
    }
    if (m_built && shown == m_builtModels && m_chosen == m_builtChosen && m_importFailure == m_builtFailure) {
        followDownload();
        return;
    }
    const bool rebuilt = m_built;
    m_built = true;
    m_builtModels = shown;
    m_builtChosen = m_chosen;
    m_builtFailure = m_importFailure;

    const QList<OnboardingModel> models = m_flow.services().speechModels();
    bool anyDownloading = false;
    for (const auto &m : models)
        anyDownloading = anyDownloading || m.progress.has_value();
    // The rows are made once for the list of models; a download's start, end or failure and a
    // new choice only change the state each row shows.
    QStringList rowsShown;
    for (const OnboardingModel &m : rowOrder(models))
        rowsShown << QStringList{m.name, m.displayName, m.useCase, m.recommended ? QStringLiteral("1") : QString()}.join(u'\n');
    StatusShown statusShown{modelNamed(shown, m_chosen), QString()};
    if (statusShown.chosen && statusShown.chosen->progress)
        statusShown.chosen->offline = false;
    if (statusOf(statusShown.chosen) == Status::notDownloaded)
        statusShown.alreadyDownloaded = alreadyDownloaded(models);
    const auto chosen = modelNamed(models, m_chosen);
    // A model file the user has: the way on without a connection, also while a download
    // waits for one.
    const std::optional<QString> fileShown = anyDownloading && !(chosen && chosen->offline) ? std::nullopt
                                                                                            : std::optional<QString>(m_importFailure);
    const bool remakeRows = !m_card || rowsShown != m_builtRows;
    const bool remakeStatus = remakeRows || !m_status || statusShown != m_builtStatus;
    const bool remakeFile = remakeRows || fileShown != m_builtFile || (fileShown && !m_file);
    m_builtRows = rowsShown;
    m_builtStatus = statusShown;
    m_builtFile = fileShown;
    if (!remakeRows)
        updateRows(models, anyDownloading);
    if (!remakeStatus)
        followDownload();
    if (!remakeStatus && !remakeFile)
        return;

    // The old build stays shown until the new one is, so the keyboard focus it holds has a place
    // to go: the same model's row, the status's control (Download becomes Cancel, Cancel
    // becomes Try Again), the model file's button, or else the chosen model's row.
    QList<QWidget *> old;
    for (int i = m_layout->count() - 1; i >= 0; --i) {
        QWidget *w = m_layout->itemAt(i)->widget();
        const bool stays = w && ((w == m_card && !remakeRows) || (w == m_status && !remakeStatus) || (w == m_file && !remakeFile));
        if (stays)
            continue;
        if (w)
            old.prepend(w);
        delete m_layout->takeAt(i);
    }
    QWidget *focused = windowFocus(this);
    if (!focused || !isAncestorOf(focused))
        focused = nullptr;
    // Focus on a part that stays (a row while only the status changes) stays where it is.
    if (focused && std::none_of(old.cbegin(), old.cend(), [focused](const QWidget *w) { return w == focused || w->isAncestorOf(focused); }))
        focused = nullptr;
    // A keyboard that was shown where it stood (Space chose a row, Return pressed Download) is
    // shown where it lands.
    const auto *focusedButton = qobject_cast<const QHButton *>(focused);
    const Qt::FocusReason reason = focused && (QHFocusRing::shows(focused) || (focusedButton && focusedButton->showsFocusRing()))
        ? Qt::TabFocusReason
        : Qt::OtherFocusReason;
    const auto inside = [focused](const QString &objectName) {
        for (QWidget *w = focused; w; w = w->parentWidget())
            if (w->objectName() == objectName)
                return true;
        return false;
    };
    const QString focusedRow = focused ? focused->property("modelName").toString() : QString();
    const bool focusedStatus = focused && inside(QStringLiteral("modelStatus"));
    const bool focusedFile = focused && inside(QStringLiteral("modelFile"));
    const auto handOver = [&, this] {
        if (!focused || !holdsFocus(this))
            return;
        // Only the new parts are in the layout now, beside those that stay; they show at once
        // rather than once the layout runs, so they can take the focus.
        QList<QWidget *> built;
        for (int i = 0; i < m_layout->count(); ++i) {
            if (QWidget *w = m_layout->itemAt(i)->widget()) {
                w->show();
                built << w << w->findChildren<QWidget *>();
            }
        }
        const auto named = [&built](const char *property, const QString &value) -> QWidget * {
            for (QWidget *w : std::as_const(built))
                if ((property ? w->property(property).toString() : w->objectName()) == value)
                    return w;
            return nullptr;
        };
        const auto row = [&named](const QString &name) { return named("modelName", name); };
        QWidget *status = named(nullptr, QStringLiteral("modelStatus"));
        QWidget *file = named(nullptr, QStringLiteral("modelFile"));
        QList<QWidget *> successors;
        if (!focusedRow.isEmpty())
            successors << row(focusedRow);
        if (focusedFile)
            successors << file << status;
        if (focusedStatus)
            successors << status;
        successors << row(m_chosen) << file;
        for (QWidget *successor : std::as_const(successors))
            if (successor && handFocusOver(focused, successor, reason))
                return;
    };
    const auto retire = qScopeGuard([&] {
        handOver();
        for (QWidget *w : std::as_const(old)) {
            w->hide();
            w->deleteLater();
        }
    });

    if (remakeRows) {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        bool firstRow = true;
        for (const OnboardingModel &m : rowOrder(models)) {
            if (!std::exchange(firstRow, false)) {
                auto *divider = new QHBoxLayout;
                divider->setContentsMargins(46, 0, 0, 0);
                divider->addWidget(new QHDivider(list));
                rows->addLayout(divider);
            }
            auto *row = new ModelChoiceRow(m, m.name == m_chosen, m_flow.clock(), list);
            row->setProperty("modelName", m.name);
            row->setEnabled(!anyDownloading || m.name == m_chosen);
            const QString name = m.name;
            connect(row, &QAbstractButton::clicked, this, [this, name] { choose(name); });
            rows->addWidget(row);
        }
        m_card = new QHCard(QHCard::Style::tertiary, 0, 12, list, this);
        m_layout->insertWidget(0, m_card);
    }
    // In their places: the rows, the status area, the model file's line.
    if (remakeStatus) {
        m_status = statusArea(chosen, models, rebuilt);
        m_status->setMinimumHeight(44);
        m_layout->insertWidget(1, m_status);
    }
    if (remakeFile) {
        m_file = fileShown ? fileArea() : nullptr;
        if (m_file)
            m_layout->addWidget(m_file);
    }
}

QWidget *OnboardingSpeechModelView::fileArea()
{
    auto *fileArea = new QWidget(this);
    fileArea->setObjectName(QStringLiteral("modelFile"));
    auto *fileColumn = new QVBoxLayout(fileArea);
    fileColumn->setContentsMargins(0, 0, 0, 0);
    fileColumn->setSpacing(6);
    auto *fileLine = new QHBoxLayout;
    fileLine->setSpacing(6);
    auto *hint = new ListText(tr("Offline, or have a Whisper model already?"), QHTextStyle::caption, QHColor::neutral500, fileArea);
    hint->setAccessibleName(hint->text());
    fileLine->addWidget(hint, 0, Qt::AlignVCenter);
    auto *useFile = new QHButton(tr("Use a Model File…"), {QHButtonStyle::Variant::link, QHButtonStyle::Size::sm}, fileArea);
    useFile->setObjectName(QStringLiteral("useModelFile"));
    useFile->setAccessibleName(tr("Use a Model File…"));
    connect(useFile, &QAbstractButton::clicked, this, &OnboardingSpeechModelView::importModelFile);
    fileLine->addWidget(useFile, 0, Qt::AlignVCenter);
    fileLine->addStretch(1);
    fileColumn->addLayout(fileLine);
    if (!m_importFailure.isEmpty()) {
        auto *failure = new ListText(m_importFailure, QHTextStyle::caption, QHColor::warning, fileArea);
        failure->setObjectName(QStringLiteral("importFailure"));
        failure->setAccessibleName(m_importFailure);
        QHNoticeAnnouncement::attach(failure, [text = m_importFailure] { return text; });
        fileColumn->addWidget(failure);
    }
    return fileArea;
}

void OnboardingSpeechModelView::updateRows(const QList<OnboardingModel> &models, bool anyDownloading)
{
    const QList<ModelChoiceRow *> rows = m_card->findChildren<ModelChoiceRow *>();
    ModelChoiceRow *chosenRow = nullptr;
    for (ModelChoiceRow *row : rows) {
        const QString name = row->property("modelName").toString();
        const auto model = modelNamed(models, name);
        const bool chosen = name == m_chosen;
        if (chosen)
            chosenRow = row;
        row->setState(model && model->downloaded, chosen);
        // Rows come within reach before any goes out of it, so a keyboard on a row that is
        // held back has the chosen one to go to.
        if (!anyDownloading || chosen)
            row->setEnabled(true);
    }
    if (!anyDownloading)
        return;
    // The chosen row, else (a file of the user's being copied in has none) the status area
    // with its Cancel, which is remade only after the rows and then takes the keyboard on.
    QWidget *successor = chosenRow;
    for (int i = 0; !successor && i < m_layout->count(); ++i)
        if (QWidget *w = m_layout->itemAt(i)->widget(); w && w->objectName() == QStringLiteral("modelStatus"))
            successor = w;
    for (ModelChoiceRow *row : rows) {
        if (row == chosenRow || !row->isEnabled())
            continue;
        // Left to Qt, the keyboard would go on to whatever follows the row.
        if (successor && holdsFocus(row))
            handFocusOver(row, successor, QHFocusRing::shows(row) ? Qt::TabFocusReason : Qt::OtherFocusReason);
        row->setEnabled(false);
    }
}

void OnboardingSpeechModelView::followDownload()
{
    const auto chosen = modelNamed(m_flow.services().speechModels(), m_chosen);
    if (!chosen || !chosen->progress)
        return;
    if (m_progress)
        m_progress->setProgress(*chosen->progress);
    auto *caption = qobject_cast<ListText *>(m_caption.data());
    const QString words = downloadingWords(*chosen);
    if (caption && words != m_builtStatusWords) {
        m_builtStatusWords = words;
        caption->setText(words);
        caption->setAccessibleName(words);
        // Heard as it changes, beside the focus.
        delete QHNoticeAnnouncement::of(caption);
        QHNoticeAnnouncement::attach(caption, [words] { return words; })->wordsChanged();
    }
}

QString OnboardingSpeechModelView::downloadingCaption(OnboardingModel::Phase phase)
{
    switch (phase) {
    case OnboardingModel::Phase::downloading: return qh::tr("You can continue while it downloads.");
    case OnboardingModel::Phase::resuming: return qh::tr("It goes on from where it stopped. You can continue meanwhile.");
    case OnboardingModel::Phase::reconnecting: return qh::tr("Waiting for the connection to keep downloading…");
    }
    return {};
}

QString OnboardingSpeechModelView::downloadingWords(const OnboardingModel &model)
{
    // A file being copied in downloads nothing: the words the product has for an import.
    if (model.copying)
        return tr("Importing the model…");
    const QString waiting = downloadingCaption(model.phase);
    return model.offline ? tr("This computer seems to be offline.") + u' ' + waiting : waiting;
}

QWidget *OnboardingSpeechModelView::statusArea(const std::optional<OnboardingModel> &chosen, const QList<OnboardingModel> &models,
                                               bool heard)
{
    // The download goes on beside the focus (on Cancel, or on a row): that it started, waits for
    // the connection, goes on or is done is heard as the line changes, not as the step opens nor
    // at each step of its bar.
    const QString previousWords = std::exchange(m_builtStatusWords, QString());
    const auto hearChange = [&, this](QWidget *notice, const QString &words) {
        m_builtStatusWords = words;
        if (heard && words != previousWords)
            QHNoticeAnnouncement::attach(notice, [words] { return words; });
    };
    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("modelStatus"));
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const auto caption = [area](const QString &text, const QHColorValue &color = QHColor::neutral500) {
        auto *label = new ListText(text, QHTextStyle::caption, color, area);
        label->setAccessibleName(text);
        return label;
    };
    switch (statusOf(chosen)) {
    case Status::empty: break;
    case Status::downloading: {
        const QString name = chosen->name;
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        auto *progress = new ModelDownloadProgressView(*chosen->progress, {}, QString(), area);
        progress->setObjectName(QStringLiteral("downloadProgress"));
        m_progress = progress;
        progress->setMinimumWidth(200);
        progress->setMaximumWidth(260);
        progress->setAccessibleName(chosen->copying ? chosen->displayName : tr("Downloading %1").arg(chosen->displayName));
        line->addStretch(1);
        line->addWidget(progress, 1, Qt::AlignVCenter);
        auto *cancel = new QHButton(tr("Cancel"), {QHButtonStyle::Variant::ghost, QHButtonStyle::Size::sm,
                                                   QHButtonStyle::Shape::rounded}, area);
        connect(cancel, &QAbstractButton::clicked, this, [this, name] { m_flow.services().cancelModelDownload(name); });
        line->addWidget(cancel, 0, Qt::AlignVCenter);
        line->addStretch(1);
        column->addLayout(line);
        const QString words = downloadingWords(*chosen);
        QWidget *goingOn = caption(words);
        m_caption = goingOn;
        hearChange(goingOn, words);
        column->addWidget(goingOn, 0, Qt::AlignHCenter);
        break;
    }
    case Status::failed: {
        const QString name = chosen->name;
        column->setSpacing(8);
        // Centred under the bar it takes the place of, on as many lines as the reason needs.
        auto *failure = new QHLabel(*chosen->failure, QHIconName::triangleAlert, QHTextStyle::body, QHColor::warning, area);
        failure->setWrapping(Qt::AlignHCenter);
        // Heard when the download fails while the step is read (again after a Try Again); the
        // reason the step opens on is read with the step.
        hearChange(failure, *chosen->failure);
        column->addWidget(failure, 0, Qt::AlignHCenter);
        auto *retry = new QHButton(tr("Try Again"), {QHButtonStyle::Variant::primary, QHButtonStyle::Size::sm,
                                                     QHButtonStyle::Shape::pill}, area);
        connect(retry, &QAbstractButton::clicked, this, [this, name] { m_flow.services().downloadModel(name); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
        break;
    }
    case Status::ready: {
        const QString words = tr("%1 is ready.").arg(chosen->displayName);
        auto *ready = new QHLabel(words, QHIconName::check, QHTextStyle::body, QHColor::successText, area);
        hearChange(ready, words);
        column->addWidget(ready, 0, Qt::AlignLeft);
        break;
    }
    case Status::notDownloaded: {
        const QString name = chosen->name;
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        auto *download = new QHButton(tr("Download"), {QHButtonStyle::Variant::primary, QHButtonStyle::Size::sm,
                                                       QHButtonStyle::Shape::pill}, area);
        download->setAccessibleName(tr("Download %1").arg(chosen->displayName));
        connect(download, &QAbstractButton::clicked, this, [this, name] { m_flow.services().downloadModel(name); });
        line->addWidget(download, 0, Qt::AlignVCenter);
        const QString already = alreadyDownloaded(models);
        const QString text = !already.isEmpty() ? tr("%1 is already downloaded, so you can also continue.").arg(already)
                                                : tr("Downloads %1.").arg(chosen->sizeText);
        line->addWidget(caption(text), 1, Qt::AlignVCenter);
        column->addLayout(line);
        break;
    }
    }
    return area;
}

} // namespace qh

#include "moc_OnboardingSpeechModelView.cpp"
#include "OnboardingSpeechModelView.moc"
