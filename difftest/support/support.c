/* What the compiler may call on its own in a program without a C library:
 * block copies and fills, and 64-bit division. libgcc's division helpers
 * read a table from .rodata (__clz_tab), which a text-only listing cannot
 * carry, so these take their place; a program run from its ELF file has its
 * .rodata and uses libgcc's (LIBGCC_DIVISION). */
typedef unsigned int size_t;
typedef unsigned long long u64;
typedef long long s64;

void *memcpy(void *dst, const void *src, size_t n) {
    unsigned char *d = dst;
    const unsigned char *s = src;
    while (n--)
        *d++ = *s++;
    return dst;
}

void *memmove(void *dst, const void *src, size_t n) {
    unsigned char *d = dst;
    const unsigned char *s = src;
    if (d < s)
        while (n--)
            *d++ = *s++;
    else
        while (n--)
            d[n] = s[n];
    return dst;
}

void *memset(void *dst, int c, size_t n) {
    unsigned char *d = dst;
    while (n--)
        *d++ = (unsigned char)c;
    return dst;
}

#ifndef LIBGCC_DIVISION
static u64 divmod(u64 n, u64 d, u64 *rem) {
    u64 q = 0, r = 0;
    for (int i = 63; i >= 0; --i) {
        r = r << 1 | (n >> i & 1);
        if (r >= d) {
            r -= d;
            q |= 1ull << i;
        }
    }
    *rem = r;
    return q;
}

u64 __udivdi3(u64 n, u64 d) {
    u64 r;
    return divmod(n, d, &r);
}

u64 __umoddi3(u64 n, u64 d) {
    u64 r;
    divmod(n, d, &r);
    return r;
}

s64 __divdi3(s64 n, s64 d) {
    u64 r;
    u64 q = divmod(n < 0 ? -(u64)n : (u64)n, d < 0 ? -(u64)d : (u64)d, &r);
    return (n < 0) != (d < 0) ? -(s64)q : (s64)q;
}

s64 __moddi3(s64 n, s64 d) {
    u64 r;
    divmod(n < 0 ? -(u64)n : (u64)n, d < 0 ? -(u64)d : (u64)d, &r);
    return n < 0 ? -(s64)r : (s64)r;
}
#endif
