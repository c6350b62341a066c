#include "midi-client/editor/OwnTrackPort.h"

namespace midiclient {

bool isOwnTrackInput(const std::string& port, const std::string& track) {
    if (track.empty()) return false;
    // "client:TRACK/PORT": the port part after the first colon names the track.
    const std::size_t colon = port.find(':');
    if (colon == std::string::npos) return false;
    const std::string rest = port.substr(colon + 1);
    if (rest.size() <= track.size() + 1 || rest.compare(0, track.size(), track) != 0 || rest[track.size()] != '/')
        return false;
    const std::string own = rest.substr(track.size() + 1);
    return own.find("_in") != std::string::npos || own.compare(0, 2, "in") == 0;
}

} // namespace midiclient
