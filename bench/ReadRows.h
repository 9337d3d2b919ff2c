/* Reading every row of a document file with plain prepared selects, the
   columns read where SQLite holds them, never copied: the least an open
   of the file can cost. Shared by scale_bench and the C program
   read_rows_baseline, so that the in-process and the whole-process rows
   read exactly the same. */
#ifndef KELVORA_BENCH_READ_ROWS_H
#define KELVORA_BENCH_READ_ROWS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Steps through every row of the file's schema and of its storage_unit,
/// property, value, su_ref and draft tables, reading each column; stores in
/// `*digest` a sum of the integers, lengths and first bytes read, so that no
/// read can be left out. Answers 0, or -1 when the file cannot be opened
/// read-only or a select fails (SQLite's message is then on stderr).
int kvbench_read_rows(const char* path, uint64_t* digest);

#ifdef __cplusplus
}
#endif

#endif
