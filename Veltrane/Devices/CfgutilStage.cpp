#include "Devices/CfgutilStage.h"

#include <QString>

namespace CfgutilStages {

CfgutilStage classify(QStringView stepName)
{
    const QString lower = stepName.toString().toLower();
    const auto containsAny = [&lower](std::initializer_list<const char16_t*> words) {
        for (const char16_t* word : words) {
            if (lower.contains(QStringView(word)))
                return true;
        }
        return false;
    };
    if (containsAny({u"eras"}))
        return CfgutilStage::erasing;
    if (containsAny({u"install", u"restor", u"updat", u"flash"}))
        return CfgutilStage::installing;
    if (containsAny({u"verif", u"boot", u"finaliz"}))
        return CfgutilStage::verifying;
    return CfgutilStage::preparing;
}

} // namespace CfgutilStages
