/*
 * Builds the navigation pages of the group bar: each page turns its item list into a one-column
 * tree of icon rows and runs an item's action on a click. An event filter on the tree's viewport
 * detects the click and calls sTreeView1Click, which finds the item again by the selected row's
 * caption. RefreshRights enables or disables items that carry a right, once during construction
 * and again on every session change. The four page classes only supply their items: screen items
 * ask the host to open a screen, and database items call maintenance functions directly.
 */
#include "app/ui/NavigationPages.h"

#include "app/Session.h"
#include "app/ui/ScreenRegistry.h"
#include "app/ui/TfrmAuditLog.h"
#include "maintenance/DatabaseMaintenance.h"
#include "maintenance/ui/TfrmMoveToServer.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

using AppIcons::Glyph;
namespace Colour = AppIcons::Colour;

namespace {
NavigationPage::Item screenItem(ScreenHost& host, const char* caption, Glyph glyph,
                                const QColor& colour, ScreenKind kind) {
    // The host is captured by reference, so it must outlive the page; each click calls it.
    return {
        QString::fromUtf8(caption), {glyph, colour}, [&host, kind] { host.OpenFormInTab(kind); }};
}
} // namespace

NavigationPage::NavigationPage(const QString& className, QVector<Item> items, QWidget* parent)
    : QWidget(parent), items_(std::move(items)) {
    setObjectName(className);
    QVector<AppIcons::Picture> pictures;
    for (const Item& item : items_)
        pictures << item.picture;
    // The pictures for all items are made in one call, and navigationIcon then takes item i's icon
    // from that list by index.
    pictures_ = AppIcons::navigationPictures(pictures);

    sTreeView1 = new QTreeWidget(this);
    sTreeView1->setObjectName(QStringLiteral("sTreeView1"));
    sTreeView1->setHeaderHidden(true);
    sTreeView1->setColumnCount(1);
    sTreeView1->setRootIsDecorated(false);
    sTreeView1->setItemsExpandable(false);
    sTreeView1->setIndentation(0);
    sTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sTreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    sTreeView1->setIconSize(QSize(AppIcons::kNavPictureSize, AppIcons::kNavPictureSize));
    sTreeView1->setUniformRowHeights(true);
    sTreeView1->setFocusPolicy(Qt::NoFocus);
    sTreeView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are created in the order of items_, so topLevelItem(i) is items_[i]; RefreshRights
    // relies on this.
    for (int i = 0; i < items_.size(); ++i) {
        auto* item = new QTreeWidgetItem(sTreeView1, QStringList(items_[i].caption));
        item->setIcon(0, AppIcons::navigationIcon(pictures_, i));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    // The filter sits on the viewport because that is the widget that receives the tree's mouse
    // events.
    sTreeView1->viewport()->installEventFilter(this);
    // This call has to come after the rows exist, since it reads them by index; it gives the page
    // the current role's state before any later change arrives.
    RefreshRights();
    connect(&Session::notifier(), &SessionNotifier::changed, this, &NavigationPage::RefreshRights);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sTreeView1);
}

QStringList NavigationPage::captions() const {
    QStringList list;
    for (const Item& item : items_)
        list << item.caption;
    return list;
}

void NavigationPage::sTreeView1Click() {
    const QList<QTreeWidgetItem*> selected = sTreeView1->selectedItems();
    if (selected.isEmpty())
        return;
    const QString caption = selected.first()->text(0);
    // The first item with an equal caption runs, so an item whose caption repeats an earlier one
    // in the same page is never reached.
    for (const Item& item : items_) {
        if (item.caption == caption) {
            item.action();
            return;
        }
    }
}

void NavigationPage::RefreshRights() {
    const QString role = Session::role();
    for (int i = 0; i < items_.size(); ++i) {
        // Items without a right keep the flags set at construction.
        if (!items_[i].right)
            continue;
        QTreeWidgetItem* item = sTreeView1->topLevelItem(i);
        const bool allowed = Permissions::Allowed(*items_[i].right, role);
        // A disallowed item loses every flag, so it cannot be selected, and its tooltip tells why;
        // allowed items get an empty tooltip.
        item->setFlags(allowed ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
        item->setToolTip(0, allowed ? QString() : Permissions::kNeedsAdministrator);
        if (!allowed)
            item->setSelected(false); // a click beside the items must not run it either
    }
}

bool NavigationPage::eventFilter(QObject* watched, QEvent* event) {
    // A click is a left-button release anywhere in the tree, on an item or not; a click on a
    // disabled item does nothing (the selection stays on another item).
    if (watched == sTreeView1->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QTreeWidgetItem* hit = sTreeView1->itemAt(at);
        // The release must fall inside the viewport and not on a disabled row. With row 2
        // selected, a release on the empty space below the rows runs row 2 again; a release
        // dragged outside the viewport runs nothing.
        if (sTreeView1->viewport()->rect().contains(at) &&
            !(hit && !(hit->flags() & Qt::ItemIsEnabled)))
            sTreeView1Click();
    }
    // The event is not consumed, so the tree still handles the release as usual.
    return QWidget::eventFilter(watched, event);
}

TframPrint::TframPrint(ScreenHost& host, QWidget* parent)
    : NavigationPage(
          QStringLiteral("TframPrint"),
          {
              screenItem(host, "打印收据", Glyph::Receipt, Colour::Blue, ScreenKind::Print),
              screenItem(host, "打印设置", Glyph::Gear, Colour::Slate, ScreenKind::PrintSetting),
              screenItem(host, "打印模板", Glyph::Template, Colour::Indigo, ScreenKind::Template),
          },
          parent) {}

TframBase::TframBase(ScreenHost& host, QWidget* parent)
    : NavigationPage(
          QStringLiteral("TframBase"),
          {
              screenItem(host, "收据编号", Glyph::Number, Colour::Navy, ScreenKind::ReceiptNO),
              screenItem(host, "学校信息", Glyph::School, Colour::Blue, ScreenKind::School),
              screenItem(host, "专业课程", Glyph::Book, Colour::Teal, ScreenKind::Major),
              screenItem(host, "专业教师", Glyph::Teacher, Colour::Green, ScreenKind::Teacher),
              screenItem(host, "课程项目", Glyph::CourseList, Colour::Lime, ScreenKind::Product),
              screenItem(host, "课程单位", Glyph::Ruler, Colour::Amber, ScreenKind::ProductUnit),
              screenItem(host, "学习时间", Glyph::Clock, Colour::Orange, ScreenKind::StudyTime),
              screenItem(host, "学生档案", Glyph::StudentCard, Colour::Sky, ScreenKind::Student),
              screenItem(host, "付款方式", Glyph::PayCard, Colour::Violet, ScreenKind::PayType),
              screenItem(host, "会计", Glyph::Calculator, Colour::Indigo, ScreenKind::Accountant),
              screenItem(host, "复核", Glyph::Recheck, Colour::Teal, ScreenKind::ReCheck),
              screenItem(host, "出纳", Glyph::Coins, Colour::Amber, ScreenKind::Cashier),
              screenItem(host, "备注", Glyph::Note, Colour::Brown, ScreenKind::Remark),
              screenItem(host, "登录用户", Glyph::UserKey, Colour::Red, ScreenKind::User),
          },
          parent) {}

TframStat::TframStat(ScreenHost& host, QWidget* parent)
    : NavigationPage(
          QStringLiteral("TframStat"),
          {
              screenItem(host, "收据统计", Glyph::BarChart, Colour::Orange,
                         ScreenKind::StatReceipt),
              screenItem(host, "销量统计", Glyph::LineChart, Colour::Rose, ScreenKind::StatSale),
              screenItem(host, "收款日报", Glyph::Coins, Colour::Green, ScreenKind::DailyReport),
          },
          parent) {}

// Only restore, move to server and the audit log carry a right; backup and opening the backup
// folder are open to every role.
TframDatabase::TframDatabase(QWidget* parent)
    : NavigationPage(
          QStringLiteral("TframDatabase"),
          {
              {QStringLiteral("备份数据库"),
               {Glyph::DatabaseBackup, Colour::Green},
               BackupDatabase},
              {QStringLiteral("还原数据库"),
               {Glyph::DatabaseRestore, Colour::Red},
               RestoreDatabase,
               Permissions::Right::RestoreDatabase},
              {QStringLiteral("打开备份目录"), {Glyph::Folder, Colour::Amber}, OpenBackupFolder},
              {QStringLiteral("迁移到服务器"),
               {Glyph::Database, Colour::Blue},
               [] { MoveDatabaseToServer(); },
               Permissions::Right::MoveDatabaseToServer},
              {QStringLiteral("操作日志"),
               {Glyph::Note, Colour::Indigo},
               [] { ShowAuditLog(); },
               Permissions::Right::ViewAuditLog},
          },
          parent) {}
