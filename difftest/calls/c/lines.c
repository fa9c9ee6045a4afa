/* fgets into a buffer, each line copied into its own malloc block; then
 * the lines in reverse order with puts, the longest one, and a round of
 * blocks of sizes made from the lines' (for the first 200 lines: at most
 * 300 KB, well inside the memory the program is linked for) allocated,
 * filled, checked and freed in another order. Ends with exit() and the
 * count of lines over 20 bytes. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
    char buffer[80];
    char **lines = NULL;
    size_t count = 0, longest = 0;
    while (fgets(buffer, sizeof buffer, stdin) != NULL) {
        char **grown = realloc(lines, (count + 1) * sizeof *lines);
        if (grown == NULL)
            exit(100);
        lines = grown;
        const size_t length = strcspn(buffer, "\n");
        buffer[length] = '\0';
        lines[count] = malloc(length + 1);
        if (lines[count] == NULL)
            exit(101);
        memcpy(lines[count], buffer, length + 1);
        if (length > strlen(lines[longest]))
            longest = count;
        ++count;
    }
    size_t long_lines = 0;
    for (size_t i = count; i-- > 0;) {
        printf("%3u: ", (unsigned)i);
        puts(lines[i]);
        long_lines += strlen(lines[i]) > 20;
    }
    if (count)
        printf("longest: line %u, %u bytes\n", (unsigned)longest, (unsigned)strlen(lines[longest]));

    unsigned long check = 0;
    const size_t used = count < 200 ? count : 200;
    unsigned char **blocks = malloc((used + 1) * sizeof *blocks);
    for (size_t i = 0; i < used; ++i) {
        const size_t size = 1 + strlen(lines[i]) * 37 % 1500;
        blocks[i] = malloc(size);
        if (blocks[i] == NULL)
            exit(102);
        for (size_t k = 0; k < size; ++k)
            blocks[i][k] = (unsigned char)(i + k);
    }
    for (size_t i = 0; i < used; i += 2) {
        const size_t size = 1 + strlen(lines[i]) * 37 % 1500;
        for (size_t k = 0; k < size; ++k)
            check = check * 3 + blocks[i][k];
        free(blocks[i]);
    }
    for (size_t i = 1; i < used; i += 2) {
        const size_t size = 1 + strlen(lines[i]) * 37 % 1500;
        for (size_t k = 0; k < size; ++k)
            check = check * 3 + blocks[i][k];
        free(blocks[i]);
    }
    for (size_t i = 0; i < count; ++i)
        free(lines[i]);
    printf("%u lines, check %08lx\n", (unsigned)count, check);
    exit((int)long_lines);
}
