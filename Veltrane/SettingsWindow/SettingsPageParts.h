#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/PaintedTextReporting.h"
#include "Shell/Kit/SymbolName.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <optional>

// Small pieces the settings pages share: coloured labels, dividers, faint rounded boxes
// and labels with a symbol.

// A plain-text label in one of the page's text colours, recoloured when the window's
// colour scheme changes. The role may change while the label lives (a detail that turns
// orange for a destructive choice).
class SettingsRoleLabel : public QLabel, public KitThemed
{
    Q_OBJECT

public:
    enum class Role { primary, secondary, tertiary, orange, red };

    SettingsRoleLabel(const QString& text, const QFont& font, Role role, QWidget* parent = nullptr);

    Role role() const { return m_role; }
    void setRole(Role role);

    void environmentChanged() override;

private:
    Role m_role;
};

// A one-point line in the primary colour, faint, across the width.
class SettingsDivider : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A box filled with the primary colour at a low opacity in a rounded rectangle; its
// content goes in its layout.
class SettingsFillBox : public QWidget
{
    Q_OBJECT

public:
    SettingsFillBox(double opacity, double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity;
    double m_radius;
};

// A symbol followed by a text, as labels of control rows and warnings show them; the
// symbol takes the text's colour.
class SettingsSymbolLabel : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    // `wrap` false: the text stays on one line (a control row's label, which stacks instead).
    SettingsSymbolLabel(SymbolName symbol, const QString& text, const QFont& font, SettingsRoleLabel::Role role,
                        QWidget* parent = nullptr, bool wrap = true);

    SettingsRoleLabel* label() const { return m_label; }
    QString symbolName() const { return m_symbol.toString(); }
    void setSymbol(SymbolName symbol);
    void setText(const QString& text);
    void setRole(SettingsRoleLabel::Role role);

    void environmentChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolName m_symbol;
    int m_side;
    SettingsRoleLabel* m_label;
};

// A file path in a small monospaced font, secondary colour, wrapped anywhere (a path is
// one long word) rather than cut. It takes focus from a click; Ctrl+C or its context menu
// copies the whole path.
class SettingsPathText : public QWidget, public PaintedTextReporting
{
    Q_OBJECT

public:
    SettingsPathText(const QString& path, double pointSize, QWidget* parent = nullptr);

    QString text() const { return m_path; }
    void setText(const QString& path);
    void copy() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QList<PaintedText> paintedTexts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QRect textRect(int width) const;

    QString m_path;
};

// A one-line text field whose border stays visible on a card in both colour schemes (the
// style's own frame fades into a dark card). Draws a one-point rounded outline in the
// primary colour, faint, over the style's frame.
class SettingsLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit SettingsLineEdit(QWidget* parent = nullptr);

    // The same outline around any widget's rectangle (used by multi-line fields too).
    static void drawOutline(QWidget* widget, bool focused);

protected:
    void paintEvent(QPaintEvent* event) override;
};
