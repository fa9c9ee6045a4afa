/* Byte by byte through getchar and putchar: copies its input with letters
 * swapped in case and every byte outside printable ASCII as \ooo, then
 * counts bytes, lines and words and a checksum on stdout and stderr. Exits
 * with the count of lines. */
#include <stdio.h>

int main(void) {
    unsigned long bytes = 0, lines = 0, words = 0, sum = 0;
    int c, inword = 0;
    while ((c = getchar()) != EOF) {
        ++bytes;
        sum = sum * 33 + (unsigned)c;
        if (c == '\n')
            ++lines;
        const int space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (!space && !inword)
            ++words;
        inword = !space;
        if (c >= 'a' && c <= 'z')
            putchar(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            putchar(c - 'A' + 'a');
        else if (c == '\n' || (c >= ' ' && c < 127))
            putchar(c);
        else
            printf("\\%03o", c);
    }
    printf("\n%lu bytes, %lu lines, %lu words, sum %08lx\n", bytes, lines, words, sum);
    fprintf(stderr, "wc: %lu %lu %lu\n", lines, words, bytes);
    return (int)lines;
}
