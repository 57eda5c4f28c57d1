#include "ui/meetings/mynotes/MyNotesEditor.h"

#include "meetings/document/MeetingDocument.h"
#include "ui/design/overlays/QHTabOrder.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/mynotes/MyNotesEditorModel.h"
#include "ui/meetings/mynotes/MyNotesLineRow.h"
#include "ui/meetings/mynotes/NotesText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

namespace qh {

namespace {

// The offer's rounded tertiary ground.
class OfferCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 12),
                   QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
    }
};

} // namespace

MyNotesEditor::MyNotesEditor(MeetingDocument &document, MeetingCitedLineLookup lookup, Clock &clock, Pasteboard &pasteboard,
                             MeetingsLibrary &library, QWidget *parent)
    : QWidget(parent), m_document(document), m_lookup(std::move(lookup)), m_clock(clock), m_pasteboard(pasteboard), m_library(library)
{
    setObjectName(QStringLiteral("myNotesEditor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    m_offer = new OfferCard(this);
    m_offer->setObjectName(QStringLiteral("rewriteOffer"));
    auto *offerRow = new QHBoxLayout(m_offer);
    offerRow->setContentsMargins(12, 12, 12, 12);
    offerRow->setSpacing(12);
    offerRow->addWidget(new NotesText(offerText(), QHTextStyle::body, QHColor::neutral600, m_offer), 1, Qt::AlignVCenter);
    // At least 8 clear between the text and the button, with the row's 12 on both sides of it:
    // Qt spaces a spacer item on one side only.
    offerRow->addSpacing(12);
    offerRow->addSpacing(8);
    QHButtonStyle style;
    style.variant = QHButtonStyle::Variant::secondary;
    style.size = QHButtonStyle::Size::xs;
    style.shape = QHButtonStyle::Shape::rounded;
    m_update = new QHButton(tr("Update Summary"), style, m_offer);
    m_update->setLeadingIcon(QHIconName::rotateCw);
    connect(m_update, &QAbstractButton::clicked, this, &MyNotesEditor::rewriteRequested);
    offerRow->addWidget(m_update, 0, Qt::AlignVCenter);
    column->addWidget(m_offer);

    m_lines = new QVBoxLayout;
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(8);
    column->addLayout(m_lines);
    column->addStretch(1);

    m_model = new MyNotesEditorModel(document, clock, this);
    connect(m_model, &MyNotesEditorModel::draftChanged, this, &MyNotesEditor::sync);
    connect(m_model, &MyNotesEditorModel::focusedChanged, this, &MyNotesEditor::sync);
    connect(m_model, &MyNotesEditorModel::offerChanged, this, &MyNotesEditor::syncOffer);
    // Additions and speaker names come with the AI notes and the transcript.
    connect(&document, &MeetingDocument::notesChanged, this, &MyNotesEditor::sync);
    connect(&document, &MeetingDocument::transcriptChanged, this, &MyNotesEditor::sync);
    connect(&document, &MeetingDocument::editsChanged, this, &MyNotesEditor::sync);
    sync();
    syncOffer();
}

MyNotesEditor::~MyNotesEditor()
{
    // The rows go before the model whose commands they hold; the model saves as it goes.
    qDeleteAll(m_rows);
    m_rows.clear();
    delete m_model;
}

QString MyNotesEditor::offerText()
{
    return tr("You changed your notes after the summary was written.");
}

void MyNotesEditor::setCanRewrite(bool canRewrite)
{
    if (m_canRewrite == canRewrite)
        return;
    m_canRewrite = canRewrite;
    syncOffer();
}

void MyNotesEditor::syncOffer()
{
    m_offer->setVisible(m_model->offersRewrite(m_canRewrite));
}

QList<MyNotesLineRow *> MyNotesEditor::rows() const
{
    QList<MyNotesLineRow *> list;
    if (!m_model->draft())
        return list;
    for (const auto &line : m_model->draft()->lines())
        if (MyNotesLineRow *r = m_rows.value(line.id))
            list << r;
    return list;
}

MyNotesLineRow *MyNotesEditor::row(const QUuid &line) const
{
    return m_rows.value(line);
}

void MyNotesEditor::sync()
{
    const auto &draft = m_model->draft();
    QSet<QUuid> present;
    QList<QWidget *> inOrder;
    bool made = false;
    while (m_lines->count() > 0)
        delete m_lines->takeAt(0);
    if (draft) {
        const auto &lines = draft->lines();
        for (const auto &line : lines) {
            const QUuid id = line.id;
            present.insert(id);
            MyNotesLineInputs inputs;
            inputs.line = line;
            inputs.isOnlyLine = lines.size() == 1;
            inputs.isFocused = m_model->focused() == id;
            inputs.document = &m_document;
            inputs.lookup = m_lookup;
            // A row put away later may still report its input losing the focus.
            QPointer<MyNotesEditorModel> model = m_model;
            inputs.onCite = [this](const QString &source, const QString &anchor) { Q_EMIT cited(source, anchor); };
            inputs.write = [model, id](const QString &text, const std::vector<MeetingMentionSpan> &spans) {
                if (model)
                    model->write(id, text, spans);
            };
            inputs.focus = [model, id](bool gained) {
                if (model)
                    model->focus(id, gained);
            };
            inputs.submit = [model, id] {
                if (model)
                    model->submit(id);
            };
            inputs.removeEmpty = [model, id] { return model && model->removeEmpty(id); };
            inputs.refreshLibrary = MeetingsLibrary::editRefresh(m_library);
            inputs.move = [model, id](int offset) { return model && model->move(id, offset); };
            inputs.toggle = [model, id] {
                if (model)
                    model->toggle(id);
            };
            MyNotesLineRow *r = m_rows.value(id);
            if (!r) {
                r = new MyNotesLineRow(std::move(inputs), m_clock, m_pasteboard, this);
                m_rows.insert(id, r);
                made = true;
            } else {
                r->setInputs(std::move(inputs));
            }
            m_lines->addWidget(r);
            r->show();
            inOrder << r;
        }
    }
    // A line put in between others is Tabbed to in its place.
    if (made)
        followTabOrder(inOrder);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->deleteLater();
        it.value()->hide();
        it = m_rows.erase(it);
    }
}

void MyNotesEditor::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->flush();
}

} // namespace qh

#include "moc_MyNotesEditor.cpp"
