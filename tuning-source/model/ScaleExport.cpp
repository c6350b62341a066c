// Scale exporters: the current definition's .scl, .kbm and .tun writers.
#include "tuning-source/model/Scale.h"

#include "tuning-source/model/ScaleFiles.h"

namespace zirade {

void Scale::writeSclFile(const std::string& path) const
{
    scaleDef.writeSclFile(path, SclWholeOverOne::Ratio);
}

void Scale::writeKbmFile(const std::string& path) const
{
    scaleDef.writeKbmFile(path);
}

void Scale::writeEmptyKbmFile(const std::string& path) const
{
    writeLinearKbmFile(scaleDef, path);
}

void Scale::writeTunFile(const std::string& path) const
{
    scaleDef.writeTunFile(path);
}

} // namespace zirade
