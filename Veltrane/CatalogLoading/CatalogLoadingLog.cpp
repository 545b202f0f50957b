/*
 * Holds the one definition of the logging category its header declares.
 */
#include "CatalogLoading/CatalogLoadingLog.h"

Q_LOGGING_CATEGORY(catalogLoadingLog, "com.brenhold.veltrane.viewmodel")
