#pragma once

#include "Model/ActivityLogEntry.h"
#include "Shell/Kit/PaintedTextReporting.h"
#include "Support/Json/Date.h"
#include "Workspaces/DownloadTaskCardLayout.h"

#include <QList>
#include <QWidget>

#include <functional>

// The overview's newest log entries on one card, painted by the card itself (at most five
// rows, so no list of widgets): the kind's symbol, title and message, and how long ago.
// Without entries it says that the log is empty.
class RecentActivityCard : public QWidget, public PaintedTextReporting
{
    Q_OBJECT

public:
    explicit RecentActivityCard(std::function<Date()> now, QWidget* parent = nullptr);

    // The first `limit` entries are shown.
    void setEntries(const QList<ActivityLogEntry>& entries, int limit);
    int rowCount() const { return int(m_entries.size()); }
    int dividerCount() const { return m_entries.isEmpty() ? 0 : int(m_entries.size()) - 1; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QList<PaintedText> paintedTexts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct RowLayout
    {
        int top = 0;
        int height = 0;
        QRect symbol;
        QList<CardText> texts;
    };
    QList<RowLayout> layoutRows(int width) const;

    std::function<Date()> m_now;
    QList<ActivityLogEntry> m_entries;
};
