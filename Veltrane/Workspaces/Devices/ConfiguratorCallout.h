#pragma once

#include "Devices/ConfiguratorStatus.h"
#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SurfaceFrame.h"

#include <functional>

class QPushButton;
class ToneLabel;
class ToneSymbol;
class URLOpening;

// Why device work is unavailable while Apple Configurator's tool is not ready: the status's
// symbol on an orange tile, the title, the status's own explanation and why it matters, a
// link to get Apple Configurator (only when it is missing or untrusted) and a re-check
// button that runs `recheck`. Updated in place with setStatus().
class ConfiguratorCallout : public PremiumSurface, public KitThemed
{
    Q_OBJECT

public:
    ConfiguratorCallout(const ConfiguratorStatus& status, URLOpening& browser, std::function<void()> recheck,
                        QWidget* parent = nullptr);

    void setStatus(const ConfiguratorStatus& status);

    QString statusSymbol() const;
    QPushButton* storeButton() const { return m_store; }
    QPushButton* recheckButton() const { return m_recheck; }
    QString detailText() const;

    void environmentChanged() override;

private:
    URLOpening& m_browser;
    std::function<void()> m_recheck_action;
    ToneSymbol* m_symbol;
    ToneLabel* m_detail;
    QPushButton* m_store;
    QPushButton* m_recheck;
};
