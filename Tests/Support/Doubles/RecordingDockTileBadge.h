#pragma once

#include "Platform/DockTileBadging.h"

#include <QStringList>

// A badge for tests: keeps every label it is given, in order.
class RecordingDockTileBadge final : public DockTileBadging
{
public:
    void setBadgeLabel(const QString& label) override { labels.append(label); }

    QStringList labels;
};
