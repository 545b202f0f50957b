// Apple build numbers: each line of the input is parsed; the parsed ones sort by an order
// that is irreflexive, asymmetric and agrees with equality.

#include "FuzzInput.h"

#include "Catalogue/AppleBuildNumber.h"
#include "Model/NumericStringOrder.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines = FuzzInput::text(data, size).split(u'\n');
    QList<AppleBuildNumber> builds;
    for (const QString& line : lines) {
        if (std::optional<AppleBuildNumber> build = AppleBuildNumber::parse(line); build && builds.size() < 200)
            builds.append(*build);
        (void)NumericStringOrder::compare(line, lines.front());
    }
    for (const AppleBuildNumber& a : builds) {
        FuzzInput::require(!(a < a) && a == a, "a build is not equal to itself");
        for (const AppleBuildNumber& b : builds) {
            FuzzInput::require(!(a < b && b < a), "builds sort both ways");
            FuzzInput::require((a == b) == (!(a < b) && !(b < a)), "equality and order disagree");
        }
    }
    std::sort(builds.begin(), builds.end());
    return 0;
}
