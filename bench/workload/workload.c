// A CPU-bound program for the benchmarks: CRC-32, a prime sieve, an integer
// matrix product, a division and remainder mix, and recursion. The simulator
// loads only the text, so nothing may live in a data section: arrays stay on
// the stack and every constant is built in code.
//
// The same file runs on the simulator, under qemu-riscv32 and natively; each
// build supplies its own entry (start.S, start_linux.S, native_main.c) and the
// pass count (ITERATIONS). main returns a checksum so that the three can be
// checked against each other.
#include <stdint.h>

#ifndef ITERATIONS
#define ITERATIONS 1
#endif

// Hides a value from the optimiser, so that no pass is folded at compile time
// or hoisted out of the pass loop.
#define OPAQUE(v) __asm__ volatile("" : "+r"(v))

static uint32_t crc32(uint32_t crc, const uint8_t *p, int n) {
    const uint32_t poly = 0xEDB88320u;
    crc = ~crc;
    for (int i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (poly & (0u - (crc & 1u)));
    }
    return ~crc;
}

enum { SieveSize = 2048 };

static uint32_t sieve(uint32_t seed) {
    uint8_t composite[SieveSize];
    for (int i = 0; i < SieveSize; ++i)
        composite[i] = 0;
    for (int i = 2; i * i < SieveSize; ++i)
        if (!composite[i])
            for (int j = i * i; j < SieveSize; j += i)
                composite[j] = 1;
    uint32_t sum = seed;
    for (int i = 2; i < SieveSize; ++i)
        if (!composite[i]) sum = sum * 31u + (uint32_t)i;
    return sum;
}

enum { Dim = 12 };

static uint32_t matmul(uint32_t seed) {
    int32_t a[Dim][Dim], b[Dim][Dim], c[Dim][Dim];
    for (int i = 0; i < Dim; ++i)
        for (int j = 0; j < Dim; ++j) {
            a[i][j] = (int32_t)((seed >> (i & 7)) + (uint32_t)(i * Dim + j)) % 1000 - 500;
            b[i][j] = (int32_t)((seed >> (j & 7)) ^ (uint32_t)(j * 7 + i)) % 777 - 300;
        }
    for (int i = 0; i < Dim; ++i)
        for (int j = 0; j < Dim; ++j) {
            int32_t s = 0;
            for (int k = 0; k < Dim; ++k)
                s += a[i][k] * b[k][j];
            c[i][j] = s;
        }
    uint32_t sum = 0;
    for (int i = 0; i < Dim; ++i)
        for (int j = 0; j < Dim; ++j)
            sum = (sum << 3 | sum >> 29) ^ (uint32_t)c[i][j];
    return sum;
}

// Signed and unsigned division and remainder, and the upper halves of products
// (mulh, mulhu, mulhsu), with divisors of both signs.
static uint32_t divmix(uint32_t seed) {
    uint32_t x = seed | 1u, acc = 0;
    for (int i = 1; i <= 200; ++i) {
        x = x * 1664525u + 1013904223u;
        const int32_t sx = (int32_t)x;
        const int32_t d = (int32_t)(x >> 20) - 2048;
        const uint32_t ud = (x >> 9) | 1u;
        if (d != 0) acc += (uint32_t)(sx / d) ^ (uint32_t)(sx % d);
        acc += x / ud + x % ud;
        acc ^= (uint32_t)(((uint64_t)x * acc) >> 32);
        acc += (uint32_t)(((int64_t)sx * (int64_t)(int32_t)acc) >> 32);
        acc ^= (uint32_t)(((int64_t)sx * (int64_t)(uint64_t)acc) >> 32);
    }
    return acc;
}

static uint32_t fib(uint32_t n) {
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

int main(void) {
    uint32_t passes = ITERATIONS;
    OPAQUE(passes);
    uint32_t acc = 0x2545F491u;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        uint8_t buffer[256];
        for (int i = 0; i < 256; ++i)
            buffer[i] = (uint8_t)(acc + (uint32_t)i * 31u);
        acc = crc32(acc, buffer, 256);
        acc += sieve(acc);
        acc ^= matmul(acc);
        acc += divmix(acc);
        acc += fib(16u + (acc & 1u));
        OPAQUE(acc);
    }
    return (int)acc;
}
