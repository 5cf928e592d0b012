#include "maintenance/ServerGrants.h"

#include "storage/DbEngine.h"

#include <QString>

namespace {

const QString kKeptGrants = QStringLiteral("pg_temp.tb_GrantsKept");

// Tables, views and ID counters of the public schema: the relations whose rights are kept.
const QString kPublicRelation =
    QStringLiteral(" n.nspname = 'public' and c.relkind in ('r', 'p', 'v', 'm', 'S') ");

} // namespace

namespace ServerGrants {

bool Keep(DbConnection& keeper) {
    // Every right a role other than the relation's owner holds (PUBLIC, grantee 0, aside), on
    // the relation or on single columns of it (colname set: refunds may be voided, not
    // rewritten).
    const QString keep = QStringLiteral(
        " create table %1 as "
        " select c.relname::text as relname, pg_get_userbyid(a.grantee)::text as grantee, "
        "        a.privilege_type::text as privilege, null::text as colname "
        " from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "      cross join lateral aclexplode(c.relacl) a "
        " where %2 and a.grantee <> c.relowner and a.grantee <> 0 "
        " union all "
        " select c.relname::text, pg_get_userbyid(a.grantee)::text, a.privilege_type::text, "
        "        t.attname::text "
        " from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "      join pg_attribute t on t.attrelid = c.oid and t.attnum > 0 "
        "                         and not t.attisdropped and t.attacl is not null "
        "      cross join lateral aclexplode(t.attacl) a "
        " where %2 and a.grantee <> c.relowner and a.grantee <> 0 ");
    return keeper.exec(QStringLiteral(" drop table if exists %1 ").arg(kKeptGrants)) >= 0 &&
           keeper.exec(keep.arg(kKeptGrants, kPublicRelation)) >= 0;
}

bool PutBack(DbConnection& keeper) {
    // First every kept role loses what the restore's default privileges gave it (a table's
    // revoke takes its columns' rights too), then gets back what it held. Names reach the statements through format('%I'); the privilege names come
    // from aclexplode.
    const QString putBack = QStringLiteral(
        " do $$ declare r record; begin "
        "   for r in select distinct c.relname::text as relname, c.relkind, k.grantee "
        "            from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "                 cross join (select distinct grantee from %1) k "
        "            where %2 and exists (select 1 from pg_roles g where g.rolname = k.grantee) "
        "   loop "
        "     execute format('revoke all on %s %I from %I', "
        "                    case when r.relkind = 'S' then 'sequence' else 'table' end, "
        "                    r.relname, r.grantee); "
        "   end loop; "
        "   for r in select c.relname::text as relname, c.relkind, k.grantee, k.privilege, "
        "                   k.colname "
        "            from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "                 join %1 k on k.relname = c.relname::text "
        "            where %2 and exists (select 1 from pg_roles g where g.rolname = k.grantee) "
        "              and (k.colname is null or exists (select 1 from pg_attribute t "
        "                   where t.attrelid = c.oid and t.attname = k.colname "
        "                     and not t.attisdropped)) "
        "   loop "
        "     if r.colname is null then "
        "       execute format('grant %s on %s %I to %I', r.privilege, "
        "                      case when r.relkind = 'S' then 'sequence' else 'table' end, "
        "                      r.relname, r.grantee); "
        "     else "
        "       execute format('grant %s (%I) on table %I to %I', r.privilege, r.colname, "
        "                      r.relname, r.grantee); "
        "     end if; "
        "   end loop; "
        " end $$ ");
    return keeper.exec(putBack.arg(kKeptGrants, kPublicRelation)) >= 0 &&
           keeper.exec(QStringLiteral(" drop table if exists %1 ").arg(kKeptGrants)) >= 0;
}

} // namespace ServerGrants
