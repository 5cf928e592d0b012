-- The rights of the desks' database user on a receipt-desk database. Two roles serve one
-- database:
--   the owner role (for example receiptdesk_owner) owns the database and its tables: it loads
--   schema-postgresql.sql, moves a desk's data up and restores backups;
--   the desk role (for example receiptdesk_desk) is the user every desk's Config.ini names: it
--   reads and writes the working tables, may only add to the audit log and read it, and can
--   change no table's structure, empty no table and rewrite or delete no log row.
-- Run it as the owner role, in the receipt database, after the tables exist (and again after
-- an upgrade added tables; a restore made by the program keeps the rights as they were):
--   psql -v ON_ERROR_STOP=1 -v desk=receiptdesk_desk -h <host> -U receiptdesk_owner \
--        -d receiptdesk -f schema-postgresql-roles.sql
-- Without -v desk=... the desk role is receiptdesk_desk. The desk role must exist already
-- (createuser --pwprompt receiptdesk_desk).
\if :{?desk}
\else
\set desk receiptdesk_desk
\endif

BEGIN;

-- Nobody but the roles named here reaches the database; the desk role may connect.
SELECT current_database() AS receipt_database \gset
REVOKE ALL ON DATABASE :"receipt_database" FROM PUBLIC;
GRANT CONNECT ON DATABASE :"receipt_database" TO :"desk";

-- The schema: the desk role may use what is in it and create nothing (no DDL).
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
REVOKE ALL ON SCHEMA public FROM :"desk";
GRANT USAGE ON SCHEMA public TO :"desk";

-- The working tables and the view: read and write their rows; never TRUNCATE, never change
-- their structure (only an owner can).
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM :"desk";
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO :"desk";

-- The audit log: rows are added and read, never changed or deleted.
REVOKE UPDATE, DELETE, TRUNCATE ON tb_AuditLog FROM :"desk";

-- Refunds are added, read, voided and counted when printed, never rewritten or deleted; their
-- lines are only added and read.
REVOKE UPDATE, DELETE, TRUNCATE ON tb_Refund FROM :"desk";
GRANT UPDATE (Voided, VoidReason, PrintCount) ON tb_Refund TO :"desk";
REVOKE UPDATE, DELETE, TRUNCATE ON tb_RefundDetail FROM :"desk";

-- The ID counters of the tables.
REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM :"desk";
GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO :"desk";

-- Tables and counters the owner adds later (the program completes an older database at start
-- when it runs as the owner) are the desk's to read and write as well.
ALTER DEFAULT PRIVILEGES IN SCHEMA public
    GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO :"desk";
ALTER DEFAULT PRIVILEGES IN SCHEMA public
    GRANT USAGE, SELECT ON SEQUENCES TO :"desk";

COMMIT;
