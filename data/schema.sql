-- The delivered database of the receipt desk. Built once into Data/Data.db when no database
-- file exists yet; the program itself never creates tables.
PRAGMA page_size = 4096;
BEGIN;

CREATE TABLE tb_ReceiptMain (
    ID            INTEGER PRIMARY KEY AUTOINCREMENT,
    ReceiptNO     TEXT COLLATE NOCASE NOT NULL,
    ReceiptDate   TEXT,
    CardNo        TEXT COLLATE NOCASE,
    PayType       TEXT COLLATE NOCASE,
    Accountant    TEXT COLLATE NOCASE,
    Recheck       TEXT COLLATE NOCASE,
    Cashier       TEXT COLLATE NOCASE,
    TotalMoney    REAL,
    TotalMoneyBig TEXT COLLATE NOCASE,
    Remark        TEXT COLLATE NOCASE,
    Voided        INTEGER NOT NULL DEFAULT 0,
    VoidReason    TEXT,
    PrintCount    INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX ix_ReceiptMain_ReceiptNO ON tb_ReceiptMain (ReceiptNO);
CREATE INDEX ix_ReceiptMain_ReceiptDate ON tb_ReceiptMain (ReceiptDate);
-- The receipt list's search finds a student's receipts by the student number.
CREATE INDEX ix_ReceiptMain_CardNo ON tb_ReceiptMain (CardNo);

CREATE TABLE tb_ReceiptDetail (
    ID        INTEGER PRIMARY KEY AUTOINCREMENT,
    [index]   INTEGER,
    ReceiptNO TEXT COLLATE NOCASE,
    Product   TEXT COLLATE NOCASE,
    ProUnit   TEXT COLLATE NOCASE,
    Price     REAL,
    Num       REAL,
    SubTotal  REAL,
    Remark    TEXT COLLATE NOCASE,
    Money1 TEXT COLLATE NOCASE, Money2 TEXT COLLATE NOCASE, Money3 TEXT COLLATE NOCASE,
    Money4 TEXT COLLATE NOCASE, Money5 TEXT COLLATE NOCASE, Money6 TEXT COLLATE NOCASE,
    Money7 TEXT COLLATE NOCASE, Money8 TEXT COLLATE NOCASE, Money9 TEXT COLLATE NOCASE
);
CREATE INDEX ix_ReceiptDetail_ReceiptNO ON tb_ReceiptDetail (ReceiptNO);

-- Refunds: money paid back against a stored receipt (ReceiptID, ReceiptNO as it was then). A
-- refund is a document of its own, numbered by the refund rule, never by the receipt rule.
-- TotalMoney is what was paid back, positive; Accountant and Cashier are the receipt's. A voided
-- refund keeps its number and lines and no longer counts.
CREATE TABLE tb_Refund (
    ID            INTEGER PRIMARY KEY AUTOINCREMENT,
    RefundNO      TEXT COLLATE NOCASE NOT NULL,
    RefundDate    TEXT,
    ReceiptID     INTEGER NOT NULL,
    ReceiptNO     TEXT COLLATE NOCASE NOT NULL,
    CardNo        TEXT COLLATE NOCASE,
    PayType       TEXT COLLATE NOCASE,
    Accountant    TEXT COLLATE NOCASE,
    Cashier       TEXT COLLATE NOCASE,
    UserName      TEXT COLLATE NOCASE,
    Reason        TEXT,
    TotalMoney    REAL,
    TotalMoneyBig TEXT COLLATE NOCASE,
    Voided        INTEGER NOT NULL DEFAULT 0,
    VoidReason    TEXT,
    PrintCount    INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX ix_Refund_RefundNO ON tb_Refund (RefundNO);
CREATE INDEX ix_Refund_ReceiptID ON tb_Refund (ReceiptID);
CREATE INDEX ix_Refund_RefundDate ON tb_Refund (RefundDate);
CREATE INDEX ix_Refund_CardNo ON tb_Refund (CardNo);

-- One refunded receipt line each: LineIndex is the line's [index] in tb_ReceiptDetail. Num is
-- the quantity paid back, NULL when an amount was refunded instead; SubTotal the amount.
CREATE TABLE tb_RefundDetail (
    ID        INTEGER PRIMARY KEY AUTOINCREMENT,
    RefundID  INTEGER NOT NULL,
    LineIndex INTEGER NOT NULL,
    Product   TEXT COLLATE NOCASE,
    ProUnit   TEXT COLLATE NOCASE,
    Price     REAL,
    Num       REAL,
    SubTotal  REAL
);
CREATE INDEX ix_RefundDetail_RefundID ON tb_RefundDetail (RefundID);

CREATE TABLE tb_School      (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE NOCASE);
CREATE TABLE tb_Major       (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE NOCASE);
CREATE TABLE tb_Teacher     (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE NOCASE);
CREATE TABLE tb_StudyTime   (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE NOCASE);
CREATE TABLE tb_ProductUnit (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE NOCASE);
CREATE TABLE tb_PayType     (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE NOCASE);
CREATE TABLE tb_Accountant  (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE NOCASE);
CREATE TABLE tb_Recheck     (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE NOCASE);
CREATE TABLE tb_Cashier     (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE NOCASE);
CREATE TABLE tb_Remark      (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE NOCASE);

-- Inactive 1: 停用, no longer offered for new receipts (stored receipts keep showing the
-- student).
CREATE TABLE tb_Student (
    ID            INTEGER PRIMARY KEY AUTOINCREMENT,
    SchoolID      INTEGER,
    MajorID       INTEGER,
    TeacherID     INTEGER,
    StudyTimeID   INTEGER,
    Sex           TEXT COLLATE NOCASE,
    StudentCardNo TEXT COLLATE NOCASE,
    StudentName   TEXT COLLATE NOCASE,
    Phone         TEXT COLLATE NOCASE,
    QQ            TEXT COLLATE NOCASE,
    IDcard        TEXT COLLATE NOCASE,
    Addr          TEXT COLLATE NOCASE,
    Inactive      INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ix_Student_CardNo ON tb_Student (StudentCardNo);
CREATE INDEX ix_Student_Name ON tb_Student (StudentName);

-- Outer joins: a student whose school, major, teacher or study time was deleted from its
-- list is still shown, with that name empty.
CREATE VIEW vb_Student AS
SELECT s.ID AS aID,
       sc.Name AS SchoolName,
       m.Name AS MajorName,
       t.Name AS TeacherName,
       st.Name AS StudyTimeName,
       s.StudentCardNo AS StudentCardNo,
       s.StudentName AS StudentName,
       s.Sex AS Sex,
       s.Phone AS Phone,
       s.QQ AS QQ,
       s.IDcard AS IDcard,
       s.Addr AS Addr,
       s.Inactive AS Inactive
FROM tb_Student s
LEFT JOIN tb_School sc ON sc.ID = s.SchoolID
LEFT JOIN tb_Major m ON m.ID = s.MajorID
LEFT JOIN tb_Teacher t ON t.ID = s.TeacherID
LEFT JOIN tb_StudyTime st ON st.ID = s.StudyTimeID;

CREATE TABLE tb_Product (
    ID     INTEGER PRIMARY KEY AUTOINCREMENT,
    Code   TEXT COLLATE NOCASE,
    Name   TEXT COLLATE NOCASE,
    Unit   TEXT COLLATE NOCASE,
    Price  REAL,
    Remark TEXT COLLATE NOCASE
);
CREATE INDEX ix_Product_Code ON tb_Product (Code);
CREATE INDEX ix_Product_Name ON tb_Product (Name);

CREATE TABLE tb_User (
    ID       INTEGER PRIMARY KEY AUTOINCREMENT,
    UserName TEXT COLLATE NOCASE,
    RealName TEXT COLLATE NOCASE,
    PWD      TEXT,
    Power    TEXT COLLATE NOCASE,
    Status   TEXT COLLATE NOCASE
);

CREATE TABLE tb_Setting (
    Item    TEXT COLLATE NOCASE,
    Content TEXT
);

CREATE TABLE tb_PrintSetting (
    id           INTEGER PRIMARY KEY,
    Logo         TEXT,
    QRCode       TEXT,
    ReceiptTitle TEXT,
    RightRemark  TEXT,
    BottomRemark TEXT
);

-- The audit trail: one row per action, only ever appended. Nothing in the program updates or
-- deletes a row; the triggers refuse it for any other tool too. RowHash is the SHA-256 (hex) of
-- the row's content and the previous row's RowHash, so a row changed or removed later breaks
-- the chain there.
CREATE TABLE tb_AuditLog (
    ID       INTEGER PRIMARY KEY AUTOINCREMENT,
    LogTime  TEXT,
    UserName TEXT COLLATE NOCASE,
    Desk     TEXT COLLATE NOCASE,
    Action   TEXT COLLATE NOCASE,
    Target   TEXT COLLATE NOCASE,
    Detail   TEXT,
    RowHash  TEXT
);
CREATE INDEX ix_AuditLog_LogTime ON tb_AuditLog (LogTime);
-- The log screen's user list (one seek per name) and its rows of one user, newest first.
CREATE INDEX ix_AuditLog_UserName ON tb_AuditLog (UserName, LogTime);
-- Who stored a receipt: the daily report looks its store rows up by number.
CREATE INDEX ix_AuditLog_Target ON tb_AuditLog (Target);
CREATE TRIGGER trg_AuditLog_NoUpdate BEFORE UPDATE ON tb_AuditLog
BEGIN SELECT RAISE(ABORT, '操作日志只能添加，不能修改'); END;
CREATE TRIGGER trg_AuditLog_NoDelete BEFORE DELETE ON tb_AuditLog
BEGIN SELECT RAISE(ABORT, '操作日志只能添加，不能删除'); END;
-- INSERT OR REPLACE would rewrite a row in place without firing the delete trigger.
CREATE TRIGGER trg_AuditLog_NoReplace BEFORE INSERT ON tb_AuditLog
WHEN EXISTS (SELECT 1 FROM tb_AuditLog WHERE ID = NEW.ID)
BEGIN SELECT RAISE(ABORT, '操作日志只能添加，不能修改'); END;

-- Rows that must exist. The password is kept only as a salted PBKDF2-SHA256 hash; this one
-- is the hash of the empty password.
INSERT INTO tb_User (UserName, RealName, PWD, Power, Status) VALUES
    ('admin', '系统管理员',
     'pbkdf2-sha256$20000$UmVjZWlwdERlc2tBZG1pbg==$DfstcQT6uGjTZBx65fqvTnbWt45xSL125kETsgcwh38=',
     '管理员', '有效');
INSERT INTO tb_Setting (Item, Content) VALUES ('DirectLogin', '0');
INSERT INTO tb_PrintSetting (id, Logo, QRCode, ReceiptTitle, RightRemark, BottomRemark) VALUES
    (1, '', '', '收 款 收 据', '①存根(白)  ②客户(红)  ③财务(黄)',
     '欢迎您选择蓝杉教育培训学校，祝您学习进步！' || char(13, 10) ||
     '(下方备注可通过按钮[打印收据]->[打印设置]窗口进行设置)');

-- Useful starting lists.
INSERT INTO tb_PayType (Name) VALUES ('现金'), ('微信'), ('支付宝'), ('银行卡'), ('转账');
INSERT INTO tb_ProductUnit (Name) VALUES ('课时'), ('期'), ('学期'), ('月'), ('套'), ('本'), ('次');
INSERT INTO tb_Remark (Name) VALUES ('学费'), ('教材费'), ('报名费'), ('资料费'), ('考试费');
INSERT INTO tb_StudyTime (Name) VALUES ('周一至周五 白天'), ('周一至周五 晚上'), ('周末 全天'), ('寒暑假');

COMMIT;
