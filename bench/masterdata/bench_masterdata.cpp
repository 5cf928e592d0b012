// Loading the student archive (50,000 students) and the course items (10,000 items) into their
// screens. Run: QT_QPA_PLATFORM=offscreen build/bench/bench_masterdata [--grab DIR]
// With --grab, small realistic data is seeded instead and each screen is saved as a PNG.
#include "TestSupport.h"
#include "app/Session.h"
#include "masterdata/NameListStore.h"
#include "masterdata/ProductStore.h"
#include "masterdata/StudentStore.h"
#include "masterdata/UserStore.h"
#include "masterdata/ui/RecordTableModel.h"
#include "masterdata/ui/TfrmBaseForm.h"
#include "masterdata/ui/TfrmProduct.h"
#include "masterdata/ui/TfrmStudent.h"
#include "masterdata/ui/TfrmUser.h"
#include "storage/ADOHelper.h"
#include "storage/NameList.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {
// Seeded student count; the grid, sort and memory figures below are all taken at this size.
constexpr int kStudents = 50000;
constexpr int kProducts = 10000;

// Resident memory after handing freed blocks back, so that it counts what is kept.
long rssKiB() {
    // Freed heap is handed back before VmRSS is read, so the difference of two readings counts
    // memory still held rather than blocks the allocator kept.
    malloc_trim(0);
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line reads like "VmRSS:   123456 kB"; mid(6) drops the label, and trimming and splitting
    // on spaces leaves the number in KiB. A missing file or line gives -1.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Median of `runs` timings in milliseconds.
double timeMs(int runs, const std::function<void()>& work) {
    // Each run's time is collected, then sorted; the middle element is returned, so 5 runs give
    // the third smallest and 1 run gives that run's time.
    QVector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* what, double ms) {
    std::printf("%-58s %9.1f ms\n", what, ms);
}

// All inserts run in one transaction. The counts used by runBench, 20, 15 and 30, match the ranges
// seedStudents uses: SchoolID 1 + i % 20 spans 1 to 20, MajorID 1 to 15, TeacherID 1 to 30.
void seedLists(int schools, int majors, int teachers) {
    DbTransaction tx;
    for (int i = 1; i <= schools; ++i)
        tx.exec("insert into tb_School(Name) values (?)", {QString("第%1中学").arg(i)});
    for (int i = 1; i <= majors; ++i)
        tx.exec("insert into tb_Major(Name) values (?)", {QString("专业%1").arg(i)});
    for (int i = 1; i <= teachers; ++i)
        tx.exec("insert into tb_Teacher(Name) values (?)", {QString("教师%1").arg(i)});
    tx.commit();
}

// Student 42 gets card S000042, phone 13800000042, QQ 100042 and an address number of 42 % 500, so
// addresses repeat every 500 students.
void seedStudents(int count) {
    DbTransaction tx;
    for (int i = 1; i <= count; ++i)
        tx.exec("insert into tb_Student(SchoolID, MajorID, TeacherID, StudyTimeID, Sex, "
                "StudentCardNo, StudentName, Phone, QQ, IDcard, Addr) "
                "values (?,?,?,?,?,?,?,?,?,?,?)",
                {1 + i % 20, 1 + i % 15, 1 + i % 30, 1 + i % 4, i % 2 ? "男" : "女",
                 QString("S%1").arg(i, 6, 10, QChar('0')), QString("学生%1").arg(i),
                 QString("138%1").arg(i, 8, 10, QChar('0')), QString::number(100000 + i),
                 QString("11010119900101%1").arg(i % 10000, 4, 10, QChar('0')),
                 QString("北京市海淀区学院路%1号").arg(i % 500)});
    tx.commit();
}

// Price is 50 + i % 300 plus 0.5 for odd i: item 7 costs 57.5, item 300 costs 50.
void seedProducts(int count) {
    DbTransaction tx;
    for (int i = 1; i <= count; ++i)
        tx.exec("insert into tb_Product(Code, Name, Unit, Price, Remark) values (?,?,?,?,?)",
                {QString("KC%1").arg(i), QString("课程项目%1").arg(i), "课时",
                 double(50 + i % 300) + 0.5 * (i % 2), "学费"});
    tx.commit();
}

int runBench() {
    TestAppFolder app;
    DialogRecorder dialogs;
    seedLists(20, 15, 30);
    QElapsedTimer seedTimer;
    seedTimer.start();
    seedStudents(kStudents);
    seedProducts(kProducts);
    std::printf("seeded %d students and %d course items in %.0f ms\n\n", kStudents, kProducts,
                seedTimer.nsecsElapsed() / 1e6);

    // The result is discarded; only the median of five loads is reported.
    report("LoadStudentRows (select vb_Student, 50,000 rows to text)",
           timeMs(5, [] { (void)LoadStudentRows(); }));
    // The rows are held inside a block so the reading is taken while they are alive, and they are
    // released at the closing brace before the next baseline.
    long rssBefore = rssKiB();
    {
        const QVector<QStringList> held = LoadStudentRows();
        std::printf("%-58s %9ld KiB\n", "memory of the 50,000 rows held as text",
                    rssKiB() - rssBefore);
    }
    rssBefore = rssKiB();
    // First show is timed once because only the first show builds the pickers and fills the grid.
    TfrmStudent students;
    students.resize(1280, 720);
    report("TfrmStudent first show (pickers + 50,000 rows into the grid)", timeMs(1, [&] {
               students.show();
               QApplication::processEvents();
           }));
    // Widgets are found by object name, so these lookups follow the names set in the forms.
    auto* refresh = students.findChild<QPushButton*>("btnRefreshStudent");
    report("TfrmStudent 刷新 (reload 50,000 rows)", timeMs(5, [&] {
               refresh->click();
               QApplication::processEvents();
           }));
    auto* grid = students.findChild<QTableView*>("sgList");
    report("sort the student grid by 学生姓名 (header click)", timeMs(5, [&] {
               // Each of the five runs sorts the same column descending; after the first run the
               // order is already in place.
               grid->sortByColumn(StudentColumns::Name, Qt::DescendingOrder);
               QApplication::processEvents();
           }));
    // No seeded card number starts with X, so every check looks for a number that is not there.
    report("student-number check on Add (not found among 50,000)",
           timeMs(5, [] { (void)StudentCardNoExists("X999999"); }));
    // S999999 lies outside S000001 to S050000, so Add goes through the check and the insert. It is
    // timed once because a second Add would find the number already taken.
    students.findChild<QLineEdit*>("edtCardNo")->setText("S999999");
    students.findChild<QLineEdit*>("edtName")->setText("新同学");
    report("TfrmStudent 增加 (check, insert, reload 50,001 rows)", timeMs(1, [&] {
               students.findChild<QPushButton*>("btnAdd")->click();
               QApplication::processEvents();
           }));
    // Measured against the reading taken before the form was built, so it covers the form, its
    // model and the rows it keeps.
    std::printf("%-58s %9ld KiB\n", "memory kept by the student screen with 50,001 rows",
                rssKiB() - rssBefore);

    report("LoadProductRows (select tb_Product, 10,000 rows to text)",
           timeMs(5, [] { (void)LoadProductRows(); }));
    TfrmProduct products;
    products.resize(1280, 720);
    report("TfrmProduct first show (pickers + 10,000 rows into the grid)", timeMs(1, [&] {
               products.show();
               QApplication::processEvents();
           }));
    // Only name and price are filled before Add on this screen.
    products.findChild<QLineEdit*>("edtName")->setText("新课程");
    products.findChild<QLineEdit*>("edtPrice")->setText("128.5");
    report("TfrmProduct 增加 (name check, insert, reload 10,001 rows)", timeMs(1, [&] {
               products.findChild<QPushButton*>("btnAdd")->click();
               QApplication::processEvents();
           }));
    return 0;
}

// Small realistic data, then each screen grabbed to DIR/<class>.png.
int grabScreens(const QString& dir) {
    TestAppFolder app;
    DialogRecorder dialogs;
    // Four schools, four majors and three teachers, which match the ID ranges used for the
    // students below.
    for (const char* name : {"蓝杉第一中学", "实验中学", "外国语学校", "师范大学附属中学"})
        InsertName(NameTables::School, name);
    for (const char* name : {"钢琴", "美术", "舞蹈", "书法"})
        InsertName(NameTables::Major, name);
    for (const char* name : {"王老师", "李老师", "陈老师"})
        InsertName(NameTables::Teacher, name);
    const char* items[][5] = {{"GQ", "钢琴一对一课程", "课时", "180", "学费"},
                              {"MS", "少儿美术启蒙班", "期", "1280", "学费"},
                              {"WD", "中国舞考级班", "学期", "2400.5", "学费"},
                              {"SF", "硬笔书法", "期", "960", "学费"},
                              {"JC", "钢琴教材", "套", "85", "教材费"},
                              {"BM", "报名费", "次", "50", "报名费"}};
    for (const auto& item : items)
        InsertProduct(item[0], item[1], item[2], item[3], item[4]);
    const char* people[][6] = {
        {"S0001", "张小雨", "女", "13800001111", "北京市朝阳区建国路 8 号"},
        {"S0002", "李明轩", "男", "13900002222", "北京市海淀区学院路 21 号"},
        {"S0003", "王可欣", "女", "13700003333", "北京市西城区金融街 5 号"},
        {"S0004", "赵一鸣", "男", "13600004444", "北京市东城区东四十条 3 号"}};
    int n = 0;
    for (const auto& p : people) {
        // Fields are given by position: school, major and study time cycle 1 to 4, and teacher
        // cycles 1 to 3, over n = 0 to 3. The ID card is left empty.
        StudentFields f{QString::number(1 + n % 4),
                        QString::number(1 + n % 4),
                        QString::number(1 + n % 3),
                        QString::number(1 + n % 4),
                        p[2],
                        p[0],
                        p[1],
                        p[3],
                        QString::number(88001234 + n),
                        "",
                        p[4]};
        InsertStudent(f);
        ++n;
    }
    InsertUser("boss", "王经理", "x", "管理员", "有效");
    InsertUser("clerk", "李文员", "x", "普通用户", "有效");
    InsertUser("temp", "临时工", "x", "普通用户", "失效");
    // The session is set before any screen is built.
    Session::set("admin", "管理员");

    // Events are processed after show so layout and painting are done before the grab. The file is
    // named after the screen's objectName.
    auto save = [&](QWidget& screen, const QSize& size) {
        screen.resize(size);
        screen.show();
        QApplication::processEvents();
        const QString file = dir + '/' + screen.objectName() + ".png";
        screen.grab().save(file);
        std::printf("%s\n", qPrintable(file));
    };
    TfrmSchool schools;
    save(schools, {1000, 420});
    TfrmProduct products;
    save(products, {1100, 460});
    TfrmStudent students;
    save(students, {1280, 480});
    TfrmUser users;
    save(users, {1000, 620});
    // setCurrentCell alone emits no click, so sgListClick is called directly to load row 2 (the
    // 临时工 user) into the edit fields before the second grab.
    auto* grid = users.findChild<QTableWidget*>("sgList");
    grid->setCurrentCell(2, 2);
    users.sgListClick();
    users.grab().save(dir + "/TfrmUser-row.png");
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    // A full QApplication is needed because widgets are built. The font is set so the Chinese text
    // renders in both the timings and the screenshots.
    QApplication application(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    const QStringList args = QApplication::arguments();
    // Index 0 is the program path, so a positive index is required, and a DIR argument must
    // follow. Otherwise the benchmark runs.
    const int grab = args.indexOf("--grab");
    if (grab > 0 && grab + 1 < args.size())
        return grabScreens(args[grab + 1]);
    return runBench();
}
