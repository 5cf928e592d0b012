#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// "迁移到服务器": copies the whole local database into an empty database on a PostgreSQL
// server, shows the progress and the check per table, and switches this desk to the server
// when the copy is verified (the program then ends, to start afresh on the server).
class TfrmMoveToServer : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMoveToServer(QWidget* parent = nullptr);

    // Runs the move with the settings in the boxes; true when it was verified and the
    // settings switched.
    bool btnMoveClick();

private:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void showProgress(const QString& table, qint64 done, qint64 total);

    QLineEdit* edtDataSource = nullptr;
    QLineEdit* edtDatabase = nullptr;
    QLineEdit* edtUserID = nullptr;
    QLineEdit* edtPassword = nullptr;
    QProgressBar* pbMove = nullptr;
    QLabel* lblStep = nullptr;
    QPlainTextEdit* mmResult = nullptr;
    QPushButton* btnMove = nullptr;
    QPushButton* btnClose = nullptr;
    bool moving_ = false;
};

// The database page's item: administrators only (others see the help text), then the window.
void MoveDatabaseToServer(QWidget* parent = nullptr);
