#include "receipts/StudentLookup.h"

StudentLookupResult LookupStudent(const QString&) { return {}; }
