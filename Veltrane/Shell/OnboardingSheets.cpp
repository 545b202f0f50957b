/*
 * Builds the welcome and setup sheets from one shared environment and forwards the other two
 * requests to a second factory. For the setup it also ties a status model to the view, so that the
 * root view's status goes in once at the start and later changes come back through a signal.
 */
#include "Shell/OnboardingSheets.h"

#include "Onboarding/FdaStatusModel.h"
#include "Onboarding/InitialSetupView.h"
#include "Onboarding/WelcomeView.h"

#include <QObject>

OnboardingRootSheets::OnboardingRootSheets(Environment environment, RootSheetFactory& others)
    : m_environment(std::move(environment)), m_others(others)
{
}

QWidget* OnboardingRootSheets::makeWelcome(std::function<void()> onContinue)
{
    return new WelcomeView({m_environment.settings, m_environment.relauncher, m_environment.launchLanguage,
                            m_environment.version, m_environment.reduceMotion, std::move(onContinue)});
}

QWidget* OnboardingRootSheets::makeSetup(SetupActions actions)
{
    // The callback may be empty; undetermined then claims neither access nor denial.
    const FullDiskAccessStatus initial =
        actions.fullDiskAccessStatus ? actions.fullDiskAccessStatus() : FullDiskAccessStatus::undetermined;
    // Has no parent yet because the view needs it at construction; the view adopts it right after.
    auto* access = new FdaStatusModel(m_environment.checker, initial, m_environment.scheduler, m_environment.pool);
    auto* view = new InitialSetupView(
        {m_environment.settings, *access, m_environment.scheduler, m_environment.relauncher,
         m_environment.launchLanguage, m_environment.home, m_environment.reduceMotion, std::move(actions.onFinish),
         std::move(actions.chooseCustomDownloadDirectory), std::move(actions.resetCustomDownloadDirectory)});
    // The view deletes its pages first; the model goes with it.
    access->setParent(view);
    // The view is the connection's context, so no status is handed back once it is destroyed.
    // Without a callback nothing is connected, since calling an empty std::function throws.
    if (actions.setFullDiskAccessStatus)
        QObject::connect(
            access, &FdaStatusModel::statusChanged, view,
            [set = std::move(actions.setFullDiskAccessStatus)](FullDiskAccessStatus status) { set(status); });
    return view;
}

QWidget* OnboardingRootSheets::makeWhatsNew(const QString& version, std::function<void()> onDismiss)
{
    return m_others.makeWhatsNew(version, std::move(onDismiss));
}

QWidget* OnboardingRootSheets::makeUpdate(const AppUpdateManifest& manifest, UpdateActions actions)
{
    return m_others.makeUpdate(manifest, std::move(actions));
}
