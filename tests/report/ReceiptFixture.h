/*
 * Helpers that write students and receipts straight into the tables with SQL, without going
 * through the receipt desk, and read printed PDFs back through the pdftotext and pdfinfo
 * command-line tools. addReceipt works out each line's amount in cents and spreads its figure text
 * over per-digit columns with moneyDigit. It inserts the detail rows first and the main row last,
 * all in one DbTransaction that is committed only after every insert has succeeded. sampleLines
 * builds repeatable lines for any count, and writeImage saves a solid-colour PNG.
 */
#pragma once
// Receipts written straight into the database for printing tests and benchmarks.
#include "storage/ADOHelper.h"
#include "storage/SqlDialect.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace fixture {

// One receipt line; its amount is price times num, worked out in addReceipt.
struct Line {
    QString product;
    QString unit;
    double price;
    double num;
    QString remark;
};

// The figure text of an amount in cents: "1234.50".
inline QString figureText(qint64 cents) {
    const qint64 a = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QChar('0'));
}

// One character of a figure text counted from its right end, "￥" just above it, else empty.
inline QString moneyDigit(const QString& text, int place) {
    // Place 1 is the rightmost character: for "12.50", place 1 is "0", place 5 is "1", place 6 is
    // "￥" and place 7 is empty.
    if (place <= text.size())
        return text.mid(text.size() - place, 1);
    return place == text.size() + 1 ? QStringLiteral("￥") : QString();
}

inline bool addStudent(const QString& cardNo, const QString& name, const QString& school = {}) {
    // Both branches bind the same values; with a school given, the school is inserted first and
    // the student is linked to it by its max ID.
    QVariantList binds{cardNo, name, QStringLiteral("男"), QStringLiteral("13800138000")};
    if (!school.isEmpty()) {
        if (!ExecSql(QStringLiteral("insert into tb_School(Name) values(?)"), QVariantList{school}))
            return false;
        return ExecSql(
            QStringLiteral("insert into tb_Student(SchoolID, StudentCardNo, StudentName,"
                           " Sex, Phone) values((select max(ID) from tb_School),?,?,?,?)"),
            binds);
    }
    return ExecSql(QStringLiteral("insert into tb_Student(StudentCardNo, StudentName, Sex, Phone) "
                                  "values(?,?,?,?)"),
                   binds);
}

// A receipt with its lines; amounts are worked out in cents as the receipt desk stores them.
inline bool addReceipt(const QString& receiptNO, const QString& cardNo, const QList<Line>& lines,
                       const QString& totalBig, const QString& remark = QStringLiteral("春季班")) {
    DbTransaction tx;
    qint64 total = 0;
    int index = 0;
    for (const Line& line : lines) {
        // Amounts are rounded to cents once and summed as integers: price 100.0 with num 2.0 gives
        // 20000 cents.
        const qint64 cents = qRound64(line.price * line.num * 100);
        total += cents;
        const QString figure = figureText(cents);
        // The line index counts from 1.
        QVariantList binds{++index,    receiptNO, line.product,  line.unit,
                           line.price, line.num,  cents / 100.0, line.remark};
        // Place 3 is skipped because in figure text it is always the decimal point; the nine
        // places fill Money1 to Money9.
        const int places[] = {1, 2, 4, 5, 6, 7, 8, 9, 10};
        for (int place : places)
            binds << moneyDigit(figure, place);
        if (tx.exec(QStringLiteral("insert into tb_ReceiptDetail([index], ReceiptNO, Product, "
                                   "ProUnit, Price, Num, SubTotal, Remark, Money1, Money2, Money3, "
                                   "Money4, Money5, Money6, Money7, Money8, Money9) "
                                   "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                    binds) < 0)
            return false;
    }
    // The main row goes in after all details, with the integer total converted back from cents and
    // a fixed date and staff.
    if (tx.exec(
            QStringLiteral("insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, "
                           "Accountant, Recheck, Cashier, TotalMoney, TotalMoneyBig, Remark) "
                           "values(?,?,?,?,?,?,?,?,?,?)"),
            {receiptNO, QStringLiteral("2024-06-01 09:30:00"), cardNo, QStringLiteral("微信"),
             QStringLiteral("李会计"), QStringLiteral("王复核"), QStringLiteral("赵出纳"),
             total / 100.0, totalBig, remark}) < 0)
        return false;
    return tx.commit();
}

inline QList<Line> sampleLines(int count) {
    static const char* products[] = {
        "高中数学同步提高班", "英语口语", "物理竞赛辅导", "教材费", "报名费",   "化学实验课",
        "语文阅读与写作",     "编程入门", "资料费",       "考试费", "美术素描", "书法"};
    QList<Line> lines;
    for (int i = 0; i < count; ++i)
        lines << Line{QStringLiteral("%1%2").arg(QString::fromUtf8(products[i % 12])).arg(i + 1),
                      QStringLiteral("期"), 100.0 + i, 1.0 + i % 3, QString()};
    return lines;
}

// The text of a PDF through pdftotext (layout kept); empty when it cannot be read.
inline QString pdfText(const QString& pdfFile) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), pdfFile, QStringLiteral("-")});
    // Returns empty if the tool does not finish within 30 seconds.
    if (!process.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline int pdfPageCount(const QString& pdfFile) {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdfFile});
    if (!process.waitForFinished(30000))
        return -1;
    // Reads the number after "Pages:"; -1 when no such line appears or the tool does not finish.
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

inline bool writeImage(const QString& file, QColor color, QSize size = QSize(60, 30)) {
    // A solid ARGB32 image saved as PNG; returns whether the save succeeded.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image.save(file, "PNG");
}

} // namespace fixture
