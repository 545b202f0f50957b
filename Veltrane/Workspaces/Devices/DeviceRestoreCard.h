#pragma once

#include "Devices/DeviceFirmwareOption.h"
#include "Devices/DeviceRefusal.h"
#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Workspaces/Devices/DeviceDetailModel.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>

#include <functional>
#include <optional>

class AdaptiveButtonRow;
class DeviceBadge;
class QPushButton;
class RefusalNote;
class ToneLabel;
class ToneSymbol;

// One firmware the device can be restored with: a radio mark, the platform and version
// over the build, and its badges. A button: Space or a click picks it.
class FirmwareOptionRow : public QAbstractButton
{
    Q_OBJECT

public:
    explicit FirmwareOptionRow(QWidget* parent = nullptr);

    void setRow(const DeviceDetailModel::OptionRow& row, bool chosen, const QColor& tint);
    const QString& optionID() const { return m_id; }
    bool isChosen() const { return m_chosen; }
    QStringList badgeTexts() const;
    QString titleText() const;

    static constexpr int maximumBadges = 3;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_id;
    bool m_chosen = false;
    QColor m_tint;
    ToneSymbol* m_mark;
    ToneLabel* m_title;
    ToneLabel* m_build;
    QList<DeviceBadge*> m_badges;
};

// The restore card of the device detail: the firmware options (at most six listed), the
// restore button for the chosen one, the choose-file button and the restore's refusal.
// Its rows and buttons are made once and updated in place.
class DeviceRestoreCard : public PremiumSurface, public KitThemed
{
    Q_OBJECT

public:
    struct State
    {
        bool hasIdentifier = false;
        QString identifier;
        QList<DeviceFirmwareOption> options;
        std::optional<DeviceFirmwareOption> chosen;
        std::optional<DeviceFirmwareOption> preferred;
        std::optional<DeviceRefusal> refusal;
    };

    DeviceRestoreCard(std::function<void(const QString& optionID)> pick, std::function<void()> restore,
                      std::function<void()> chooseFile, QWidget* parent = nullptr);

    void update(const State& state, const QColor& tint);

    QList<FirmwareOptionRow*> shownRows() const;
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* chooseFileButton() const { return m_chooseFile; }
    // The note under the buttons, or null when none is shown.
    RefusalNote* refusalNote() const;
    // The label shown in place of the rows ("devices.restore.model_unknown" or
    // ".no_firmware"), or empty.
    QString placeholderText() const;

    void environmentChanged() override;

private:
    std::function<void(const QString&)> m_pick;
    std::function<void()> m_restoreAction;
    std::function<void()> m_chooseFileAction;
    QWidget* m_placeholder;
    ToneSymbol* m_placeholderSymbol;
    ToneLabel* m_placeholderText;
    QWidget* m_rowsBox;
    QList<FirmwareOptionRow*> m_rows;
    QPushButton* m_restore;
    QPushButton* m_chooseFile;
    RefusalNote* m_note;
    SymbolName m_restoreSymbol = "arrow.down.circle"_sym;
};
