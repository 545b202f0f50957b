#pragma once

#include "Onboarding/OnboardingKit.h"

#include <QPixmap>
#include <QWidget>

#include <memory>

class QMimeData;

// The application's icon as a drag source: a drag from it carries the application bundle's
// URL (FullDiskAccessChecker::appBundleItemProvider), to be dropped into the system's
// access list. A hand badge on its corner says it can be dragged.
class FdaDragIcon : public QWidget
{
    Q_OBJECT

public:
    struct Style
    {
        int side = 62;
        double shadowOpacity = 0.16;
        double shadowRadius = 7;
        int badgeSymbol = 11;
        int badgeOffset = 6;
        bool namedIconFallback = true; // the bundled icon when the application has none
    };

    FdaDragIcon(Style style, Onboarding::ColorSource tint, QWidget* parent = nullptr);

    // What a drag from the icon carries.
    static std::unique_ptr<QMimeData> dragData();
    // The icon shown: the application's window icon, else (when the style allows) the
    // bundled application icon, else nothing.
    static QPixmap iconImage(int side, bool namedIconFallback, qreal pixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Style m_style;
    Onboarding::ColorSource m_tint;
    QPoint m_pressAt;
    bool m_pressed = false;
};

// The drag guide: a dashed card holding the draggable icon and its explanation, and four
// numbered steps. The status banner and the setup access page show it with their own
// measures (Style); the colour comes from `tint` at every paint.
class FdaDragGuide : public QWidget
{
    Q_OBJECT

public:
    struct Style
    {
        // The drag card.
        int cardSpacing = 14;
        int cardPadding = 13;
        double cardRadius = 13;
        bool cardFullWidth = true;
        double fillOpacity = 0.06;
        double borderOpacity = 0.4;
        FdaDragIcon::Style icon;
        // Texts beside the icon.
        double titleSize = 12;
        double hintSize = 10;
        QString hintKey = QStringLiteral("welcome.fda.drag.hint");
        // The steps.
        bool stepsBoxed = true; // a box of their own (the banner) or in the guide's card
        int stepsSpacing = 7;
        int stepRowSpacing = 8;
        double numberSize = 8.5;
        int numberCircle = 18;
        double stepTextSize = 10;
        int guideSpacing = 13; // between the drag card and the steps

        static Style banner();
        static Style accessPage();
    };

    FdaDragGuide(Style style, Onboarding::ColorSource tint, QWidget* parent = nullptr);

    FdaDragIcon* icon() const { return m_icon; }

private:
    FdaDragIcon* m_icon;
};
