// Native entry: the workload's main is compiled as workload_main.
#include <stdio.h>

int workload_main(void);

int main(void) {
    printf("%08X\n", (unsigned)workload_main());
    return 0;
}
