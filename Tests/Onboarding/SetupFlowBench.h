/*
 * Runs an InitialSetupView on a real checker and status model, with scripted probe answers and
 * manual time. open() can be called again on the same bench: it replaces the model and the view
 * but keeps the settings, both counters and the probe's script.
 */
#pragma once

#include "ScriptedAccessProbe.h"
#include "Support/Fixtures/RecordingRelauncher.h"
#include "Support/Window/SettingsFixture.h"

#include "Onboarding/FdaStatusModel.h"
#include "Onboarding/InitialSetupView.h"
#include "Platform/ReduceMotion.h"
#include "Support/Async/ManualClock.h"
#include "Support/Async/ManualScheduler.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <memory>

// The setup sheet over in-memory settings and a scripted access probe, with the finishes
// counted. Motion is reduced unless a test asks for it.
struct SetupFlowBench
{
    explicit SetupFlowBench(const QVariantMap& stored = {}) : fixture(stored) {}

    InitialSetupView& open(FullDiskAccessStatus status, bool show = true)
    {
        // The view was built on *access, so it has to go before the model does.
        view.reset();
        access.reset();
        // Answers queue up across calls: after open(granted) and open(denied) with no probe in
        // between, the next probe still takes granted and later ones get denied.
        probe.answer(status);
        access = std::make_unique<FdaStatusModel>(checker, status, scheduler, pool);
        view = std::make_unique<InitialSetupView>(InitialSetupView::Inputs{
            fixture.settings(), *access, scheduler, relauncher, QStringLiteral("en"), QStringLiteral("/home/ada"),
            &motion, [this] { ++finishes; }, [this] { ++chooses; }, nullptr});
        if (show)
            view->show();
        return *view;
    }

    ~SetupFlowBench()
    {
        // Same order as in open(). Waiting for the pool then keeps a running probe from outliving
        // the checker and the script it reads, and the last event pass delivers what was posted
        // while the members still exist.
        view.reset();
        access.reset();
        pool.waitForDone();
        QCoreApplication::processEvents();
    }

    SettingsFixture fixture;
    ScriptedAccessProbe probe;
    RecordingRelauncher relauncher;
    FullDiskAccessChecker checker{std::make_shared<Async::ManualClock>(), relauncher, probe.reader()};
    Async::ManualScheduler scheduler;
    QThreadPool pool;
    FixedReduceMotion motion{true};
    std::unique_ptr<FdaStatusModel> access;
    std::unique_ptr<InitialSetupView> view;
    int finishes = 0;
    int chooses = 0;
};
