#pragma once
#include "app/Permissions.h"
#include "app/ui/AppIcons.h"

#include <QVector>
#include <QWidget>
#include <functional>
#include <optional>

class QTreeWidget;
class ScreenHost;

// A navigation page of the group bar: one flat, read-only tree `sTreeView1` whose items open
// screens or run database actions. Item i shows picture i of the page's picture list, and
// picture 15 + i while it is selected.
class NavigationPage : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString caption;
        AppIcons::Picture picture;
        std::function<void()> action;
        // An item only an administrator may use: disabled for everyone else, with the tooltip
        // "需要管理员权限".
        std::optional<Permissions::Right> right = std::nullopt;
    };

    QTreeWidget* tree() const { return sTreeView1; }
    const QVector<QPixmap>& pictures() const { return pictures_; }
    QStringList captions() const;

    // A click anywhere in the tree: nothing without a selected item; otherwise the item whose
    // caption equals the selected one (exactly) is opened, again if it was already selected.
    void sTreeView1Click();
    // Enables the administrator-only items for the logged-in user (run again whenever the
    // user changes).
    void RefreshRights();

protected:
    NavigationPage(const QString& className, QVector<Item> items, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidget* sTreeView1 = nullptr;
    QVector<Item> items_;
    QVector<QPixmap> pictures_;
};

// Group "打印收据".
class TframPrint : public NavigationPage {
    Q_OBJECT
public:
    explicit TframPrint(ScreenHost& host, QWidget* parent = nullptr);
};

// Group "基础数据".
class TframBase : public NavigationPage {
    Q_OBJECT
public:
    explicit TframBase(ScreenHost& host, QWidget* parent = nullptr);
};

// Group "数据统计".
class TframStat : public NavigationPage {
    Q_OBJECT
public:
    explicit TframStat(ScreenHost& host, QWidget* parent = nullptr);
};

// Group "数  据  库": backup, restore, the backup folder and moving the data up to a server.
class TframDatabase : public NavigationPage {
    Q_OBJECT
public:
    explicit TframDatabase(QWidget* parent = nullptr);
};
