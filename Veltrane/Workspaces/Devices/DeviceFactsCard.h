#pragma once

#include "Shell/Kit/SurfaceFrame.h"
#include "Workspaces/Devices/DeviceDetailModel.h"

#include <QList>

class QGridLayout;
class ToneSymbol;
class QPushButton;
class ToneLabel;

// What cfgutil reported about the device, as a grid of facts (as many columns of at least
// 170 points as fit), and for a normal device whose details were never read, a hint with a
// button that reads them. The cells are made once and reused: update() never rebuilds them.
class DeviceFactsCard : public PremiumSurface
{
    Q_OBJECT

public:
    explicit DeviceFactsCard(std::function<void()> readDetails, QWidget* parent = nullptr);

    void update(const QList<DeviceDetailModel::Fact>& facts, bool showsReadDetails, const QString& hint,
                bool readEnabled);

    // The titles and values shown, in order.
    QStringList shownTitles() const;
    QStringList shownValues() const;
    QPushButton* readButton() const { return m_read; }
    bool showsReadRow() const;
    QString hintText() const;
    int columnCount() const { return m_columns; }

    static constexpr int minimumColumnWidth = 170;
    static constexpr int maximumFacts = 8;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Cell
    {
        QWidget* widget = nullptr;
        ToneSymbol* symbol = nullptr;
        ToneLabel* title = nullptr;
        ToneLabel* value = nullptr;
    };

    void arrange();

    std::function<void()> m_readDetails;
    QWidget* m_grid;
    QGridLayout* m_gridLayout;
    QList<Cell> m_cells;
    int m_shown = 0;
    int m_columns = 0;
    QWidget* m_readRow;
    ToneLabel* m_hint;
    QPushButton* m_read;
};
