// Reading a whole directory for an export, and writing an import plan into a directory.
#pragma once

#include "brivon/base/result.h"
#include "brivon/directory/directory.h"
#include "brivon/directory_io/exchange.h"

namespace brivon::directory_io {

struct BookRead {
  Book book;
  // Persons, groups, member lists and member records the server refused to read; they are left
  // out (a group whose member list was refused keeps only its header).
  size_t skipped = 0;
};

// Every person by position, then every group with its members' records. A connection that breaks
// off is an error, never a short book.
Result<BookRead> read_book(directory::Directory& dir);

struct ImportOutcome {
  size_t persons_written = 0;
  size_t persons_failed = 0;   // the server refused the record
  size_t groups_written = 0;
  size_t groups_failed = 0;    // its members are not added: the server gave the group no id
  size_t members_added = 0;
  size_t members_failed = 0;   // the server refused the addition
  size_t members_unmatched = 0;  // no person of this import has the member's name
};

// Writes new persons (record id 0), then new groups and their members, into a directory open for
// update. A refused record is counted and the import goes on; a connection that breaks off ends
// it with its error (what was written stays).
Result<ImportOutcome> apply_import(directory::Directory& dir, const ImportPlan& plan);

}  // namespace brivon::directory_io
