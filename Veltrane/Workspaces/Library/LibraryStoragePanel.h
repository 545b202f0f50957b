#pragma once

#include <QString>
#include <QWidget>

class AppSettings;
class IPSWViewModel;
class QLabel;
class QToolButton;

// The storage disclosure that closes the library page: how many files the library holds
// and their size tinted against the budget, the budget line, and where downloads go (a
// custom folder, selectable, or the managed folders with the home folder shortened to
// "~"). Closed at first; it follows the model and the settings.
class LibraryStoragePanel : public QWidget
{
    Q_OBJECT

public:
    LibraryStoragePanel(IPSWViewModel& model, AppSettings& settings, QWidget* parent = nullptr,
                        QString home = QString());

    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton* disclosure() const { return m_disclosure; }
    QLabel* filesValue() const { return m_files; }
    QLabel* storageValue() const { return m_storage; }
    QLabel* budgetLabel() const { return m_budget; } // hidden without a budget
    QLabel* destinationPaths() const { return m_paths; }
    // The unsigned files' list; hidden while there is none.
    QWidget* unsignedList() const { return m_unsigned; }
    // Shows `panel` (the library audit) at the end while the library holds a file.
    void setAuditPanel(QWidget* panel);
    QWidget* auditPanel() const { return m_audit; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshUnsigned();

    IPSWViewModel& m_model;
    AppSettings& m_settings;
    QString m_home;
    QToolButton* m_disclosure;
    QWidget* m_body;
    QLabel* m_files;
    QLabel* m_storage;
    QLabel* m_budget;
    QLabel* m_destinationNote;
    QLabel* m_paths;
    QWidget* m_audit = nullptr;
    QWidget* m_unsigned;
    QLabel* m_unsignedRows;
};
