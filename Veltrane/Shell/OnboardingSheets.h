#pragma once

#include "Shell/RootSheetFactory.h"

#include <QString>

class AppSettings;
class FullDiskAccessChecker;
class QThreadPool;
class ReduceMotionSource;
class Relaunching;

namespace Async {
class Scheduler;
}

// The root sheets of the first run: the welcome view and the initial setup flow. The setup
// gets a Full Disk Access status model of its own, started from the root view's status and
// handing every new answer back to it. The other sheets come from `others`.
class OnboardingRootSheets final : public RootSheetFactory
{
public:
    struct Environment
    {
        AppSettings& settings;
        FullDiskAccessChecker& checker;
        Async::Scheduler& scheduler;
        QThreadPool& pool;
        Relaunching& relauncher;
        QString launchLanguage;
        QString version;
        QString home;
        const ReduceMotionSource* reduceMotion = nullptr;
    };

    // Everything in `environment` and `others` must outlive the factory and its sheets.
    OnboardingRootSheets(Environment environment, RootSheetFactory& others);

    QWidget* makeWelcome(std::function<void()> onContinue) override;
    QWidget* makeSetup(SetupActions actions) override;
    QWidget* makeWhatsNew(const QString& version, std::function<void()> onDismiss) override;
    QWidget* makeUpdate(const AppUpdateManifest& manifest, UpdateActions actions) override;

private:
    Environment m_environment;
    RootSheetFactory& m_others;
};
