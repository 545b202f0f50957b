#pragma once

#include "Model/LocalFirmwareRecord.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The local and newest versions of a file's device when a newer build exists.
struct LibraryUpdateInfo
{
    QString local;
    QString latest;

    friend bool operator==(const LibraryUpdateInfo&, const LibraryUpdateInfo&) = default;
};

// One row of the library's view: a device group's header, or a file drawn as a card (grid)
// or a row (list).
struct LibraryItem
{
    enum class Kind { header, file };

    Kind kind = Kind::file;
    // A file's group (its header's id); empty in the flat layout.
    QString groupID;

    // Header.
    QString title;
    std::optional<QString> identifier;
    qsizetype recordCount = 0;
    qint64 totalBytes = 0;
    qsizetype unsignedCount = 0;
    bool expanded = true;

    // File: the record it shows, kept by whoever made the item (the model's content for
    // the model's rows) for as long as the item.
    const LocalFirmwareRecord* record = nullptr;
    bool isUnsigned = false;
    std::optional<LibraryUpdateInfo> update;
    bool hasUpdateAction = false;
};

// What the view shows: the page's filtered and sorted records, flat or grouped by device,
// with the facts every card needs. Main thread.
struct LibraryContent
{
    QList<LocalFirmwareRecord> records;
    // The records shown, in their order, as indices into `records` (so a filtered, sorted
    // view of a shared list copies no record); none: all of `records` in their order.
    std::optional<QList<qsizetype>> shown;
    bool groupedByDevice = false;
    // Device identifier to catalogue name, for the groups' titles.
    QHash<QString, QString> deviceNames;
    QSet<QString> unsignedFileNames;
    // Device identifier to its update.
    QHash<QString, LibraryUpdateInfo> updates;

    qsizetype shownCount() const { return shown ? shown->size() : records.size(); }
    // The index into `records` of the i-th record shown.
    qsizetype shownIndex(qsizetype i) const { return shown ? shown->at(i) : i; }
    // The records shown, in order (a copy of each unless all are shown).
    QList<LocalFirmwareRecord> shownRecords() const;
};

// The library's rows: in the flat layout one per file, grouped one header per device
// group followed by its files while the group is expanded. Groups start expanded; folding
// one keeps its header and removes its files (only that group's rows come and go). Which
// groups are folded is kept across contents (a group that leaves and comes back stays
// folded) until the page goes. A file's row refers to its record in the content, which
// the model keeps as long as the rows; records are never copied into rows.
class LibraryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit LibraryModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // A copy: what a caller does with a row (fold a group, delete a file) may rebuild the rows.
    LibraryItem item(int row) const { return m_items.at(row); }
    const QList<LibraryItem>& items() const { return m_items; }
    // The row of a file by its record id, or of a header by its group id; -1 when absent.
    int rowOfFile(const QString& recordID) const;
    int rowOfGroup(const QString& groupID) const;

    void setContent(LibraryContent content);
    const LibraryContent& content() const { return m_content; }

    bool isExpanded(const QString& groupID) const { return !m_collapsed.contains(groupID); }
    void setExpanded(QString group, bool expanded);
    void toggleExpanded(QString groupID) { setExpanded(groupID, !isExpanded(groupID)); }

private:
    // A device group: its header and its files, as indices into the content's records.
    struct Group
    {
        LibraryItem header;
        QList<qsizetype> records;
    };

    // Makes the groups and rows of `content` (whose records the rows refer to).
    void derive(const LibraryContent& content, const QList<bool>& unsignedRecords, QList<Group>& groups,
                QList<LibraryItem>& items) const;
    LibraryItem fileItem(const LibraryContent& content, const QList<bool>& unsignedRecords, qsizetype index,
                         const QString& groupID) const;
    // The row of the group's header, from the groups' sizes.
    int headerRow(qsizetype group) const;

    LibraryContent m_content;
    QList<Group> m_groups;
    QList<LibraryItem> m_items;
    // Whether each of the content's records is unsigned; kept while the records (the same
    // shared list) and the unsigned names stay, so a search or a sort looks no name up.
    QList<bool> m_unsignedRecords;
    QSet<QString> m_collapsed;
};
