#pragma once
#include <QString>

// At start, before the main window: completes the database (CompleteDatabaseAtStart) and, while
// an older audit log is chained once (about a minute at two million rows), shows how far it
// has come. Returns the text shown when the database cannot be used, empty when it can.
QString CompleteDatabaseShowingProgress();
