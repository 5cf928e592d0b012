-- A school in its fifth year: @n receipts of four lines spread over the five years up to now,
-- @n/2 students, course items, refunds of one receipt in fifty, and the audit rows a desk writes
-- (the store and a print of each receipt). Run into a copy of the delivered database:
--   sqlite3 Data.db -cmd ".parameter set @n 100000" < gen.sql
PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;
BEGIN;
CREATE TEMP TABLE p AS SELECT CAST(@n AS INTEGER) AS n,
  '王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤' AS sur,
  '伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉萍红鹏飞斌宇浩凯健俊帆帅旭宁龙林欣晨阳佳琪雪梅琳晶莉婷蕾倩' AS giv;
INSERT INTO tb_School(Name) VALUES ('第一中学'),('第二中学'),('实验小学'),('外国语学校'),('育才中学');
INSERT INTO tb_Major(Name) VALUES ('英语'),('数学'),('美术'),('钢琴'),('编程');
INSERT INTO tb_Teacher(Name) VALUES ('王老师'),('李老师'),('陈老师'),('赵老师');
INSERT INTO tb_StudyTime(Name) VALUES ('周六上午'),('周六下午'),('周日上午'),('周日下午'),('工作日晚上');
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s, p WHERE i < p.n/2)
INSERT INTO tb_Student(SchoolID,MajorID,TeacherID,StudyTimeID,Sex,StudentCardNo,StudentName,Phone,QQ,IDcard,Addr)
SELECT 1+i%5, 1+(i/5)%5, 1+(i/25)%4, 1+(i/7)%5, CASE i%2 WHEN 0 THEN '男' ELSE '女' END,
  printf('XS%07d', i),
  substr(sur, 1+(i*7)%length(sur), 1) || substr(giv, 1+(i*13)%length(giv), 1) || CASE WHEN i%3=0 THEN substr(giv, 1+(i*31)%length(giv), 1) ELSE '' END,
  printf('139%08d', i), printf('%d', 100000+i), printf('3101011990%08d', i), '上海市浦东新区' || (i%500) || '号'
FROM s, p;
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s, p WHERE i < max(200, p.n/100))
INSERT INTO tb_Product(Code,Name,Unit,Price,Remark)
SELECT printf('KC%05d', i), CASE i%6 WHEN 0 THEN '英语口语' WHEN 1 THEN '数学思维' WHEN 2 THEN '少儿美术' WHEN 3 THEN '钢琴基础' WHEN 4 THEN '少儿编程' ELSE '教材费' END || i,
  CASE i%3 WHEN 0 THEN '课时' WHEN 1 THEN '期' ELSE '本' END, 50 + (i%40)*25, '' FROM s, p;
-- receipts spread evenly over the five years up to now
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM s, p WHERE i < p.n)
INSERT INTO tb_ReceiptMain(ReceiptNO,ReceiptDate,CardNo,PayType,Accountant,Recheck,Cashier,TotalMoney,TotalMoneyBig,Remark,Voided,VoidReason,PrintCount)
SELECT printf('A%07d', i),
  datetime('now', 'localtime', '-5 years', '+' || CAST(i * (5*365.0*86400) / (p.n + 1) AS INTEGER) || ' seconds'),
  printf('XS%07d', 1 + (i*7919) % (p.n/2)),
  CASE i%3 WHEN 0 THEN '现金' WHEN 1 THEN '微信' ELSE '支付宝' END, '张会计', '李复核', '王出纳',
  (SELECT sum(50 + ((1 + (i*4 + k) % max(200, p.n/100)) % 40) * 25)
     FROM (SELECT 1 k UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4)), '', CASE WHEN i%50=0 THEN '分期' ELSE '' END,
  CASE WHEN i%200=0 THEN 1 ELSE 0 END, CASE WHEN i%200=0 THEN '重复收费' ELSE NULL END, 1
FROM s, p;
-- each line a course item of the list (a receipt naming an unknown item could not be stored
-- again), its price that item's, so the total is the lines' sum
INSERT INTO tb_ReceiptDetail([index],ReceiptNO,Product,ProUnit,Price,Num,SubTotal,Remark)
SELECT k.k, r.ReceiptNO, c.Name, c.Unit, c.Price, 1, c.Price, ''
FROM tb_ReceiptMain r, (SELECT 1 k UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4) k,
  tb_Product c, p
WHERE c.ID = 1 + (r.ID*4 + k.k) % max(200, p.n/100)
ORDER BY r.ID, k.k;
-- one receipt in fifty (none voided) gives back its first line 1 to 20 days later, never later
-- than now; refunds are numbered and stored in the order of their dates; one in ten is voided
INSERT INTO tb_Refund(RefundNO,RefundDate,ReceiptID,ReceiptNO,CardNo,PayType,Accountant,Cashier,UserName,Reason,TotalMoney,TotalMoneyBig,Voided,VoidReason,PrintCount)
SELECT printf('TF%07d', row_number() OVER (ORDER BY x.d, x.id)), x.d, x.id, x.no, x.card, x.pay, x.acc, x.cash, 'admin', '退课', x.amount, '',
  CASE WHEN x.id % 500 = 25 THEN 1 ELSE 0 END, CASE WHEN x.id % 500 = 25 THEN '退费金额有误' END, 1
FROM (SELECT r.ID id, r.ReceiptNO no, r.CardNo card, r.PayType pay, r.Accountant acc, r.Cashier cash, d.SubTotal amount,
        min(datetime(r.ReceiptDate, '+' || (1 + r.ID % 20) || ' days'), datetime('now', 'localtime')) d
      FROM tb_ReceiptMain r JOIN tb_ReceiptDetail d ON d.ReceiptNO = r.ReceiptNO AND d.[index] = 1
      WHERE r.ID % 50 = 25 AND r.Voided = 0) x
ORDER BY x.d, x.id;
INSERT INTO tb_RefundDetail(RefundID,LineIndex,Product,ProUnit,Price,Num,SubTotal)
SELECT f.ID, 1, d.Product, d.ProUnit, d.Price, 1, d.SubTotal
FROM tb_Refund f JOIN tb_ReceiptDetail d ON d.ReceiptNO = f.ReceiptNO AND d.[index] = 1 ORDER BY f.ID;
INSERT INTO tb_AuditLog(LogTime,UserName,Desk,Action,Target,Detail)
SELECT x.t, 'admin', 'desk1', x.a, x.no, x.d FROM (
  SELECT r.ID*2 AS o, r.ReceiptDate AS t, '添加收据' AS a, r.ReceiptNO AS no, '学生编号: ' || r.CardNo || '；总金额: ' || r.TotalMoney AS d FROM tb_ReceiptMain r
  UNION ALL
  SELECT r.ID*2+1, datetime(r.ReceiptDate, '+30 seconds'), '打印收据', r.ReceiptNO, '模板: A4纸张（自适应行数）' FROM tb_ReceiptMain r
) x ORDER BY x.o;
COMMIT;

