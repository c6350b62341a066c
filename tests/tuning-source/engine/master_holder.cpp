// zirade_master_holder: a headless tuning source that holds the master role on
// its segment (SORVANE_SHM_NAME, library from SORVANE_LIBRARY_DIR) until
// SIGTERM or SIGINT. Prints "holding" once it is the master; exits 1 when
// another process holds the role.
#include "tuning-source/engine/Plug.h"

#include <csignal>
#include <cstdio>

int main() {
    // Blocked before the processing object starts its threads, so they inherit
    // the mask and the signal waits for sigwait.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    zirade::Plug plug(nullptr);
    if (!plug.isRegisteredMaster()) {
        std::fprintf(stderr, "zirade_master_holder: another process holds the master role\n");
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
