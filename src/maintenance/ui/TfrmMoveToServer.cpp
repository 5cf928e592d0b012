/*
 * A modal window that takes PostgreSQL server settings, prefilled from the stored ones, and runs
 * MoveLocalDatabaseToServer when the move button is pressed. While the move runs, moving_ is set
 * and both buttons are disabled, and closeEvent and reject check moving_ so the window cannot be
 * closed mid-copy. Progress arrives through a callback into showProgress, which scales the copied
 * rows to the bar and lets the window repaint. On a verified result the program ends; on failure
 * the per-table report stays in the text box beside an error box.
 */
#include "maintenance/ui/TfrmMoveToServer.h"

#include "app/Permissions.h"
#include "app/Session.h"
#include "maintenance/DatabaseMaintenance.h"
#include "maintenance/ServerMove.h"
#include "storage/ADOHelper.h"
#include "storage/Dialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Gives each box an object name, so it can be found by that name (for example with findChild).
QLineEdit* lineEdit(const char* name, const QString& text, QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}
} // namespace

TfrmMoveToServer::TfrmMoveToServer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmMoveToServer"));
    setWindowTitle(QStringLiteral("迁移到数据库服务器"));
    // The boxes start from the stored settings, so a server chosen before is shown again.
    ServerSettings settings;
    ReadServerSettings(settings);

    auto* intro = new QLabel(
        QStringLiteral("把本机数据库（Data.db）的全部数据复制到 PostgreSQL 服务器上一个新建的"
                       "空数据库，复制后逐表核对行数和金额合计。\n本机的数据库文件保持不变；"
                       "核对无误后，本机改用服务器上的数据库。"),
        this);
    intro->setWordWrap(true);
    edtDataSource = lineEdit("edtDataSource", settings.dataSource, this);
    edtDataSource->setPlaceholderText(QStringLiteral("主机名或 主机名:端口"));
    edtDatabase = lineEdit("edtDatabase", settings.database, this);
    edtUserID = lineEdit("edtUserID", settings.userId, this);
    edtPassword = lineEdit("edtPassword", settings.password, this);
    edtPassword->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("服务器(DataSource)："), edtDataSource);
    form->addRow(QStringLiteral("数据库(Database)："), edtDatabase);
    form->addRow(QStringLiteral("用户(UserID)："), edtUserID);
    form->addRow(QStringLiteral("密码(Password)："), edtPassword);

    pbMove = new QProgressBar(this);
    pbMove->setObjectName(QStringLiteral("pbMove"));
    // The bar counts in thousandths, the same scale showProgress computes.
    pbMove->setRange(0, 1000);
    pbMove->setValue(0);
    lblStep = new QLabel(this);
    lblStep->setObjectName(QStringLiteral("lblStep"));
    mmResult = new QPlainTextEdit(this);
    mmResult->setObjectName(QStringLiteral("mmResult"));
    mmResult->setReadOnly(true);
    mmResult->setMinimumHeight(180);

    btnMove = new QPushButton(QStringLiteral("开始迁移"), this);
    btnMove->setObjectName(QStringLiteral("btnMove"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnMove, &QPushButton::clicked, this, &TfrmMoveToServer::btnMoveClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmMoveToServer::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnMove);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(pbMove);
    layout->addWidget(lblStep);
    layout->addWidget(mmResult);
    layout->addLayout(buttons);
    resize(620, 460);
}

void TfrmMoveToServer::showProgress(const QString& table, qint64 done, qint64 total) {
    // Thousandths of the current table: 250 of 1000 rows gives 250. A table with no rows (total 0)
    // shows 0 instead of dividing by zero. The product is formed in qint64, so a large table
    // cannot overflow before the division.
    pbMove->setValue(total > 0 ? int(done * 1000 / total) : 0);
    lblStep->setText(
        QStringLiteral("正在复制 %1（已复制 %2 / %3 行）").arg(table).arg(done).arg(total));
    // Only painting runs meanwhile: no click can start a second command.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TfrmMoveToServer::btnMoveClick() {
    // A second call while a move runs does nothing; processEvents already keeps clicks out, and
    // this also covers a direct call of this public method.
    if (moving_)
        return false;
    // Names are trimmed, but the password is kept exactly as typed.
    ServerSettings settings{edtDataSource->text().trimmed(), edtDatabase->text().trimmed(),
                            edtUserID->text().trimmed(), edtPassword->text(),
                            ServerTlsSettings()}; // TLS is set by hand in Config.ini
    // Only the database name is required here; the other boxes are passed on as they are.
    if (settings.database.isEmpty()) {
        ShowHintBox(QStringLiteral("请填写服务器上的数据库名称！"));
        return false;
    }
    moving_ = true;
    btnMove->setEnabled(false);
    btnClose->setEnabled(false);
    mmResult->clear();
    pbMove->setValue(0);
    lblStep->setText(QStringLiteral("正在连接 %1 …").arg(settings.describe()));
    // Lets the "connecting" text paint before the blocking call starts.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const MoveResult result = MoveLocalDatabaseToServer(
        settings, [this](const QString& table, qint64 done, qint64 total) {
            showProgress(table, done, total);
        });
    // The buttons come back on success and failure alike, so a failed move can be retried or the
    // window closed.
    moving_ = false;
    btnMove->setEnabled(true);
    btnClose->setEnabled(true);
    // The per-table report is shown whenever any table was reached, also after a failure, so the
    // user sees where it stopped.
    if (!result.tables.isEmpty())
        mmResult->setPlainText(MoveReportLines(result).join(u'\n'));
    // Either an unverified copy or any error text counts as failure.
    if (!result.verified || !result.error.isEmpty()) {
        lblStep->setText(QStringLiteral("迁移没有完成。"));
        ShowErrorBox(QStringLiteral("迁移到数据库服务器失败！\r\r") + result.error);
        return false;
    }
    pbMove->setValue(pbMove->maximum());
    lblStep->setText(QStringLiteral("迁移完成，核对无误。"));
    ShowDoneBox(QStringLiteral("数据已迁移到数据库服务器，核对无误。请重新运行程序！"));
    // After a verified move the program ends, so that it starts again on the server.
    EndProgram();
    return true;
}

// Closing by the title bar is ignored while moving_ is set.
void TfrmMoveToServer::closeEvent(QCloseEvent* event) {
    if (moving_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Escape and the close button both come here; they are ignored during a move.
void TfrmMoveToServer::reject() {
    if (!moving_)
        QDialog::reject();
}

void MoveDatabaseToServer(QWidget* parent) {
    // Without the right the window is never built.
    if (!Permissions::Check(Permissions::Right::MoveDatabaseToServer))
        return;
    TfrmMoveToServer window(parent);
    window.exec();
}
