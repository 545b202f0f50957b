#pragma once

#include "Support/Problems/ProblemCode.h"

#include <QString>

#include <optional>

// Implemented by error types whose values may be reported to the maker. A value without a
// code is never reported; the detail is at most one short word (it is filtered again before
// it leaves the machine).
class DefectClassifiable
{
public:
    virtual ~DefectClassifiable() = default;

    virtual std::optional<ProblemCode> problemCode() const = 0;
    virtual QString problemDetail() const = 0;

protected:
    DefectClassifiable() = default;
    DefectClassifiable(const DefectClassifiable&) = default;
    DefectClassifiable& operator=(const DefectClassifiable&) = default;
};
