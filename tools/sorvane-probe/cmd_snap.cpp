// Snapping and approximations: snap VALUE [options], approximations VALUE [options].
#include "tools/sorvane-probe/ProbeCommands.h"

#include "Libraries/Utils/Alerts.h"
#include "tuning-source/model/SnapToRatio.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

using namespace zirade;

namespace {

const char* kOptions =
    "VALUE [--limit INDEX] [--error CENTS] [--tenney H] [--compound N] [--compound-ratio N/D]\n"
    "        [--disable PRIME]... [--range PRIME:MIN:MAX]... [--cap MS]\n"
    "        (VALUE: N/D, a decimal ratio, or cents ending in c; INDEX into the prime table, default 5 = prime 7)";

// Accepts the text only if all of it is one number: "3x" fails because parsing stops before the
// end, and an empty text fails in from_chars. The parse does not depend on the locale, so the
// decimal sign is a point everywhere.
std::optional<double> number(const std::string& text) {
    double v = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (first != last && *first == '+')
        ++first;
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return v;
}

// Turns a value argument into a plain frequency ratio. A final c or C means cents, with 1200 to
// the octave: "1200c" gives 2 and "600c" gives about 1.41421. "3/2" gives 1.5, and a text without
// a slash is read as the ratio itself.
std::optional<double> ratioValue(const std::string& text) {
    if (!text.empty() && (text.back() == 'c' || text.back() == 'C')) {
        auto c = number(text.substr(0, text.size() - 1));
        return c ? std::optional<double>(std::pow(2.0, *c / 1200)) : std::nullopt;
    }
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return number(text);
    // The split is at the first slash, so "3/2/1" fails: "2/1" is not a number. A zero denominator
    // is refused before the division.
    auto n = number(text.substr(0, slash)), d = number(text.substr(slash + 1));
    if (!n || !d || *d == 0)
        return std::nullopt;
    return *n / *d;
}

// Prime rows start at the third entry of primeTable, so a row is the table index less 2. With
// prime 7 at index 5, as the usage text says, its row is 3. Returns -1 for a number the rows do
// not cover, and callers must test for that before indexing.
int rowIndexOfPrime(double p) {
    for (int i = 2; i < kPrimeTableSize; ++i)
        if (primeTable[i] == p)
            return i - 2;
    return -1;
}

// The search settings of one value. The initial values apply when an option is not given, and an
// empty rows list means that no option touched the prime rows.
struct Settings {
    double value = 1;
    int limit = 5;
    double error = 50;
    double tenney = 0;
    int compound = 0;
    Ratio compoundRatio{2, 1};
    std::vector<PrimeExponentRange> rows;
    int capMs = 5000;
};

bool parse(const std::vector<std::string>& args, Settings& s, const char* command) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: sorvane-probe %s %s\n", command, kOptions);
        return false;
    }
    auto v = ratioValue(args[0]);
    if (!v) {
        std::fprintf(stderr, "%s: '%s' is not a ratio, number or cents value\n", command, args[0].c_str());
        return false;
    }
    s.value = *v;
    // Creates the full set of default rows the first time a prime option needs it. Later --disable
    // and --range options change the same set, so they add up.
    auto rows = [&]() -> std::vector<PrimeExponentRange>& {
        if (s.rows.empty())
            s.rows.assign(kPrimeRowCount, PrimeExponentRange{});
        return s.rows;
    };
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& opt = args[i];
        // Every option here takes exactly one value, so a last option without one is an error
        // before its name is looked at.
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "%s: option %s needs a value\n", command, opt.c_str());
            return false;
        }
        const std::string& arg = args[++i];
        // The value is parsed once for all the numeric options. If that fails, their conditions
        // are false and the option ends in the last branch as a bad one.
        auto n = number(arg);
        bool ok = true;
        if (opt == "--limit" && n) {
            // The cast drops a fraction, so 5.9 becomes 5.
            s.limit = static_cast<int>(*n);
        } else if (opt == "--error" && n) {
            s.error = *n;
        } else if (opt == "--tenney" && n) {
            s.tenney = *n;
        } else if (opt == "--compound" && n) {
            s.compound = static_cast<int>(*n);
        } else if (opt == "--cap" && n) {
            s.capMs = static_cast<int>(*n);
        } else if (opt == "--compound-ratio") {
            const size_t slash = arg.find('/');
            // Without a slash, substr up to npos takes the whole text and the denominator becomes
            // 1, so "3" means 3/1.
            auto a = number(arg.substr(0, slash));
            auto b = slash == std::string::npos ? std::optional<double>(1) : number(arg.substr(slash + 1));
            ok = a && b;
            if (ok)
                s.compoundRatio = Ratio(*a, *b);
        } else if (opt == "--disable" && n && rowIndexOfPrime(*n) >= 0) {
            // The branch condition has already shown that the prime has a row, so the index is not
            // negative here.
            rows()[static_cast<size_t>(rowIndexOfPrime(*n))].enabled = false;
        } else if (opt == "--range") {
            // For "3:-2:4" the colons are at 1 and 4, which gives prime 3, minimum -2 and maximum
            // 4. If the first colon is missing, the second search starts at npos and finds nothing
            // either.
            const size_t c1 = arg.find(':'), c2 = arg.find(':', c1 == std::string::npos ? c1 : c1 + 1);
            ok = c1 != std::string::npos && c2 != std::string::npos;
            std::optional<double> p, lo, hi;
            if (ok) {
                p = number(arg.substr(0, c1));
                lo = number(arg.substr(c1 + 1, c2 - c1 - 1));
                hi = number(arg.substr(c2 + 1));
                ok = p && lo && hi && rowIndexOfPrime(*p) >= 0;
            }
            if (ok) {
                auto& row = rows()[static_cast<size_t>(rowIndexOfPrime(*p))];
                row.minExponent = static_cast<int32_t>(*lo);
                row.maxExponent = static_cast<int32_t>(*hi);
            }
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "%s: bad option %s %s\n", command, opt.c_str(), arg.c_str());
            return false;
        }
    }
    return true;
}

// Exit codes: 2 for bad arguments, 1 when there was nothing to search or no result, 0 with the
// ratio on stdout.
int snap(const std::vector<std::string>& args) {
    Settings s;
    if (!parse(args, s, "snap"))
        return 2;
    LIMConvert cents;
    double num = 1, den = 1;
    // Noted before the search, so that an alert already in the queue is not shown as the reason of
    // this failure.
    const size_t before = Alerts::instance().count();
    const SnapResult r = snapToRatio(s.value, s.limit, s.error, s.tenney, s.compound, cents, num, den, s.rows,
                                     s.compoundRatio, true, s.capMs);
    if (r == SnapResult::Unchanged) {
        std::fprintf(stderr, "snap: nothing to search (prime-limit index, prime rows or value)\n");
        return 1;
    }
    if (r == SnapResult::Failed) {
        const auto pending = Alerts::instance().pending();
        if (pending.size() > before)
            std::fprintf(stderr, "%s\n", pending.back().second.c_str());
        return 1;
    }
    std::printf("%.17g/%.17g\n", num, den);
    return 0;
}

// Several values (before the options) print each list after a line "= VALUE".
int approximations(const std::vector<std::string>& args) {
    // Values run up to the first argument that starts with two dashes. A negative one such as
    // "-100c" has a single dash and still counts as a value.
    size_t values = 0;
    while (values < args.size() && args[values].rfind("--", 0) != 0)
        ++values;
    if (values == 0) {
        std::fprintf(stderr, "usage: sorvane-probe approximations %s\n", kOptions);
        return 2;
    }
    const std::vector<std::string> options(args.begin() + static_cast<long>(values), args.end());
    LIMConvert cents;
    for (size_t v = 0; v < values; ++v) {
        // Each value is parsed together with the same options into new settings, so no prime row
        // or limit carries over from the value before. A bad value ends the command after the
        // lists of the earlier ones have been printed.
        std::vector<std::string> one{args[v]};
        one.insert(one.end(), options.begin(), options.end());
        Settings s;
        if (!parse(one, s, "approximations"))
            return 2;
        if (values > 1)
            std::printf("= %s\n", args[v].c_str());
        for (const RatioApproximation& a :
             findRatioApproximations(s.value, s.limit, s.error, s.tenney, s.compound, cents, s.rows, s.compoundRatio))
            std::printf("%.17g/%.17g %lld %.17g\n", a.num, a.den, static_cast<long long>(a.primeLimit), a.error);
    }
    return 0;
}

} // namespace

SORVANE_PROBE_COMMAND("snap", kOptions, snap);
SORVANE_PROBE_COMMAND("approximations",
                      "VALUE [VALUE...] [snap options]  (one per line: num/den prime-limit error-in-cents)",
                      approximations);
