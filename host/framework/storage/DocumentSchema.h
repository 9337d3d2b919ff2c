//===- framework/storage/DocumentSchema.h - The tables of a document --------===//
///
/// \file
/// The five tables a document holds [F2]: made by a save, checked by an open.
///
//===----------------------------------------------------------------------===//
#pragma once

class Database;

/// Makes the tables of a document in the empty database `db`.
void CreateTables(Database& db);

/// Raises "damaged document: ..." unless the schema of `db` is exactly a
/// document's: the five tables with exactly their columns, the indices of
/// their primary keys, nothing else [F2].
void CheckSchema(Database& db);
