// Whether an output port is the host's input of the client's own track, so
// that the port menu can leave it out (a choice there would loop the client
// into itself). Only names that carry the track's name can tell it: the
// host's JACK ports ("host:TRACK/midi_in 1"). Pure; any thread.
#pragma once

#include <string>

namespace midiclient {

bool isOwnTrackInput(const std::string& port, const std::string& track);

} // namespace midiclient
