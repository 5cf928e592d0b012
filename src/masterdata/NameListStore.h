#pragma once
#include <QString>

// Adding, renaming and deleting an entry of a named list (NameList.h), each logged as a master
// data change.
bool InsertName(const QString& table, const QString& name);
// The ID text must be a whole number; anything else changes nothing and gives false.
bool UpdateName(const QString& table, const QString& idText, const QString& name);
bool DeleteName(const QString& table, const QString& idText);
