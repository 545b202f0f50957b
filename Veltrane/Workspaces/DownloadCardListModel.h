#pragma once

#include "Workspaces/DownloadTaskCard.h"

#include <QAbstractListModel>
#include <QList>

// The download cards of a list, in the order shown. A new list of the same downloads in the
// same order changes only the rows whose card compares unequal (one dataChanged each), so a
// progress tick repaints exactly the cards it touched; any other new list resets the model.
class DownloadCardListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit DownloadCardListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Qt::DisplayRole and Qt::AccessibleTextRole: the card's accessibility label.
    QVariant data(const QModelIndex& index, int role) const override;

    const QList<DownloadTaskCard>& cards() const { return m_cards; }
    // A copy: what a caller does with a card (cancel, remove, …) may replace the list.
    DownloadTaskCard card(int row) const { return m_cards.at(row); }
    // The row of a device's card, or -1.
    int rowOf(const QString& identifier) const;
    void setCards(QList<DownloadTaskCard> cards);

private:
    QList<DownloadTaskCard> m_cards;
};
