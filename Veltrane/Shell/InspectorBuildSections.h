#pragma once

#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Shell/Kit/KitThemed.h"

#include <QList>
#include <QWidget>

#include <functional>

class AppSettings;
class IPSWViewModel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// One row of an inspector card: a symbol 18 points wide, a title, a spacer and an optional
// value; padded 12 points and read as one element. Message rows leave the value empty.
class InspectorInfoRow : public QWidget
{
    Q_OBJECT

public:
    InspectorInfoRow(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setTitle(const QString& title);
    void setValue(const QString& value);
    QString symbol() const { return m_symbol; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* valueLabel() const { return m_value; }
    void recolor();

private:
    QString m_symbol;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_value;
};

// A card of rows with a thin separator between neighbours (corner radius 9).
class InspectorCard : public QWidget
{
    Q_OBJECT

public:
    explicit InspectorCard(QWidget* parent = nullptr);

    // Replaces every row; the card owns them.
    void setRows(const QList<QWidget*>& rows);
    // Shows or hides a row given before, keeping the separators between visible rows only.
    void refreshSeparators();
    const QList<QWidget*>& rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QList<QWidget*> m_rows;
    QList<QWidget*> m_separators;
};

// The history section: the device's builds as the catalogue holds them (the first
// historyLimit), a summary row for the rest, and a row saying the list is partial or still
// loading. Rows are made again only when the list or its state changes.
class InspectorHistorySection : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    static constexpr int historyLimit = 40;

    InspectorHistorySection(IPSWViewModel& model, QWidget* parent = nullptr);

    void setDevice(const QString& identifier);
    void refresh();

    InspectorCard* card() const { return m_card; }
    // The build rows shown (not the message rows).
    int buildRowCount() const { return m_buildRows; }
    // The texts of the message rows, in order.
    QStringList messageTexts() const;

    void environmentChanged() override;

private:
    IPSWViewModel& m_model;
    QString m_identifier;
    InspectorCard* m_card;
    int m_buildRows = 0;
    // What the rows were made from, to skip remaking them.
    QList<IPSWFirmware> m_shown;
    QStringList m_shownMessages;
};

// The betas section: every beta build with a download button, or a row saying none are
// known or they are loading, and the warning under the card.
class InspectorBetasSection : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    InspectorBetasSection(IPSWViewModel& model, QWidget* parent = nullptr);

    void setDevice(const IPSWDevice& device);
    void refresh();

    InspectorCard* card() const { return m_card; }
    QList<QPushButton*> downloadButtons() const { return m_buttons; }
    QStringList messageTexts() const;
    QLabel* warningLabel() const { return m_warning; }

    void environmentChanged() override;

private:
    IPSWViewModel& m_model;
    IPSWDevice m_device;
    InspectorCard* m_card;
    QLabel* m_warning;
    QList<QPushButton*> m_buttons;
    QList<IPSWFirmware> m_shown;
    QStringList m_shownMessages;
};
