/*
 * Passes the program's arguments to the launcher and returns its exit status.
 */
#include "window/start.h"

int main(int, char* argv[]) {
    return duskpine::start_launcher(argv);
}
