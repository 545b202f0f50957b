#pragma once

#include "Model/DownloadState.h"
#include "Shell/Kit/SymbolName.h"

#include <QColor>
#include <QString>

// How a download state is shown: its tint, symbol and localised title. The state's
// payload (progress, file, error text) plays no part.
namespace DownloadStatePresentation {

// `dark`: the scheme, for the idle state's secondary label colour.
QColor statusTint(const DownloadState& state, bool dark = false);
SymbolName statusSymbol(const DownloadState& state);
QString statusTitleKey(const DownloadState& state);
QString statusTitle(const DownloadState& state);

} // namespace DownloadStatePresentation
