#pragma once

#include "Shell/Kit/KitThemed.h"

#include <QPushButton>

class FeedbackMailComposer;

// The button that composes the feedback mail. `compact` is a small envelope and caption in
// the secondary colour without chrome (the overview's support row); `prominent` a standard
// button with the envelope.
class FeedbackButton : public QPushButton, public KitThemed
{
    Q_OBJECT

public:
    enum class Style { compact, prominent };

    FeedbackButton(Style style, FeedbackMailComposer& composer, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    void environmentChanged() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Style m_style;
};
