#pragma once

#include "Settings/InterfaceDensity.h"
#include "Shell/Kit/KitThemed.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AppSettings;
class BannerBackdrop;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class UiContext;

// The frame every workspace page is built from: one header, one readable content column and
// the density's spacings. Titles and subtitles arrive translated. The views follow the
// density and banner settings and the window's compact flag (UiContext) while they are
// shown; nothing is rebuilt on a change.
namespace WorkspaceMetrics {

constexpr int maximumColumnWidth = 1360;
// Side padding of header and column (also the column's default bottom padding).
int sidePadding(InterfaceDensity density);
// Spacing between the blocks of a scrolling page.
int blockSpacing(InterfaceDensity density);

} // namespace WorkspaceMetrics

// Title (28 points bold, 22 when compact) and subtitle (regular only; the compact header
// gives it as its accessible description). Drawn over the header banner, in light text,
// unless the banner background is off.
class WorkspaceHeader : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    WorkspaceHeader(const QString& title, const QString& subtitle, AppSettings& settings, QWidget* parent = nullptr);

    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);
    // True when the header draws over a banner (the effective banner is not off).
    bool drawsOverBanner() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QMargins columnMargins() const;

    void environmentChanged() override;

Q_SIGNALS:
    void compactChanged(bool compact);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void recolor();

    AppSettings& m_settings;
    QString m_subtitleText;
    bool m_compact = false;
    QPointer<UiContext> m_context;
    BannerBackdrop* m_banner;
    QWidget* m_column;
    QVBoxLayout* m_stack;
    QLabel* m_title;
    QLabel* m_subtitle;
};

// Content centred in a column of at most 1360 points with the density's side paddings,
// `top` above and `bottom` (none: the side padding) below.
class WorkspaceColumn : public QWidget
{
    Q_OBJECT

public:
    WorkspaceColumn(AppSettings& settings, int top, std::optional<int> bottom, QWidget* parent = nullptr);

    void setPadding(int top, std::optional<int> bottom);
    // The stack the content goes into.
    QVBoxLayout* stack() const { return m_stack; }
    QWidget* column() const { return m_column; }

private:
    void relayout();

    AppSettings& m_settings;
    int m_top;
    std::optional<int> m_bottom;
    QWidget* m_column;
    QVBoxLayout* m_stack;
};

// A page whose header scrolls away with its content (overview, devices, plans).
class WorkspacePage : public QWidget
{
    Q_OBJECT

public:
    WorkspacePage(const QString& title, const QString& subtitle, AppSettings& settings, QWidget* parent = nullptr);

    void addBlock(QWidget* block);
    WorkspaceHeader* header() const { return m_header; }
    QScrollArea* scrollArea() const { return m_scroll; }
    WorkspaceColumn* content() const { return m_content; }

private:
    AppSettings& m_settings;
    QScrollArea* m_scroll;
    WorkspaceHeader* m_header;
    WorkspaceColumn* m_content;
};

// A page with a fixed header and controls band above scrolling content (catalog, library,
// transfers, activity).
class WorkspaceBrowserPage : public QWidget
{
    Q_OBJECT

public:
    WorkspaceBrowserPage(const QString& title, const QString& subtitle, AppSettings& settings,
                         QWidget* parent = nullptr);

    void addControl(QWidget* control);
    void addContent(QWidget* content);
    // Content that fills the height below the controls and scrolls itself (a list view):
    // the page's own scroll area then never has more than the visible height to show.
    void addFillingContent(QWidget* content);
    WorkspaceHeader* header() const { return m_header; }
    WorkspaceColumn* controls() const { return m_controls; }
    WorkspaceColumn* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    void applyCompact(bool compact);

    WorkspaceHeader* m_header;
    WorkspaceColumn* m_controls;
    QWidget* m_divider;
    QScrollArea* m_scroll;
    QVBoxLayout* m_innerStack;
    WorkspaceColumn* m_content;
};
