// Prints MOS scales and STEPS menus of the MOS creator as JSON lines for the
// peer-library checks in creator_oracles.js.
//   mos:  {"kind":"mos","period":c,"generator":c,"size":n,"up":u,"down":d,"steps":[c...]}
//   menu: {"kind":"menu","t":x,["num":k,"den":n,]"g":value,"menu":[n...]}
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/generators/Rank2MOSScaleCreator.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/generators/ScaleCreators.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

using namespace zirade;

namespace {

// Collects a menu as numbers instead of showing it. std::stoi throws on an entry that does not
// start with a number, so this sink fits only menus of sizes such as STEPS.
struct Items : CreatorMenuSink {
    std::vector<int> sizes;
    void clear() override { sizes.clear(); }
    void addItem(const std::string& t) override { sizes.push_back(std::stoi(t)); }
};

// Takes a frequency ratio: 2 gives 1200 and 3/2 about 701.955.
double cents(double v) { return 1200.0 * std::log2(v); }

} // namespace

// Sets one parameter state after another on a single scale and creator, builds, and prints one
// JSON object per line. Nothing is reset in between, so a build starts from the parameters the
// previous one left, apart from those set here.
int main() {
    Scale* active = nullptr;
    ScaleCreators creators([&active] { return active; });
    static const auto converter = std::make_shared<const LIMConvert>();
    Scale scale(nullptr, [] { return converter; }, &creators);
    active = &scale;
    std::lock_guard<Scale> lock(scale);
    const int c = kCreatorRank2MOS;
    using P = Rank2MOSScaleCreator;

    const double periods[][2] = {{2, 1}, {3, 1}, {3, 2}};
    for (const auto& period : periods) {
        scale.setPeriodRatio(period[0], period[1], true);
        const double pc = cents(period[0] / period[1]);
        // STEPS menus for a sweep of generators.
        for (double g = 7.3; g < pc; g += 11.37) {
            // The sweep counts in cents but the parameter is a ratio, hence exp2. For the period
            // 2/1 it runs from 7.3 to 1189.78 cents, 105 generators.
            creators.setParam(scale, c, P::kGenerator, std::exp2(g / 1200.0), 1.0);
            std::vector<CreatorGenerator> gens;
            // Only the menu matters here, so the returned steps are dropped. The build comes first
            // so that the menu is asked for after the creator has run with this generator.
            creators.buildScale(scale, c, gens, false, false);
            Items items;
            creators.buildParamMenu(c, P::kSteps, &items);
            // t is the generator as a fraction of the period. Seventeen significant digits let the
            // reader recover the exact double.
            std::printf("{\"kind\":\"menu\",\"t\":%.17g,\"g\":%.17g,\"menu\":[", g / pc, std::exp2(g / 1200.0));
            for (size_t i = 0; i < items.sizes.size(); ++i)
                std::printf("%s%d", i ? "," : "", items.sizes[i]);
            std::printf("]}\n");
        }
        // Generators that divide the period exactly end at their division.
        for (int n : {5, 7, 12, 19, 22, 31}) {
            for (int k = 1; k < n; ++k) {
                // Fractions that reduce belong to a smaller division: 2/12 is really 1/6. For n =
                // 12 only k = 1, 5, 7 and 11 remain.
                if (std::gcd(k, n) != 1)
                    continue;
                // For the period 2/1, k = 7 and n = 12 give 700 cents. The fraction is printed as
                // num and den too, because the ratio made from it is rounded.
                const double g = pc * k / n;
                creators.setParam(scale, c, P::kGenerator, std::exp2(g / 1200.0), 1.0);
                std::vector<CreatorGenerator> gens;
                creators.buildScale(scale, c, gens, false, false);
                Items items;
                creators.buildParamMenu(c, P::kSteps, &items);
                std::printf("{\"kind\":\"menu\",\"t\":%.17g,\"num\":%d,\"den\":%d,\"g\":%.17g,\"menu\":[",
                            double(k) / n, k, n, std::exp2(g / 1200.0));
                for (size_t i = 0; i < items.sizes.size(); ++i)
                    std::printf("%s%d", i ? "," : "", items.sizes[i]);
                std::printf("]}\n");
            }
        }
        // Every MOS size up to 40 and every up/down split.
        for (double g = 23.9; g < pc; g += 41.3) {
            creators.setParam(scale, c, P::kGenerator, std::exp2(g / 1200.0), 1.0);
            std::vector<CreatorGenerator> gens;
            creators.buildScale(scale, c, gens, false, false);
            Items items;
            creators.buildParamMenu(c, P::kSteps, &items);
            for (int n : items.sizes) {
                // Leaving the loop at the first size above 40 relies on the menu being in
                // ascending order; a smaller size after it would be missed.
                if (n > 40)
                    break;
                for (int up = 0; up < n; ++up) {
                    creators.setParam(scale, c, P::kSteps, n);
                    creators.setParam(scale, c, P::kUp, up);
                    const std::vector<Ratio> steps = creators.buildScale(scale, c, gens, false, false);
                    // The cast holds only because c is kCreatorRank2MOS.
                    const auto* mos = static_cast<P*>(creators.creator(c));
                    const int down = mos->paramValue(scale, P::kDown).intValue;
                    // Up and down are read back from the creator, not taken from the loop, so the
                    // line describes the values the creator reports after the build.
                    std::printf("{\"kind\":\"mos\",\"period\":%.17g,\"generator\":%.17g,\"size\":%d,\"up\":%d,"
                                "\"down\":%d,\"steps\":[",
                                pc, g, n, mos->paramValue(scale, P::kUp).intValue, down);
                    for (size_t i = 0; i < steps.size(); ++i)
                        std::printf("%s%.17g", i ? "," : "", cents(steps[i].value()));
                    std::printf("]}\n");
                }
            }
        }
    }
    return 0;
}
