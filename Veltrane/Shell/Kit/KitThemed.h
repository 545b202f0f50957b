#pragma once

// A kit widget whose colours come from the environment (KitEnvironment) rather than from
// its own inputs alone: it is told when the environment of its window changes, and
// recolours its labels. Painted colours are read at every paint and need no hook.
class KitThemed
{
public:
    virtual ~KitThemed() = default;
    virtual void environmentChanged() = 0;
};
