/* Strings in C without a library: a constant string in .rodata, read a
   byte at a time; the results written into arrays in .bss, which start
   zeroed. main returns the string's length as the exit status. */

static const char greeting[] = "Hello, RISC-V!"; /* .rodata: read only */
char reversed[16];                               /* .bss */
char shouted[16];

/* Bytes up to the terminating 0. */
static unsigned length(const char *s)
{
    unsigned n = 0;
    while (s[n] != '\0')
        n++;
    return n;
}

static void reverse(char *to, const char *from, unsigned n)
{
    for (unsigned i = 0; i < n; i++)
        to[i] = from[n - 1 - i];
    to[n] = '\0';
}

/* ASCII only: a lower-case letter is 32 above its capital. */
static void upper(char *to, const char *from)
{
    for (; *from != '\0'; from++, to++)
        *to = (*from >= 'a' && *from <= 'z') ? *from - 32 : *from;
    *to = '\0';
}

int main(void)
{
    unsigned n = length(greeting);
    reverse(reversed, greeting, n);
    upper(shouted, greeting);
    return (int)n;
}
