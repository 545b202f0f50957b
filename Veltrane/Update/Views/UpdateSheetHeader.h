#pragma once

#include "Shell/Kit/KitThemed.h"

#include <QWidget>

class AppGlyphIcon;
class QLabel;

// The head of the update and what's-new sheets: the application glyph (54, in the window's
// theme and scheme), then the title above the subtitle (4 apart), top-aligned, 14 apart.
class UpdateSheetHeader : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    static constexpr double glyphSide = 54;

    UpdateSheetHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    AppGlyphIcon* glyph() const { return m_glyph; }

    void environmentChanged() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppGlyphIcon* m_glyph;
    QLabel* m_title;
    QLabel* m_subtitle;
};
