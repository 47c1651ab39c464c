// kiv_link_simulation: seeded faulty roads of emulated loggers, each judged against its clean twin.
#include <iostream>

#include "tools/LinkSimulationProgram.h"

int main(int argc, char** argv)
{
    return kiv::tools::sim::runLinkSimulation(argc, argv, std::cout, std::cerr);
}
