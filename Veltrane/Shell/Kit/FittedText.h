#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

// One line of text that shrinks to fit its width, down to a smallest scale of its font,
// and is cut with an ellipsis after that: the metric tile's value.
struct FittedText
{
    QFont font;
    QString text;

    static FittedText fit(const QString& text, const QFont& font, double width, double minimumScale);
};

class FittedTextLabel : public QWidget
{
    Q_OBJECT

public:
    FittedTextLabel(const QString& text, const QFont& font, double minimumScale, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    // A new value (a live count): refitted and repainted, nothing rebuilt.
    void setText(const QString& text);
    FittedText fitted() const;
    QString text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    double m_minimumScale;
    QColor m_color;
};
