/*
 * Seeds the benchmark tables in a local database file by passing a SqliteSink to generate, which
 * calls one method per row; each method binds that row into a statement prepared once in the
 * constructor and steps it. seedFile turns off synchronous writes and wraps all inserts in one
 * transaction, so hundreds of thousands of rows commit together, then runs ANALYZE on the loaded
 * tables. Any failing prepare, open or step prints SQLite's message and ends the process.
 */
#pragma once
// Writes the benchmark rows straight into a local database file through the SQLite C library:
// the fast way to seed 100,000 or 1,000,000 receipts.
#include "ReceiptBenchData.h"

#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace ReceiptBenchData {

// SQLITE_DONE and SQLITE_ROW also count as success because this check also wraps sqlite3_step,
// whose normal result for an insert is SQLITE_DONE; any other code exits with status 1.
inline void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

struct Stmt {
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        // The -1 length makes SQLite read the statement up to its terminating NUL; a statement
        // that fails to prepare ends the process.
        check(sqlite3_prepare_v2(db, sql, -1, &s_, nullptr), db, sql);
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt& text(int i, const QString& v) {
        const QByteArray u = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because u is a local array
        // destroyed when text returns; u.size() is the UTF-8 byte count, not the character count.
        sqlite3_bind_text(s_, i, u.constData(), u.size(), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& integer(int i, qint64 v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Stmt& real(int i, double v) {
        sqlite3_bind_double(s_, i, v);
        return *this;
    }
    void run() {
        check(sqlite3_step(s_), db_, "step");
        // The reset lets the same prepared statement take the next row, and every sink method
        // rebinds each parameter before the next run.
        sqlite3_reset(s_);
    }
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

// Writes the benchmark rows into the local database file.
class SqliteSink : public Sink {
public:
    explicit SqliteSink(sqlite3* db)
        : school_(db, "insert into tb_School(Name) values(?)"),
          major_(db, "insert into tb_Major(Name) values(?)"),
          teacher_(db, "insert into tb_Teacher(Name) values(?)"),
          student_(db, "insert into tb_Student(SchoolID, MajorID, TeacherID, StudyTimeID, Sex, "
                       "StudentCardNo, StudentName, Phone, QQ, IDcard, Addr) "
                       "values(?,?,?,?,?,?,?,?,?,?,?)"),
          product_(db, "insert into tb_Product(Code, Name, Unit, Price, Remark) values(?,?,?,?,?)"),
          header_(
              db,
              "insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, Accountant, "
              "Recheck, Cashier, TotalMoney, TotalMoneyBig, Remark) values(?,?,?,?,?,?,?,?,?,?)"),
          line_(db,
                "insert into tb_ReceiptDetail([index], ReceiptNO, Product, ProUnit, Price, Num, "
                "SubTotal, Remark, Money9, Money8, Money7, Money6, Money5, Money4, Money3, "
                "Money2, Money1) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)") {}

    void school(const QString& name) override { school_.text(1, name).run(); }
    void major(const QString& name) override { major_.text(1, name).run(); }
    void teacher(const QString& name) override { teacher_.text(1, name).run(); }
    void student(const Student& s) override {
        student_.integer(1, s.schoolId)
            .integer(2, s.majorId)
            .integer(3, s.teacherId)
            .integer(4, s.studyTimeId)
            .text(5, s.sex)
            .text(6, s.cardNo)
            .text(7, s.name)
            .text(8, s.phone)
            .text(9, s.qq)
            .text(10, s.idCard)
            .text(11, s.addr)
            .run();
    }
    void product(const Product& p) override {
        product_.text(1, p.code)
            .text(2, p.name)
            .text(3, p.unit)
            .real(4, p.price)
            .text(5, p.remark)
            .run();
    }
    void line(const Line& l) override {
        line_.integer(1, l.index)
            .text(2, l.receiptNO)
            .text(3, l.product)
            .text(4, l.unit)
            .real(5, l.price)
            .real(6, l.num)
            .real(7, l.subTotal)
            .text(8, l.remark);
        // Parameters 9 to 17 take money9to1 in order, so element 0 lands in Money9 and element 8
        // in Money1.
        for (int m = 0; m < 9; ++m)
            line_.text(9 + m, l.money9to1[m]);
        line_.run();
    }
    void header(const Header& h) override {
        header_.text(1, h.receiptNO)
            .text(2, h.receiptDate)
            .text(3, h.cardNo)
            .text(4, h.payType)
            .text(5, h.accountant)
            .text(6, h.recheck)
            .text(7, h.cashier)
            .real(8, h.totalMoney)
            .text(9, h.totalMoneyBig)
            .text(10, h.remark)
            .run();
    }

private:
    // All seven statements are prepared against the same connection in the constructor, so the
    // tables must already exist when a SqliteSink is built.
    Stmt school_, major_, teacher_, student_, product_, header_, line_;
};

inline void seedFile(const QString& file, int receipts, int students, int products) {
    sqlite3* db = nullptr;
    check(sqlite3_open(file.toUtf8().constData(), &db), db, "open");
    // With synchronous off, SQLite skips waiting for the disk at commit; BEGIN makes every insert
    // below part of one transaction.
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN;", nullptr, nullptr, nullptr);
    {
        // The enclosing block destroys the sink, which finalizes all seven statements, before
        // COMMIT and close; sqlite3_close refuses to close a connection that still has unfinalized
        // statements.
        SqliteSink sink(db);
        generate(sink, receipts, students, products);
    }
    sqlite3_exec(db, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace ReceiptBenchData
