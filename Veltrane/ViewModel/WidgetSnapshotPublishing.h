#pragma once

#include "Model/WidgetSnapshot.h"

// Hands a snapshot to the widget's file writer and returns at once. Main thread.
class WidgetSnapshotPublishing
{
public:
    virtual ~WidgetSnapshotPublishing() = default;

    virtual void publish(const WidgetSnapshot& snapshot) = 0;
};
