#pragma once

#include <QLoggingCategory>

// The system log of the catalogue loading ("Catalogue load failed unexpectedly: ..."). It
// shares the application model's category name, so one filter covers both.
Q_DECLARE_LOGGING_CATEGORY(catalogLoadingLog)
