#!/usr/bin/env python3
"""Writes arm_sha1_instructions.txt: known answers for the ARMv8 SHA1
instructions, from a model of the Arm architecture manual's pseudocode for
SHA1C, SHA1P, SHA1M, SHA1H, SHA1SU0 and SHA1SU1 (shared_pseudocode:
SHAchoose, SHAparity, SHAmajority, ROL). Vectors are four 32-bit lanes,
lane 0 (bits 31:0) first.

    tests/hash/vectors/arm_sha1_model.py > tests/hash/vectors/arm_sha1_instructions.txt
"""
import random

M = 0xFFFFFFFF


def rol(x, n):
    return ((x << n) | (x >> (32 - n))) & M


def sha_choose(x, y, z):
    return ((y ^ z) & x) ^ z


def sha_parity(x, y, z):
    return x ^ y ^ z


def sha_majority(x, y, z):
    return (x & y) | ((x | y) & z)


def sha1_hash(f, x, y, w):
    """SHA1C/SHA1P/SHA1M: X is Vd (a, b, c, d), Y is Sn (e), W is Vm."""
    x = list(x)
    for e in range(4):
        t = f(x[1], x[2], x[3])
        y = (y + rol(x[0], 5) + t + w[e]) & M
        x[1] = rol(x[1], 30)
        # <Y, X> = ROL(Y : X, 32): the 160-bit value moves up one word.
        y, x = x[3], [y, x[0], x[1], x[2]]
    return x


def sha1h(n):
    return rol(n, 30)


def sha1su0(d, n, m):
    """result = n<63:0> : d<127:64>, then EOR d EOR m."""
    r = [d[2], d[3], n[0], n[1]]
    return [r[i] ^ d[i] ^ m[i] for i in range(4)]


def sha1su1(d, n):
    """T = d EOR LSR(n, 32); each lane rotated by 1, the top one also takes
    ROL(T<31:0>, 2)."""
    t = [d[0] ^ n[1], d[1] ^ n[2], d[2] ^ n[3], d[3] ^ 0]
    r = [rol(t[0], 1), rol(t[1], 1), rol(t[2], 1), rol(t[3], 1) ^ rol(t[0], 2)]
    return r


def words(v):
    return " ".join("%08x" % x for x in v)


def main():
    rng = random.Random(180)
    vec = lambda: [rng.getrandbits(32) for _ in range(4)]
    print("# Known answers for the ARMv8 SHA1 instructions, written by arm_sha1_model.py.")
    print("# Columns: instruction, operands (vectors as four words, lane 0 first), =, result.")
    edge = [[0, 0, 0, 0], [M, M, M, M], [0x80000000, 1, 0x7FFFFFFF, 0xFFFFFFFE]]
    cases = edge + [vec() for _ in range(6)]
    for name, f in (("sha1c", sha_choose), ("sha1p", sha_parity), ("sha1m", sha_majority)):
        for x in cases:
            y, w = rng.getrandbits(32), vec()
            print(name, words(x), "%08x" % y, words(w), "=", words(sha1_hash(f, x, y, w)))
    for n in (0, M, 0x80000001, rng.getrandbits(32), rng.getrandbits(32)):
        print("sha1h", "%08x" % n, "=", "%08x" % sha1h(n))
    for d in cases:
        n, m = vec(), vec()
        print("sha1su0", words(d), words(n), words(m), "=", words(sha1su0(d, n, m)))
        print("sha1su1", words(d), words(n), "=", words(sha1su1(d, n)))


if __name__ == "__main__":
    main()
