#pragma once

#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"

#include <QAbstractButton>
#include <QFrame>
#include <QList>

#include <functional>

class AppSettings;
class IPSWViewModel;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class ThemedLinkButton;

// One build of the picker: its version (with the unsigned suffix when Apple no longer signs
// it), its build identifier and size, and a download symbol. A click queues that build.
class CatalogBuildRow : public QAbstractButton
{
    Q_OBJECT

public:
    CatalogBuildRow(const IPSWFirmware& firmware, QWidget* parent = nullptr);

    const IPSWFirmware& firmware() const { return m_firmware; }
    // "21F79 · 6.2 GB", leaving out a missing size.
    static QString detailText(const IPSWFirmware& firmware);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IPSWFirmware m_firmware;
    QString m_detail;
};

// The popup under a card's chevron that lists every build the catalogue knows for one
// device (and its betas when the settings show them), filtered by a search field; one click
// queues that exact build and closes it. It closes itself when a catalogue load starts,
// is shown disabled while one runs, and calls `dismissed` once whenever it closes (so the
// page clears its flag). Every opening is a new picker, so the search starts empty.
class CatalogVersionPicker : public QFrame
{
    Q_OBJECT

public:
    CatalogVersionPicker(IPSWDevice device, IPSWViewModel& model, AppSettings& settings,
                         std::function<void()> dismissed, QWidget* parent = nullptr);
    ~CatalogVersionPicker() override;

    static constexpr int pickerWidth = 420;
    static constexpr int listHeight = 340;

    // The builds whose version or build identifier contains the trimmed search
    // (case-insensitive), in the order given; all of them without a search.
    static QList<IPSWFirmware> filtered(const QList<IPSWFirmware>& builds, const QString& search);

    // Shows the picker under `anchor` (global coordinates).
    void popUp(const QRect& anchor);

    const IPSWDevice& device() const { return m_device; }
    QLineEdit* searchField() const { return m_search; }
    QLabel* emptyLabel() const { return m_empty; }
    QWidget* partialNotice() const { return m_partial; }
    QWidget* betaSection() const { return m_betas; }
    QLabel* noBetasLabel() const { return m_noBetas; }
    // The build rows the search leaves shown, catalogue builds first.
    QList<CatalogBuildRow*> shownBuildRows() const;
    QList<CatalogBuildRow*> shownBetaRows() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildRows();
    void applySearch();
    void refreshState();
    void choose(const IPSWFirmware& firmware);
    void finish();

    IPSWDevice m_device;
    IPSWViewModel& m_model;
    AppSettings& m_settings;
    std::function<void()> m_dismissed;
    bool m_wasLoading = false;
    bool m_finished = false;

    QLineEdit* m_search;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QLabel* m_empty;
    QWidget* m_buildBox;
    QVBoxLayout* m_buildStack;
    QWidget* m_partial;
    QProgressBar* m_partialBusy;
    ThemedLinkButton* m_partialRetry;
    QWidget* m_betas;
    QWidget* m_noBetasRow;
    QLabel* m_noBetas;
    ThemedLinkButton* m_betaRetry;
    QWidget* m_betaBox;
    QVBoxLayout* m_betaStack;
    QList<CatalogBuildRow*> m_buildRows;
    QList<CatalogBuildRow*> m_betaRows;
};
