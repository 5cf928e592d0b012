#pragma once
// Writes the benchmark rows through the program's own database layer, so the same rows land in
// whichever engine the settings name (the local file or the server). Slower than the benches'
// direct writers; meant for the few thousand rows of tests and the render bench.
#include "ReceiptBenchData.h"
#include "storage/ADOHelper.h"

namespace ReceiptBenchData {

class DbSink : public Sink {
public:
    explicit DbSink(DbTransaction& tx) : tx_(tx) {}

    void school(const QString& name) override { named("tb_School", name); }
    void major(const QString& name) override { named("tb_Major", name); }
    void teacher(const QString& name) override { named("tb_Teacher", name); }
    void student(const Student& s) override {
        write(QStringLiteral("insert into tb_Student(SchoolID, MajorID, TeacherID, StudyTimeID, "
                             "Sex, StudentCardNo, StudentName, Phone, QQ, IDcard, Addr) "
                             "values(?,?,?,?,?,?,?,?,?,?,?)"),
              {s.schoolId, s.majorId, s.teacherId, s.studyTimeId, s.sex, s.cardNo, s.name, s.phone,
               s.qq, s.idCard, s.addr});
    }
    void product(const Product& p) override {
        write(QStringLiteral(
                  "insert into tb_Product(Code, Name, Unit, Price, Remark) values(?,?,?,?,?)"),
              {p.code, p.name, p.unit, p.price, p.remark});
    }
    void line(const Line& l) override {
        QVariantList binds{l.index, l.receiptNO, l.product,  l.unit,
                           l.price, l.num,       l.subTotal, l.remark};
        for (const QString& digit : l.money9to1)
            binds << digit;
        write(QStringLiteral("insert into tb_ReceiptDetail([index], ReceiptNO, Product, ProUnit, "
                             "Price, Num, SubTotal, Remark, Money9, Money8, Money7, Money6, "
                             "Money5, Money4, Money3, Money2, Money1) "
                             "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
              binds);
    }
    void header(const Header& h) override {
        write(QStringLiteral("insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, "
                             "Accountant, Recheck, Cashier, TotalMoney, TotalMoneyBig, Remark) "
                             "values(?,?,?,?,?,?,?,?,?,?)"),
              {h.receiptNO, h.receiptDate, h.cardNo, h.payType, h.accountant, h.recheck, h.cashier,
               h.totalMoney, h.totalMoneyBig, h.remark});
    }
    bool failed() const { return failed_; }

private:
    void named(const char* table, const QString& name) {
        write(QStringLiteral("insert into %1(Name) values(?)").arg(QLatin1String(table)), {name});
    }
    void write(const QString& sql, const QVariantList& binds) {
        if (!failed_ && tx_.exec(sql, binds) < 0)
            failed_ = true;
    }

    DbTransaction& tx_;
    bool failed_ = false;
};

// Generates the data set into the program's database in one transaction.
inline bool seedThroughProgram(int receipts, int students, int products) {
    DbTransaction tx;
    DbSink sink(tx);
    generate(sink, receipts, students, products);
    return !sink.failed() && tx.commit();
}

} // namespace ReceiptBenchData
