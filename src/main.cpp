// rukoplay: the player.
#include "base/debugreport.h"
#include "shell/player.h"

int main(int argc, char** argv)
{
    const int status = ruko::RunPlayer(argc, argv);
    return ruko::DebugStopRequested() ? 4 : status; // --debug=stop met an error
}
