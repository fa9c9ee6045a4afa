/* Output through picolibc's semihosting: printf in several formats, puts,
 * putchar and a malloc block, varied by SEED (given with -DSEED=N); exits
 * by returning from main with a status made from SEED. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef SEED
#define SEED 1
#endif

int main(void) {
    unsigned state = SEED * 2654435761u;
    const int lines = 1 + SEED % 40;
    for (int i = 0; i < lines; ++i) {
        state = state * 1103515245u + 12345u;
        printf("%3d %08x %-6d|%u %c\n", i, state, (int)(state >> 20) - 2048, state % 1000,
               'a' + (int)(state % 26));
    }
    const size_t size = 16 + SEED * 37 % 2000;
    char *text = malloc(size + 1);
    if (text == NULL)
        return 100;
    for (size_t k = 0; k < size; ++k)
        text[k] = (char)('A' + (k * SEED + k / 7) % 26);
    text[size] = '\0';
    puts(text);
    for (int k = 0; k < SEED % 13; ++k)
        putchar('0' + k % 10);
    putchar('\n');
    printf("length %u, first %c, last %c\n", (unsigned)strlen(text), text[0], text[size - 1]);
    free(text);
    return SEED * 7 % 256;
}
