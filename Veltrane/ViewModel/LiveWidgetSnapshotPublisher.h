#pragma once

#include "ViewModel/WidgetSnapshotPublishing.h"

// Writes through WidgetSnapshot::publish (its own serial queue, atomic replace).
class LiveWidgetSnapshotPublisher final : public WidgetSnapshotPublishing
{
public:
    void publish(const WidgetSnapshot& snapshot) override { WidgetSnapshot::publish(snapshot); }
};
