#pragma once

#include "Transfers/TransferSummary.h"
#include "ViewModel/IPSWViewModel.h"
#include "ViewModel/TransferSummaryReading.h"

// The badge's and the widget's transfer figures, read from the model's own download tasks.
class ModelTransferSummaryReader final : public TransferSummaryReading
{
public:
    explicit ModelTransferSummaryReader(const IPSWViewModel& model) : m_model(model) {}

    int activeTransferCount() const override { return m_model.transferSummary().activeTransferCount(); }
    int failedDownloadBadgeCount() const override { return m_model.transferSummary().failedDownloadBadgeCount(); }
    QStringList activeTransferTitles() const override { return m_model.transferSummary().activeTransferTitles(); }

private:
    const IPSWViewModel& m_model;
};
