/*
 * Three sources for the Home page answer from public fields that a test fills in directly. Writing
 * a field emits no signal; the new value is seen at the next read.
 */
#pragma once

#include "ui/main/home/HomePageContext.h"

namespace qh {

// The Home page's sources given by hand; their actions do nothing.
class FixedHomeStatus final : public HomeStatusSource {
public:
    HomeAlertPresentation::Input input;
    HomeAlertPresentation::Input alertInput() const override { return input; }
    void cancelDownloads() override {}
    bool requestPasting() override { return false; }
    void requestInputPermissions() override {}
    void retryFn() override {}
    // Worked out from `input.hotkey` at each call, so the label follows the alert input and needs
    // no field of its own.
    std::optional<QString> dictationKeyLabel() const override { return HomeAlertPresentation::hotkeyLabel(input.hotkey, std::nullopt); }
};

class FixedKeptRecordings final : public HomeKeptRecordings {
public:
    QList<KeptRecording> list;
    QList<KeptRecording> pending() const override { return list; }
    void retry(const QUuid &) override {}
    void discard(const QUuid &) override {}
};

class FixedHomeMeetings final : public HomeMeetingSource {
public:
    // Empty until set, so nextMeeting() reports none by default.
    std::optional<HomeMeeting> meeting;
    std::optional<HomeMeeting> nextMeeting() const override { return meeting; }
    void join(const QUrl &) override {}
};

} // namespace qh
