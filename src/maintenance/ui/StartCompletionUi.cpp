#include "maintenance/ui/StartCompletionUi.h"

#include "maintenance/DatabaseCompletion.h"

#include <QProgressDialog>
#include <algorithm>

namespace {
constexpr int kProgressSteps = 1000;
}

QString CompleteDatabaseShowingProgress() {
    QProgressDialog progress(QStringLiteral("正在为操作日志逐行计算校验值（只需这一次），请稍候……"),
                             QString(), 0, kProgressSteps);
    progress.setObjectName(QStringLiteral("dlgChainProgress"));
    progress.setWindowTitle(QStringLiteral("补全数据库"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    // A modal progress dialog handles the window's events as its value moves, so the start
    // never looks frozen while the rows are hashed.
    const QString problem = CompleteDatabaseAtStart([&](qint64 lastId, qint64 highestId) {
        if (highestId > 0)
            progress.setValue(int(kProgressSteps * std::min(lastId, highestId) / highestId));
    });
    progress.reset();
    return problem;
}
