// Prints the runtime's trace level as it was set when the runtime loaded.
#include "runtime/som.h"

#include <cstdio>

int main() { return std::printf("%d\n", SOM_TraceLevel) < 0; }
