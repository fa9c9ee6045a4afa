/* String handling in buffers on the stack: building text character by
 * character, decimal and hex formatting, reversing, comparing, searching and
 * counting words. */
typedef unsigned int u32;
typedef unsigned long long u64;

static int length(const char *s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

static int compare(const char *a, const char *b) {
    while (*a && *a == *b) ++a, ++b;
    return (unsigned char)*a - (unsigned char)*b;
}

static char *append_uint(char *p, u32 v, u32 base) {
    char digits[12];
    int n = 0;
    do {
        u32 d = v % base;
        digits[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
        v /= base;
    } while (v);
    while (n) *p++ = digits[--n];
    *p = 0;
    return p;
}

static char *append_int(char *p, int v) {
    if (v < 0) {
        *p++ = '-';
        return append_uint(p, 0u - (u32)v, 10);
    }
    return append_uint(p, (u32)v, 10);
}

static void reverse(char *s) {
    for (int i = 0, j = length(s) - 1; i < j; ++i, --j) {
        char t = s[i];
        s[i] = s[j];
        s[j] = t;
    }
}

static int find(const char *hay, char c) {
    for (int i = 0; hay[i]; ++i)
        if (hay[i] == c) return i;
    return -1;
}

static int words(const char *s) {
    int n = 0, in = 0;
    for (; *s; ++s) {
        int space = *s == ' ' || *s == ',';
        n += !space && !in;
        in = !space;
    }
    return n;
}

static u32 hash(const char *s) {
    u32 h = 2166136261u;
    while (*s) h = (h ^ (unsigned char)*s++) * 16777619u;
    return h;
}

u64 test(void) {
    char text[512];
    char *p = text;
    for (int i = -40; i < 40; i += 3) {
        p = append_int(p, i * 1237);
        *p++ = i % 2 ? ' ' : ',';
        p = append_uint(p, (u32)i * 2654435761u, 16);
        *p++ = ' ';
    }
    *p = 0;
    char copy[512];
    int n = length(text);
    for (int i = 0; i <= n; ++i) copy[i] = text[i];
    reverse(copy);
    u32 h1 = hash(text), h2 = hash(copy);
    reverse(copy);
    int same = compare(text, copy) == 0;
    copy[n / 2] = (char)(copy[n / 2] + 1);
    int order = compare(text, copy);
    return (u64)(h1 ^ h2 ^ (u32)n) << 32 |
           (u32)(words(text) * 1000 + find(text, 'f') * 7 + same * 3 + (order < 0));
}
