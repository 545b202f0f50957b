#pragma once

#include "SettingsWindow/SettingsPage.h"

class AppGlyphIcon;
class QLabel;
struct SettingsPageInputs;

// The about page: the application's glyph (in the window's theme), name, version line and
// description, the support links and the statement that the user's data stays on this
// computer. It changes no setting.
class AboutSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    static constexpr double glyphSide = 78;

    explicit AboutSettingsPage(const SettingsPageInputs& inputs, QWidget* parent = nullptr);

    AppGlyphIcon* glyph() const { return m_glyph; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* versionLabel() const { return m_version; }

    void environmentChanged() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppGlyphIcon* m_glyph = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_description = nullptr;
};
