/*
 * Stands in for the plan operations and builds sample plans and files. Each operation except the
 * free-space read appends a line to one call log; create, add, update and delete then also read
 * the settings' plan list, change the copy and store it back. A test can therefore check either
 * the log or the resulting list. Run and free-space results are whatever the test put in the
 * public fields beforehand.
 */
#pragma once

// The plans page's tests build it over the real application model (the model tests'
// harness) with the plan operations recorded by a fake that changes the settings' plan list
// the way the model's plan engine does.

#include "Workspaces/WorkspacesFixture.h"

#include "Model/PlanFile.h"
#include "Workspaces/Plans/PlanOperations.h"

// Every plan operation, in order, as text: "create latestMac", "delete <name>".
class RecordingPlanOperations final : public PlanOperations
{
public:
    explicit RecordingPlanOperations(AppSettings& settings) : m_settings(settings) {}

    QStringList calls;
    // Returned by every run until the test changes it; a run does not reset it.
    PlanRunOutcome nextOutcome = PlanRunOutcome::nothing();
    std::optional<qint64> freeBytes;
    // Free-space reads are counted here and leave no entry in `calls`, so they don't disturb a
    // comparison of the whole log.
    int freeReads = 0;

    // Matches by prefix: "delete" counts every deletion, while "delete A" counts both "delete A"
    // and "delete AB".
    int count(const QString& prefix) const
    {
        return int(
            std::count_if(calls.cbegin(), calls.cend(), [&](const QString& call) { return call.startsWith(prefix); }));
    }

    void resolvePlans() override { calls << QStringLiteral("resolve"); }
    QUuid createPlan(PlanTemplate planTemplate) override
    {
        calls << QStringLiteral("create ") + RawValues::text(planTemplate);
        const DownloadPlan plan = DownloadPlan::make(planTemplate, Date::now());
        append(plan);
        return plan.id;
    }
    QUuid addPlan(const DownloadPlan& plan) override
    {
        calls << QStringLiteral("add ") + plan.name;
        append(plan);
        return plan.id;
    }
    void updatePlan(const DownloadPlan& plan) override
    {
        calls << QStringLiteral("update ") + plan.name;
        QList<DownloadPlan> plans = m_settings.downloadPlans();
        // Matching is by id, so a renamed plan still replaces its stored entry in place. An
        // unknown id changes no entry and adds none, though the call is still logged.
        for (DownloadPlan& stored : plans) {
            if (stored.id == plan.id) {
                stored = plan;
                break;
            }
        }
        m_settings.setDownloadPlans(plans);
    }
    void deletePlan(const DownloadPlan& plan) override
    {
        calls << QStringLiteral("delete ") + plan.name;
        QList<DownloadPlan> plans = m_settings.downloadPlans();
        plans.removeIf([&plan](const DownloadPlan& stored) { return stored.id == plan.id; });
        m_settings.setDownloadPlans(plans);
    }
    PlanRunOutcome runPlan(const DownloadPlan& plan, PlanTrigger) override
    {
        calls << QStringLiteral("run ") + plan.name;
        return nextOutcome;
    }
    int selectPlanDevices(const DownloadPlan& plan) override
    {
        calls << QStringLiteral("select-plan ") + plan.name;
        return 0;
    }
    int selectTemplateDevices(PlanTemplate planTemplate) override
    {
        calls << QStringLiteral("select-template ") + RawValues::text(planTemplate);
        return 0;
    }
    void removeRetainedPlanFiles(const QUuid&) override { calls << QStringLiteral("remove-retained"); }
    void removeOrphanedPlanFiles(const QUuid&) override { calls << QStringLiteral("remove-orphaned"); }
    std::optional<qint64> freeDownloadBytes() override
    {
        ++freeReads;
        return freeBytes;
    }

private:
    void append(const DownloadPlan& plan)
    {
        QList<DownloadPlan> plans = m_settings.downloadPlans();
        plans << plan;
        m_settings.setDownloadPlans(plans);
    }

    // Held by reference, so the settings must outlive this object.
    AppSettings& m_settings;
};

namespace PlanFixtures {

// A planned file: "<name>" serving the devices, of `gigabytes` GB (none: size unknown).
inline PlanFile file(const QString& name, const QStringList& devices = {QStringLiteral("iPhone 16")},
                     std::optional<double> gigabytes = 5.0)
{
    PlanFile made;
    made.fileName = name;
    made.firmware.version = QStringLiteral("18.2");
    made.firmware.buildid = QStringLiteral("22C152");
    // With no size given, `filesize` keeps the default it has in a new `PlanFile`.
    if (gigabytes)
        made.firmware.filesize = qint64(*gigabytes * 1e9);
    // Identifiers are numbered from 1 by position, whatever the names: two devices get
    // "iPhone17,1" and "iPhone17,2".
    for (qsizetype i = 0; i < devices.size(); ++i) {
        made.deviceIdentifiers << QStringLiteral("iPhone17,%1").arg(i + 1);
        made.deviceNames << devices.at(i);
    }
    // `value(0)` gives an empty string when there are no devices, where `at(0)` would be out of
    // range.
    made.primaryIdentifier = made.deviceIdentifiers.value(0);
    return made;
}

inline DownloadPlan plan(const QString& name, QSet<PlanFamily> families = {PlanFamily::iPhone})
{
    DownloadPlan made;
    // A fresh id keeps two plans of the same name distinct, since update and delete match on id.
    made.id = QUuid::createUuid();
    made.name = name;
    made.families = std::move(families);
    return made;
}

} // namespace PlanFixtures
