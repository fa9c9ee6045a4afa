// The second benchmark workload, heavy in loads, stores and branches where
// the first is heavy in arithmetic: insertion sort, a linked list walked by
// index, a byte histogram and byte/halfword copies. Like workload.c it lives
// on the stack only, returns a checksum from main and takes its pass count
// from ITERATIONS.
#include <stdint.h>

#ifndef ITERATIONS
#define ITERATIONS 1
#endif

#define OPAQUE(v) __asm__ volatile("" : "+r"(v))

enum { N = 192 };

static uint32_t sortPass(uint32_t seed) {
    int32_t a[N];
    uint32_t x = seed;
    for (int i = 0; i < N; ++i) {
        x = x * 1103515245u + 12345u;
        a[i] = (int32_t)(x >> 3);
    }
    for (int i = 1; i < N; ++i) {
        const int32_t v = a[i];
        int j = i - 1;
        while (j >= 0 && a[j] > v) {
            a[j + 1] = a[j];
            --j;
        }
        a[j + 1] = v;
    }
    uint32_t sum = 0;
    for (int i = 0; i < N; i += 7)
        sum = sum * 33u + (uint32_t)a[i];
    return sum;
}

static uint32_t listWalk(uint32_t seed) {
    uint16_t next[256];
    uint8_t value[256];
    for (int i = 0; i < 256; ++i) {
        next[i] = (uint16_t)((i * 97 + (int)(seed & 0xFF)) & 0xFF);
        value[i] = (uint8_t)(i ^ (int)(seed >> 8));
    }
    uint32_t sum = 0, at = seed & 0xFF;
    for (int k = 0; k < 1024; ++k) {
        sum += value[at];
        if (value[at] & 1) sum ^= at;
        at = next[at];
    }
    return sum;
}

static uint32_t histogram(uint32_t seed) {
    uint8_t data[512];
    uint16_t count[16];
    for (int i = 0; i < 16; ++i)
        count[i] = 0;
    uint32_t x = seed | 1u;
    for (int i = 0; i < 512; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = (uint8_t)x;
    }
    for (int i = 0; i < 512; ++i) {
        const uint8_t b = data[i];
        if (b < 64) ++count[0];
        else if (b < 128) ++count[b & 7];
        else if (b != 200) ++count[8 + (b & 7)];
    }
    uint32_t sum = 0;
    for (int i = 0; i < 16; ++i)
        sum = sum * 7u + count[i];
    return sum;
}

static uint32_t copies(uint32_t seed) {
    uint8_t src[300], dst[300];
    uint16_t half[150];
    for (int i = 0; i < 300; ++i)
        src[i] = (uint8_t)(seed + (uint32_t)i);
    for (int i = 0; i < 300; ++i)
        dst[299 - i] = src[i];
    for (int i = 0; i < 150; ++i)
        half[i] = (uint16_t)(dst[2 * i] | dst[2 * i + 1] << 8);
    uint32_t sum = 0;
    for (int i = 0; i < 150; ++i)
        if ((int16_t)half[i] < 0) sum += half[i];
        else sum ^= half[i];
    return sum;
}

int main(void) {
    uint32_t passes = ITERATIONS;
    OPAQUE(passes);
    uint32_t acc = 0x9E3779B9u;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        acc += sortPass(acc);
        acc ^= listWalk(acc);
        acc += histogram(acc);
        acc ^= copies(acc);
        OPAQUE(acc);
    }
    return (int)acc;
}
