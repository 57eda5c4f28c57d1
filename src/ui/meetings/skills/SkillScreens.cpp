/*
 * Registers sample screens of the skill gallery, each at two window sizes. A catalogue entry calls
 * `screen`, which builds a `Host` with its own dialog centre and a skill catalogue already loaded
 * from a temporary folder. Once the host is shown, the gallery is presented over it, and an
 * optional step then drives the gallery or its model to the state wanted. The steps find their
 * skills by command, so those strings must match the samples written in `Host`.
 */
#include "ui/meetings/skills/SkillScreens.h"

#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHDialogLayer.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/meetings/skills/MeetingSkillGallery.h"
#include "ui/meetings/skills/MeetingSkillGalleryCatalog.h"
#include "ui/meetings/skills/MeetingSkillGalleryModel.h"
#include "ui/meetings/skills/MeetingSkillGalleryPages.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <memory>

namespace qh {

namespace {

constexpr QSize kWide(1350, 850);
constexpr QSize kNarrow(1200, 720);

// The ids are fixed text, so a sample keeps its identity from run to run. Text that `QUuid` cannot
// parse gives a null id, and two such samples would share it.
MeetingPersonalSkill personal(const char *id, const char *name, const char *command, const char *summary,
                              MeetingSkillScope scope, std::optional<MeetingSkillOverviewPeriod> period, const char *instructions)
{
    MeetingPersonalSkill skill;
    skill.id = QUuid(QString::fromLatin1(id));
    skill.scope = scope;
    skill.name = QString::fromUtf8(name);
    skill.command = QString::fromLatin1(command);
    skill.summary = QString::fromUtf8(summary);
    skill.overviewPeriod = period;
    skill.instructions = QString::fromUtf8(instructions);
    return skill;
}

// The window behind the gallery: the page's background, the dialog layer over it, and the
// catalogue of sample skills kept in a folder of its own.
class Host final : public QWidget {
public:
    explicit Host(bool unreadable)
    {
        catalog = std::make_unique<MeetingSkillCatalog>(dir.filePath(QStringLiteral("MeetingSkills.json")),
                                                        [](MeetingSkillScope scope) { return MeetingAskSkill::builtIns(scope); });
        // The text written here stops after the `skills` key, so it is not valid JSON and the
        // reload below meets a file it cannot parse. The other branch writes its samples through
        // the store itself.
        if (unreadable) {
            QFile file(catalog->store().path());
            if (file.open(QIODevice::WriteOnly))
                file.write("{\"version\": 1, \"skills\": ");
        } else {
            const std::vector<MeetingPersonalSkill> skills = {
                personal("{0b6f1e0c-2a57-4d1c-9a3e-6f1d2c3b4a51}", "Customer quotes", "customer-quotes",
                         "Quotes from customers, with who said them", MeetingSkillScope::Library,
                         MeetingSkillOverviewPeriod::Fortnight,
                         "Collect what customers said about the product in the last two weeks. Quote them word for word, "
                         "name who said it and cite the moment."),
                personal("{0b6f1e0c-2a57-4d1c-9a3e-6f1d2c3b4a52}", "Risks raised", "risks", "Risks and blockers from this meeting",
                         MeetingSkillScope::Meeting, std::nullopt,
                         "List every risk or blocker raised in this meeting, who raised it and what was agreed about it."),
            };
            (void)catalog->store().sync([&](MeetingSkillStore &store) { return store.write(skills); });
        }
        // Waits in a nested event loop, so the samples or the failed read are settled before the
        // constructor returns and `present` can run.
        QCoro::waitFor(catalog->reload());
        // Owned by the host as its parent; no pointer is kept, and `present` finds it again among
        // the children.
        new QHDialogLayer(&dialogs, this);
    }

    // Call it once the host has its final size: the layer is given the host's rectangle here, and
    // nothing in this class resizes it later.
    void present(bool newSkill)
    {
        presentSkillGallery(dialogs, *catalog, MeetingSkillScope::Library, newSkill, {}, {});
        for (QHDialogLayer *layer : findChildren<QHDialogLayer *>()) {
            layer->setGeometry(rect());
            layer->raise();
            layer->show();
        }
    }
    MeetingSkillGallery *gallery() const { return findChild<MeetingSkillGallery *>(); }

    // Declared before the catalogue so that the folder exists first and is removed only after the
    // catalogue has been destroyed.
    QTemporaryDir dir;
    std::unique_ptr<MeetingSkillCatalog> catalog;
    QHDialogCenter dialogs;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QHColor::background.resolve(QHDrawContext::of(this).appearance));
    }
};

using Step = std::function<void(ScreenContext &, MeetingSkillGallery &)>;

// Returns the host before any gallery exists; the rest happens in the callback. `context` is
// captured by reference and must still be alive then, while `step` is copied. An empty step leaves
// the gallery as it opened.
QWidget *screen(ScreenContext &context, bool unreadable, bool newSkill, Step step)
{
    auto *host = new Host(unreadable);
    context.afterShown([host, newSkill, step, &context] {
        host->present(newSkill);
        MeetingSkillGallery *gallery = host->gallery();
        if (!gallery) {
            context.fail(QStringLiteral("the gallery did not open"));
            return;
        }
        if (step)
            step(context, *gallery);
    });
    return host;
}

// When no personal skill has the command, nothing is called and the gallery stays on its current
// page.
void showSkill(MeetingSkillGallery &gallery, const QString &command)
{
    for (const MeetingAskSkill &skill : gallery.model().personalResults({}))
        if (skill.command == command)
            gallery.model().showDetail(skill);
}

} // namespace

void registerSkillScreens(ScreenCatalogue &catalogue)
{
    // The suffix keeps the names apart: `skills-gallery-list` is 1350 by 850 and
    // `skills-gallery-list-narrow` is 1200 by 720.
    for (const auto &[suffix, size] : {std::pair{QString(), kWide}, std::pair{QStringLiteral("-narrow"), kNarrow}}) {
        catalogue.add(QStringLiteral("skills-gallery-list") + suffix, size,
                      [](ScreenContext &c) { return screen(c, false, false, {}); });
        // Neither sample has "week" in its name, command or summary; only the instructions of
        // "Customer quotes" contain it, in "weeks".
        catalogue.add(QStringLiteral("skills-gallery-search") + suffix, size, [](ScreenContext &c) {
            return screen(c, false, false, [](ScreenContext &, MeetingSkillGallery &g) { g.setQuery(QStringLiteral("week")); });
        });
        catalogue.add(QStringLiteral("skills-gallery-detail") + suffix, size, [](ScreenContext &c) {
            return screen(c, false, false, [](ScreenContext &, MeetingSkillGallery &g) { showSkill(g, QStringLiteral("customer-quotes")); });
        });
        // The gallery is opened for the Library scope, while `risks` is a Meeting skill, so the
        // page shows a skill from outside the scope in use.
        catalogue.add(QStringLiteral("skills-gallery-detail-other-scope") + suffix, size, [](ScreenContext &c) {
            return screen(c, false, false, [](ScreenContext &, MeetingSkillGallery &g) { showSkill(g, QStringLiteral("risks")); });
        });
        catalogue.add(QStringLiteral("skills-gallery-editor") + suffix, size, [](ScreenContext &c) {
            return screen(c, false, true, [](ScreenContext &, MeetingSkillGallery &g) {
                g.model().setName(QStringLiteral("Café Notes!"));
                g.model().setSummary(QStringLiteral("What we said over coffee"));
                g.model().setInstructions(QStringLiteral("List the ideas that came up, who had them and what happens next."));
            });
        });
        catalogue.add(QStringLiteral("skills-gallery-editor-error") + suffix, size, [](ScreenContext &c) {
            return screen(c, false, false, [](ScreenContext &, MeetingSkillGallery &g) {
                showSkill(g, QStringLiteral("customer-quotes"));
                // Taken as a copy, so the skill passed on does not depend on the page it came from
                // while `openEditor` runs.
                const auto shown = g.model().page().skill;
                g.model().openEditor(shown, false);
                g.model().setCommand(QStringLiteral("recap-week"));
                // Waits for the save to finish, so its outcome is in the model before the step
                // returns.
                QCoro::waitFor(g.model().save());
            });
        });
        catalogue.add(QStringLiteral("skills-gallery-delete") + suffix, size, [](ScreenContext &c) {
            return screen(c, false, false, [](ScreenContext &, MeetingSkillGallery &g) {
                showSkill(g, QStringLiteral("customer-quotes"));
                // Both tests are needed before the dereference: the page may hold no skill, and a
                // skill may have no personal part to delete.
                if (const auto &skill = g.model().page().skill; skill && skill->personal)
                    g.model().askToDelete(*skill->personal);
            });
        });
        catalogue.add(QStringLiteral("skills-gallery-error") + suffix, size,
                      [](ScreenContext &c) { return screen(c, true, false, {}); });
    }
}

} // namespace qh
