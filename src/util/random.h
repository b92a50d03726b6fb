#pragma once

// Random numbers. Each thread has its own Mersenne Twister, seeded on the thread's first
// draw from the system's random device, so draws take no lock. Not for secrets.

#include <cstdint>
#include <random>

namespace stdext {

// The calling thread's engine (seeded once from 8 random-device values through a seed_seq).
std::mt19937& random_generator();

// Uniform in [min(a, b), max(a, b)], both bounds included, without modulo bias.
int random_range(int a, int b);
// min + u * (max - min), u uniform in [0, 1) with 24 bits.
float random_range_float(float a, float b);
// Normal around the middle of the range (mean 0.5, deviation 0.25 of the span, clipped to
// the range by redrawing), rounded to the nearest integer.
int random_range_normal(int a, int b);
// True with the given probability; throws std::invalid_argument outside [0, 1].
bool random_bool(double probability = 0.5);

} // namespace stdext
