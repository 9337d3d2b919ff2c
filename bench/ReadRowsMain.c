/* read_rows_baseline DOC: reads every row of the document file DOC as
   kvbench_read_rows does and prints the digest; the whole-process baseline
   of opening a document with the host program. */
#include "ReadRows.h"

#include <inttypes.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: read_rows_baseline DOC\n");
    return 2;
  }
  uint64_t digest = 0;
  if (kvbench_read_rows(argv[1], &digest) != 0)
    return 1;
  printf("%" PRIu64 "\n", digest);
  return 0;
}
