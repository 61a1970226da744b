#include "QueloRelay.h"

// Takes no arguments and always ends with status 0.
int main()
{
    QueloRelay relay;
    relay.run();
    return 0;
}
