#pragma once

#include "Statuslet/Provider.h"
#include "Statuslet/WidgetStyle.h"

#include <QLabel>
#include <QWidget>

class QStackedLayout;

namespace Statuslet {

// A text on one line, cut at its end with "…" when it is wider than its room. Always plain text.
class OneLineLabel : public QWidget
{
public:
    explicit OneLineLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // The text as drawn at the present width.
    QString shownText() const;
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

// A symbol of the widget's set at a fixed size.
class SymbolView : public QWidget
{
public:
    SymbolView(Symbol symbol, int side, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    Symbol symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol m_symbol;
    QColor m_color;
};

// Draws one timeline entry: with a snapshot, the header, one headline (in progress, else
// updates, else up to date), up to two title rows under the in-progress headline and the
// footer with the library count and, above 0, the failed count; without one, a neutral
// notice and no counts. Small and medium show the same elements; only the room differs.
// Light or dark follows the palette's window colour. The children are made once;
// setEntry() only changes their texts and visibility.
class StatusWidgetView : public QWidget
{
public:
    explicit StatusWidgetView(QWidget* parent = nullptr);

    void setEntry(const Entry& entry);
    const Entry& entry() const { return m_entry; }

    // The parts, named for tests and pictures.
    bool showsSnapshot() const;
    QLabel* headline() const { return m_headline; }
    OneLineLabel* titleRow(int index) const { return m_titles[index]; }
    QLabel* libraryCount() const { return m_libraryCount; }
    QWidget* failedLabel() const { return m_failed; }
    QLabel* failedCount() const { return m_failedCount; }
    QWidget* emptyState() const { return m_emptyPage; }

    static constexpr int maximumTitleRows = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildSnapshotPage();
    void buildEmptyPage();
    void applyColors();
    void applyTexts();
    bool isDark() const;

    Entry m_entry;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_snapshotPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    SymbolView* m_headerSymbol = nullptr;
    OneLineLabel* m_headerText = nullptr;
    QLabel* m_headline = nullptr;
    OneLineLabel* m_titles[maximumTitleRows] = {};
    SymbolView* m_librarySymbol = nullptr;
    QLabel* m_libraryCount = nullptr;
    QWidget* m_failed = nullptr;
    SymbolView* m_failedSymbol = nullptr;
    QLabel* m_failedCount = nullptr;
    SymbolView* m_emptySymbol = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyMessage = nullptr;
    bool m_applyingColors = false;
};

} // namespace Statuslet
