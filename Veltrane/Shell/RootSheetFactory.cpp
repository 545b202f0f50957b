/*
 * Fills the four root sheets with one generic layout: a bold heading, a line of text and a row of
 * buttons. The factory methods differ just in the localized texts and in which actions they pair
 * with which button, and placeholderSheet() does all the building. Pressing a button runs its
 * action and nothing else, so closing the sheet is left to the caller.
 */
#include "Shell/RootSheetFactory.h"

#include "Support/L10n/L10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

// The returned widget has no parent, so the caller has to take ownership. Buttons appear from left
// to right in the order given.
QWidget* placeholderSheet(const QString& title, const QString& message,
                          std::vector<std::pair<QString, std::function<void()>>> buttons)
{
    auto* sheet = new QWidget;
    sheet->setMinimumWidth(440);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(10);
    auto* heading = new QLabel(title, sheet);
    // Plain text keeps a version string in the title from being read as markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* body = new QLabel(message, sheet);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    layout->addWidget(body);
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* last = nullptr;
    // A non-const reference, so that the action can be moved into the click handler instead of
    // copied.
    for (auto& [text, action] : buttons) {
        auto* button = new QPushButton(text, sheet);
        // The check inside lets a caller leave an action empty: the button then does nothing,
        // where calling an empty std::function would throw.
        QObject::connect(button, &QPushButton::clicked, sheet, [action = std::move(action)] {
            if (action)
                action();
        });
        row->addWidget(button);
        last = button;
    }
    // The last button becomes the default, the one Enter presses in a dialog, so the order of the
    // list matters.
    if (last)
        last->setDefault(true);
    layout->addLayout(row);
    return sheet;
}

} // namespace

QWidget* PlaceholderRootSheets::makeWelcome(std::function<void()> onContinue)
{
    return placeholderSheet(L10n::tr(QStringLiteral("root.welcome.title")),
                            L10n::tr(QStringLiteral("root.welcome.message")),
                            {{L10n::tr(QStringLiteral("root.sheet.continue")), std::move(onContinue)}});
}

// Uses two of the five setup actions; the folder reset and the access status callbacks have no
// button here.
QWidget* PlaceholderRootSheets::makeSetup(SetupActions actions)
{
    return placeholderSheet(
        L10n::tr(QStringLiteral("root.setup.title")), L10n::tr(QStringLiteral("root.setup.message")),
        {{L10n::tr(QStringLiteral("root.setup.choose_folder")), std::move(actions.chooseCustomDownloadDirectory)},
         {L10n::tr(QStringLiteral("root.sheet.finish")), std::move(actions.onFinish)}});
}

QWidget* PlaceholderRootSheets::makeWhatsNew(const QString& version, std::function<void()> onDismiss)
{
    return placeholderSheet(L10n::tr(QStringLiteral("root.whats_new.title %@"), version),
                            L10n::tr(QStringLiteral("root.whats_new.message")),
                            {{L10n::tr(QStringLiteral("root.sheet.continue")), std::move(onDismiss)}});
}

// Download comes last and is therefore the default button.
QWidget* PlaceholderRootSheets::makeUpdate(const AppUpdateManifest& manifest, UpdateActions actions)
{
    return placeholderSheet(L10n::tr(QStringLiteral("root.update.title %@"), manifest.version),
                            L10n::tr(QStringLiteral("root.update.message")),
                            {{L10n::tr(QStringLiteral("root.update.skip")), std::move(actions.onSkip)},
                             {L10n::tr(QStringLiteral("root.update.later")), std::move(actions.onLater)},
                             {L10n::tr(QStringLiteral("root.update.download")), std::move(actions.onDownload)}});
}
