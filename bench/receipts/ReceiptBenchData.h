#pragma once
// The data set of the receipt benchmarks: schools, majors, teachers, students, course items and
// receipts of four lines each, from a fixed seed, handed row by row to a sink that writes them
// into one engine's database. Every benchmark that seeds receipts uses it, so the figures of the
// local file and of the server are taken on the same rows.
#include "receipts/Money.h"
#include "receipts/ReceiptStore.h"
#include "storage/SqlDialect.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace ReceiptBenchData {

inline const QStringList kSurnames{"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                   "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
inline const QStringList kGiven{"伟", "芳", "娜", "敏", "静", "丽", "强", "磊",
                                "军", "洋", "勇", "艳", "杰", "娟", "涛", "明",
                                "超", "秀", "霞", "平", "刚", "桂", "英", "华"};
inline const QStringList kCourses{"钢琴", "小提琴", "书法", "美术", "舞蹈", "英语", "数学", "作文",
                                  "编程", "围棋",   "声乐", "吉他", "素描", "口才", "物理", "化学"};

struct Student {
    qint64 schoolId, majorId, teacherId, studyTimeId;
    QString sex, cardNo, name, phone, qq, idCard, addr;
};
struct Product {
    QString code, name, unit;
    double price;
    QString remark;
};
struct Line {
    int index;
    QString receiptNO, product, unit;
    double price, num, subTotal;
    QString remark;
    QStringList money9to1; // Money9 first
};
struct Header {
    QString receiptNO, receiptDate, cardNo, payType, accountant, recheck, cashier;
    double totalMoney;
    QString totalMoneyBig, remark;
};

// Receives the rows, in this order: named lists, students, course items, then per receipt its
// four lines and its header.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void school(const QString& name) = 0;
    virtual void major(const QString& name) = 0;
    virtual void teacher(const QString& name) = 0;
    virtual void student(const Student& s) = 0;
    virtual void product(const Product& p) = 0;
    virtual void line(const Line& l) = 0;
    virtual void header(const Header& h) = 0;
};

inline QString studentName(QRandomGenerator& rng) {
    QString name = kSurnames[rng.bounded(kSurnames.size())] + kGiven[rng.bounded(kGiven.size())];
    if (rng.bounded(2))
        name += kGiven[rng.bounded(kGiven.size())];
    return name;
}

inline void generate(Sink& sink, int receipts, int students, int products) {
    QRandomGenerator rng(20240315);
    for (int i = 1; i <= 40; ++i)
        sink.school(QStringLiteral("第%1中学").arg(i));
    for (const QString& c : kCourses)
        sink.major(c + "专业");
    for (int i = 1; i <= 30; ++i)
        sink.teacher(studentName(rng) + "老师");
    for (int i = 1; i <= students; ++i) {
        Student s;
        s.schoolId = 1 + rng.bounded(40);
        s.majorId = 1 + rng.bounded(16);
        s.teacherId = 1 + rng.bounded(30);
        s.studyTimeId = 1 + rng.bounded(4);
        s.sex = rng.bounded(2) ? "男" : "女";
        s.cardNo = QStringLiteral("S%1").arg(i, 6, 10, QChar('0'));
        s.name = studentName(rng);
        s.phone = QStringLiteral("138%1").arg(rng.bounded(100000000), 8, 10, QChar('0'));
        s.qq = QString::number(100000 + rng.bounded(900000000));
        s.addr = QStringLiteral("幸福路%1号").arg(rng.bounded(999));
        sink.student(s);
    }
    QStringList productNames;
    for (int i = 1; i <= products; ++i) {
        const QString course = kCourses[rng.bounded(kCourses.size())];
        const QString name = QStringLiteral("%1课程%2级").arg(course).arg(i);
        productNames << name;
        sink.product({QStringLiteral("KC%1").arg(i, 5, 10, QChar('0')), name, "课时",
                      (50 + rng.bounded(500)) + rng.bounded(100) / 100.0, "学费"});
    }
    const QDateTime start(QDate(2023, 1, 1), QTime(8, 0));
    for (int r = 1; r <= receipts; ++r) {
        const QString number = QStringLiteral("A%1").arg(r, 7, 10, QChar('0'));
        qint64 total = 0;
        for (int k = 1; k <= 4; ++k) {
            const qint64 price = (50 + rng.bounded(500)) * 100;
            const int num = 1 + rng.bounded(10);
            const qint64 amount = price * num;
            total += amount;
            const QStringList d = MoneyDigitColumns(FigureText(amount));
            QStringList money;
            for (int m = 8; m >= 0; --m)
                money << d[m];
            sink.line({k, number, productNames[rng.bounded(productNames.size())], "课时",
                       price / 100.0, double(num), amount / 100.0, "学费", money});
        }
        sink.header({number, start.addSecs(qint64(r) * 600).toString("yyyy-MM-dd HH:mm:ss"),
                     QStringLiteral("S%1").arg(1 + rng.bounded(students), 6, 10, QChar('0')),
                     "现金", "会计甲", "复核乙", "出纳丙", total / 100.0,
                     MoneyToCapitalCents(total), ""});
    }
}

// The receipt the store benchmarks store: 40 lines, for student S000123.
inline ReceiptDraft fortyLineDraft(const QString& number) {
    ReceiptDraft d;
    d.receiptNO = number;
    d.receiptDate = QDateTime(QDate(2024, 3, 15), QTime(10, 0));
    d.cardNo = "S000123";
    d.payType = "现金";
    d.accountant = "会计甲";
    d.recheck = "复核乙";
    d.cashier = "出纳丙";
    qint64 total = 0;
    for (int i = 1; i <= 40; ++i) {
        const QString price = QStringLiteral("%1.50").arg(10 + i);
        const MoneyValue amount = MultiplyMoney("2", price);
        total += amount.cents;
        d.lines << ReceiptLine{QStringLiteral("钢琴课程%1级").arg(i),
                               "课时",
                               "2",
                               price,
                               FigureText(amount.cents),
                               "学费"};
    }
    d.totalMoney = FigureText(total);
    d.totalMoneyBig = MoneyToCapitalCents(total);
    return d;
}

// A statement of the program with its values written in for a command-line tool (no value
// holds a `?`).
inline QString withValuesWritten(QString sql, const QVariantList& binds) {
    for (const QVariant& value : binds)
        sql.replace(sql.indexOf(u'?'), 1, SqlDialect::quote(value.toString()));
    return sql;
}

// What storing the receipt writes, as one script for the sqlite3 command line: the number
// check, the header and every line in one transaction.
inline QString storeScript(const ReceiptDraft& d) {
    auto q = [](const QString& s) { return "'" + QString(s).replace("'", "''") + "'"; };
    QString sql =
        "BEGIN;\nselect ID from tb_ReceiptMain where ReceiptNO = " + q(d.receiptNO) + ";\n";
    sql +=
        "insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, Accountant, Recheck, "
        "Cashier, TotalMoney, TotalMoneyBig, Remark) values(" +
        q(d.receiptNO) + ",'2024-03-15 10:00:00'," + q(d.cardNo) +
        ",'现金','会计甲','复核乙','出纳丙'," + d.totalMoney + "," + q(d.totalMoneyBig) + ",'');\n";
    int index = 0;
    for (const ReceiptLine& l : d.lines) {
        const QStringList m = MoneyDigitColumns(l.amount);
        sql += QStringLiteral(
                   "insert into tb_ReceiptDetail([index], ReceiptNO, Product, ProUnit, Price, "
                   "Num, SubTotal, Remark, Money9, Money8, Money7, Money6, Money5, Money4, "
                   "Money3, Money2, Money1) values(%1,")
                   .arg(++index) +
               q(d.receiptNO) + "," + q(l.product) + "," + q(l.unit) + "," + l.price + "," +
               l.quantity + "," + l.amount + "," + q(l.remark);
        for (int i = 8; i >= 0; --i)
            sql += "," + q(m[i]);
        sql += ");\n";
    }
    return sql + "COMMIT;\n";
}

} // namespace ReceiptBenchData
