#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

// A widget that paints text itself (an item delegate's view, a drawn badge) says where: the
// window tests read these rectangles as they read labels, to find text that is cut (drawn
// in less room than it needs) or that overlaps other text. Production code only reports;
// nothing reads the rectangles outside the tests.
struct PaintedText
{
    QString text;
    QRect rect;   // where it is drawn, in the widget's coordinates
    QSize needed; // the room the whole text needs, at the width it is laid out in
};

class PaintedTextReporting
{
public:
    virtual ~PaintedTextReporting() = default;
    // The texts drawn at the widget's current size, in its coordinates.
    virtual QList<PaintedText> paintedTexts() const = 0;
};
