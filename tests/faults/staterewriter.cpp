// Rewrites the window-state file in the working directory as fast as it can, the way the client
// does after a mouse release, until it is killed. Write n holds the record of generation n:
//   n, -n, 770 + n, 530 + n, 7 * n, -3 * n
// so a file that mixes two writes, or holds part of one, can be told from a whole record.
//
//   staterewriter FIRST-GENERATION
// Prints "writing" once the first write is done.

#include "core/windowstate.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    int generation = argc > 1 ? std::atoi(argv[1]) : 1;
    for (bool first = true;; first = false, ++generation) {
        WindowState state;
        state.mainX = generation;
        state.mainY = -generation;
        state.mainWidth = 770 + generation;
        state.mainHeight = 530 + generation;
        state.floatX = 7 * generation;
        state.floatY = -3 * generation;
        if (!writeWindowState(state))
            return 2;
        if (first) {
            std::printf("writing\n");
            std::fflush(stdout);
        }
    }
}
