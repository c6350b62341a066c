// Numeric helpers of the editor's tag dispatch: the control laws of cells and
// settings, and the exact fraction arithmetic that moves linked rows.
// Pure functions; any thread.
#pragma once

#include <cstdint>

namespace zirade {

// 0..1 to a ratio over +-20 octaves: 2^((2v - 1) * 20).
double sliderValueToWideRatio(double v);
// A ratio of 0.01..1200 cents to 0..1, and back.
double ratioToSliderValue(double r);
double sliderValueToRatio(double v);
// 0.001..22000 Hz to 0..1.
double frequencyToSliderValue(double f);
// No divisor from 2 to n / 2; 0, 1 and negative numbers count as prime.
bool isPrime(int n);
// Index of a in the ascending values; when absent, the nearer neighbour
// (the lower one on a tie). 0 for an empty list.
int findNearestIndex(const int* sorted, int count, int a);
// IEEE maximum: a NaN argument yields the other.
double maxOfIntAndFloat(int i, float f);
double maxOfFloatAndDouble(float f, double d);
double absOfInt(int i);

// A difference or a moved ratio as a fraction; whole numbers only when both
// parts are whole and the arithmetic stayed within 2^64.
struct Fraction {
    double num = 0.0;
    double den = 1.0;
};
// num/den - oldNum/oldDen, exact and reduced when all four are whole numbers
// not above 2^64, else a value over 1.
Fraction ratioDifference(double num, double den, double oldNum, double oldDen);
// n/d + diff, exact when all parts are whole; else (n/d + diff value) / 1.
Fraction addDifference(double n, double d, const Fraction& diff);

} // namespace zirade
