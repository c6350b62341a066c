// How a cost grows with size across the runs of one benchmark family: each
// run adds its (size, cost) point under a key, and the run that completes a
// key's sizes reports the exponent k of cost ~ size^k (least squares on the
// logarithms) as the counter "growth_exp". Benchmark thread only.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace growth {

// The slope of log cost over log size; 0 with fewer than two sizes.
inline double exponent(const std::vector<std::pair<double, double>>& points) {
    if (points.size() < 2) return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [size, cost] : points) {
        const double x = std::log(size), y = std::log(cost);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = double(points.size());
    const double d = n * sxx - sx * sx;
    return d != 0 ? (n * sxy - sx * sy) / d : 0;
}

// Sets this run's point under key (the library calls a run several times
// while it sizes the run: the last call's cost stands); once the key holds
// `sizes` sizes, reports their exponent. Costs at or below 0 are left out.
inline void record(benchmark::State& state, const std::string& key, double size, double cost, size_t sizes) {
    static std::map<std::string, std::map<double, double>> points;
    if (!(cost > 0) || !(size > 0)) return;
    auto& p = points[key];
    p[size] = cost;
    if (p.size() < sizes) return;
    state.counters["growth_exp"] = exponent(std::vector<std::pair<double, double>>(p.begin(), p.end()));
}

} // namespace growth
