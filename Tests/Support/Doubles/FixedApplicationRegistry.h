#pragma once

#include "Platform/ApplicationRegistry.h"

#include <QHash>

// A registry for tests: answers the bundle folders it was given for each identifier,
// in the given order, and nothing for any other identifier.
class FixedApplicationRegistry final : public ApplicationRegistry
{
public:
    explicit FixedApplicationRegistry(QHash<QString, QStringList> applications = {})
        : m_applications(std::move(applications))
    {
    }

    QStringList applications(const QString& bundleIdentifier) const override
    {
        return m_applications.value(bundleIdentifier);
    }

private:
    QHash<QString, QStringList> m_applications;
};
