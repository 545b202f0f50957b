#pragma once

#include <QAbstractButton>

// A button that looks like a link: its text in the window's accent when enabled, in the
// tertiary colour when not, dimmed to 0.6 while pressed; its whole rectangle takes clicks.
// No background, border or padding. It takes focus from Tab and is pressed by Space or
// Return, like a push button.
class ThemedLinkButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ThemedLinkButton(const QString& text, QWidget* parent = nullptr);

    // The text colour and opacity for a state; `accent` is the window's tint.
    static QColor labelColor(bool enabled, const QColor& accent, const QColor& tertiary);
    static double labelOpacity(bool pressed);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
