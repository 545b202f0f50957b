/*
 * Keeps the cards as a flat list and finds a device's row by a linear scan. setCards() first
 * compares the identifiers row by row, then either resets the model or replaces single rows.
 */
#include "Workspaces/DownloadCardListModel.h"

DownloadCardListModel::DownloadCardListModel(QObject* parent) : QAbstractListModel(parent) {}

int DownloadCardListModel::rowCount(const QModelIndex& parent) const
{
    // In a flat list no card has children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant DownloadCardListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_cards.at(index.row()).accessibilityLabel();
    return {};
}

int DownloadCardListModel::rowOf(const QString& identifier) const
{
    for (qsizetype row = 0; row < m_cards.size(); ++row) {
        if (m_cards.at(row).device.identifier == identifier)
            return int(row);
    }
    return -1;
}

void DownloadCardListModel::setCards(QList<DownloadTaskCard> cards)
{
    bool sameRows = cards.size() == m_cards.size();
    // Stops at the first difference, and does not start when the sizes differ, so both lists can
    // be indexed. [A, B] followed by [B, A] fails at row 0 and resets.
    for (qsizetype row = 0; sameRows && row < cards.size(); ++row)
        sameRows = cards.at(row).device.identifier == m_cards.at(row).device.identifier;
    if (!sameRows) {
        beginResetModel();
        m_cards = std::move(cards);
        endResetModel();
        return;
    }
    for (qsizetype row = 0; row < cards.size(); ++row) {
        if (cards.at(row) == m_cards.at(row))
            continue;
        m_cards[row] = std::move(cards[row]);
        const QModelIndex changed = index(int(row));
        Q_EMIT dataChanged(changed, changed);
    }
}
