// Scale exporters: the current definition's .scl, .kbm and .tun writers.
#include "tuning-source/model/Scale.h"

#include "tuning-source/model/ScaleFiles.h"

namespace zirade {

bool Scale::writeSclFile(const std::string& path) const
{
    return scaleDef.writeSclFile(path, SclWholeOverOne::Ratio) != 0;
}

bool Scale::writeKbmFile(const std::string& path) const
{
    return scaleDef.writeKbmFile(path);
}

bool Scale::writeEmptyKbmFile(const std::string& path) const
{
    return writeLinearKbmFile(scaleDef, path);
}

bool Scale::writeTunFile(const std::string& path) const
{
    return scaleDef.writeTunFile(path);
}

} // namespace zirade
