// kiv_device_road: takes emulated loggers along the device road and reports what happens.
#include <iostream>

#include "base/Log.h"

int main()
{
    KIVLOG(INFO) << "kiv_device_road starting";
    std::cout << "kiv_device_road: nothing to run yet\n";
    return 0;
}
