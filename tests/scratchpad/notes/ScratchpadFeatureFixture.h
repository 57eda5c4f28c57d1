#pragma once

#include "ScratchpadFakes.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadLibrary.h"

#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <memory>

namespace qh::test {

// A feature over a temporary folder, fake windows, a fake shortcut registrar and a manual clock.
struct ScratchpadFeatureFixture {
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<ManualClock> m_clock;
    FakeRegistrar m_registrar;
    FakeComponent m_component;
    FakeWindows *m_windows = nullptr;
    std::unique_ptr<ScratchpadFeature> m_feature;

    void makeFolder()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("d.conf")), QStringLiteral("Tests"));
        m_clock = std::make_unique<ManualClock>();
        m_registrar = FakeRegistrar{};
        m_component = FakeComponent{};
    }
    void makeFeature()
    {
        m_feature.reset();
        auto windows = std::make_unique<FakeWindows>();
        m_windows = windows.get();
        ScratchpadFeature::Setup setup;
        setup.root = m_dir->filePath(QStringLiteral("Scratchpad"));
        setup.defaults = m_defaults.get();
        setup.registration = &m_registrar;
        setup.component = &m_component;
        setup.windows = std::move(windows);
        setup.clock = m_clock.get();
        m_feature = std::make_unique<ScratchpadFeature>(std::move(setup));
    }
    // The feature's writes finish first; the folder goes last, since settings saved on the way
    // out would make it again.
    void removeFeatureAndFolder()
    {
        if (m_feature)
            QCoro::waitFor(m_feature->library().waitForWrites());
        m_feature.reset();
        m_defaults.reset();
        m_dir.reset();
    }
};

} // namespace qh::test
